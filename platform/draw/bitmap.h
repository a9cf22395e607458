// CBitmap: an off-screen picture that a memory context draws into. It owns
// its surface, of the kind of the context it was made compatible with. While selected into a context the bitmap and the
// context know each other; deleting or destroying the bitmap first puts the
// context back on its stock bitmap, so neither is ever left dangling.
// Belongs to one thread, the user-interface thread, like the context.
#pragma once

#include <memory>

#include "platform/draw/drawing_surface.h"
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

    // A surface like `dc`'s (a raster one when `dc` has none). FALSE when
    // the bitmap already exists or a side is negative or larger than
    // RasterSurface::kMaxSide; a zero side makes an empty bitmap.
    BOOL CreateCompatibleBitmap(CDC& dc, int width, int height);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Releases the picture; a context it is selected into goes back to its
    // stock bitmap. FALSE when there was no picture.
    BOOL DeleteObject();

    bool IsCreated() const { return m_surface != nullptr; }
    // {0, 0} when not created.
    CSize GetSize() const;
    DrawingSurface* GetSurface() { return m_surface.get(); }
    const DrawingSurface* GetSurface() const { return m_surface.get(); }

private:
    friend class CDC;
    void LeaveContext();

    std::unique_ptr<DrawingSurface> m_surface;
    CDC* m_selectedInto = nullptr;
};

}  // namespace plat
