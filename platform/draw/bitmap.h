// CBitmap: an off-screen picture that a memory context draws into. It owns
// its RasterSurface. While selected into a context the bitmap and the
// context know each other; deleting or destroying the bitmap first puts the
// context back on its stock bitmap, so neither is ever left dangling.
// Belongs to one thread, the user-interface thread, like the context.
#pragma once

#include <memory>

#include "platform/draw/raster_surface.h"
#include "platform/types.h"

namespace plat {

class CDC;

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Every surface has the same pixel format, so any context will do.
    // FALSE when the bitmap already exists or a side is negative or larger
    // than RasterSurface::kMaxSide; a zero side makes an empty bitmap.
    BOOL CreateCompatibleBitmap(CDC& dc, int width, int height);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Releases the picture; a context it is selected into goes back to its
    // stock bitmap. FALSE when there was no picture.
    BOOL DeleteObject();

    bool IsCreated() const { return m_surface != nullptr; }
    // {0, 0} when not created.
    CSize GetSize() const;
    RasterSurface* GetSurface() { return m_surface.get(); }
    const RasterSurface* GetSurface() const { return m_surface.get(); }

private:
    friend class CDC;
    void LeaveContext();

    std::unique_ptr<RasterSurface> m_surface;
    CDC* m_selectedInto = nullptr;
};

}  // namespace plat
