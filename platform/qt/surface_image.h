// A QImage over a RasterSurface's own pixels (no copy): painting on the
// image paints the surface. The image must not outlive the surface.
// Thread: the thread that owns the surface.
#pragma once

#include <QImage>

#include "platform/draw/raster_surface.h"

namespace plat::qt {

inline QImage WrapSurface(RasterSurface& surface) {
    return QImage(reinterpret_cast<uchar*>(surface.Data()), surface.Width(), surface.Height(), surface.Stride(),
                  QImage::Format_ARGB32);
}

// Read-only: painting on it is not possible.
inline QImage WrapSurface(const RasterSurface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.Data()), surface.Width(), surface.Height(),
                  surface.Stride(), QImage::Format_ARGB32);
}

}  // namespace plat::qt
