// Icons as Qt pictures. An HICON's straight-alpha 0xAARRGGBB pixels are
// exactly QImage::Format_ARGB32; the converted image is kept per icon, as
// icons live for the whole process.
// Thread: the user-interface thread.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/icon.h"

namespace plat::qt {

// A null pixmap for a null or empty icon.
QPixmap IconPixmap(HICON icon);
// Both sizes in one QIcon; nulls are left out.
QIcon WindowIcon(HICON big, HICON small);

}  // namespace plat::qt
