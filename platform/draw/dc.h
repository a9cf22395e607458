// CDC: a drawing context with the semantics of a classic device context.
//
// A context draws into a DrawingSurface it does not own (a window's picture,
// given by the window layer) or, as a memory context, into the bitmap
// selected into it. Without a surface it is a state-only context: drawing
// calls do nothing while the state calls work, which is how the window layer
// asks a dialog for the colours of a control.
//
// Coordinates: drawing calls take logical coordinates; logical (x, y) is
// device (x - orgX, y - orgY) for the window origin set by SetWindowOrg.
// Clipping: the system clip (device coordinates; for a paint context the
// area that needs painting, otherwise the whole surface) intersected with
// the region selected by SelectClipRgn (device coordinates, whatever the window origin).
// Nothing is ever drawn outside the clip or the surface.
//
// A context belongs to one thread, the user-interface thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/cstring.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/drawing_surface.h"
#include "platform/draw/raster_surface.h"
#include "platform/draw/region.h"
#include "platform/icon.h"
#include "platform/types.h"

namespace plat {

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText formats. Without DT_CENTER the text is left-aligned, without
// DT_VCENTER top-aligned. DT_VCENTER needs DT_SINGLELINE; without
// DT_SINGLELINE the text breaks into lines at CR, LF and CR LF.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_SINGLELINE = 0x0020;
// Without it the text is clipped to its rectangle too.
constexpr UINT DT_NOCLIP = 0x0100;

// The one raster operation: copy the source.
constexpr DWORD SRCCOPY = 0x00CC0020;

class CDC {
public:
    // A state-only context.
    CDC() = default;
    // A context on `surface`, limited to `systemClip` (device coordinates).
    // The window layer makes paint contexts this way.
    CDC(DrawingSurface* surface, const CRect& systemClip, bool printing = false);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Puts a state-only context on `surface`; FALSE when it already has a
    // surface, is a memory context, or `surface` is null. State is kept.
    BOOL Attach(DrawingSurface* surface, const CRect& systemClip);
    // Takes the attached surface away again; null for a memory context.
    DrawingSurface* Detach();
    // Where drawing goes now; null for a state-only context.
    DrawingSurface* GetSurface() const { return m_surface; }

    // Makes a state-only context a memory context with a 1 x 1 stock
    // bitmap of the kind of `target`'s surface (a raster one when `target`
    // is null or has none) and the default state.
    BOOL CreateCompatibleDC(CDC* target);
    // Back to a state-only context with the default state; a selected bitmap
    // is released (not deleted), an attached surface let go.
    BOOL DeleteDC();
    // Memory contexts only. Returns the bitmap selected before, null for
    // the stock bitmap and on failure. Selecting null does nothing and
    // returns null; a bitmap selected into another context is refused.
    // The system clip becomes the whole new surface.
    CBitmap* SelectObject(CBitmap* bitmap);

    BOOL IsPrinting() const { return m_printing ? TRUE : FALSE; }
    // A printer context: the drawing code then paints directly, without an
    // off-screen buffer.
    void SetPrinting(bool printing) { m_printing = printing; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    // TRANSPARENT or OPAQUE; returns 0 and changes nothing for any other.
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(CPoint origin) { return SetWindowOrg(origin.x, origin.y); }
    CPoint GetWindowOrg() const { return m_origin; }

    // Null removes the selected region. Returns the kind of the new clip,
    // or ERROR (nothing changes) for a region that was not created.
    int SelectClipRgn(const CRgn* region);
    // The bounding box of the clip in logical coordinates (all zero when
    // empty) and its kind; ERROR for a null `rect`.
    int GetClipBox(CRect* rect) const;

    // A plain fill: the background colour stays as it was.
    void FillSolidRect(const CRect& rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    // Measures and draws with the surface's text (CurrentTextRenderer()
    // for a state-only context). In OPAQUE mode each line's text box is
    // filled with the background colour first, then the glyphs are drawn in
    // the text colour. Returns the height of the text.
    int DrawText(std::string_view cp936Text, const CRect& rect, UINT format);
    int DrawText(const CString& text, const CRect& rect, UINT format) { return DrawText(text.view(), rect, format); }
    int DrawText(const char* text, const CRect& rect, UINT format) {
        return DrawText(std::string_view(text ? text : ""), rect, format);
    }
    // Blends the icon's straight-alpha pixels at its own size.
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(CPoint point, HICON icon) { return DrawIcon(point.x, point.y, icon); }
    // Copies w x h pixels from `source` at (xSrc, ySrc) (its logical
    // coordinates) to (x, y) here; only SRCCOPY. Source pixels outside the
    // source surface are left out; the source's clip does not matter.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);

private:
    friend class CBitmap;
    void ReleaseBitmap(CBitmap& bitmap);
    void ResetState();
    // The clip in device coordinates, within the surface.
    CRect DeviceClip() const;
    CRect ToDevice(const CRect& logical) const;
    CPoint ToDevice(int x, int y) const;

    DrawingSurface* m_surface = nullptr;
    std::unique_ptr<DrawingSurface> m_stock;  // a memory context's 1 x 1 bitmap
    CBitmap* m_bitmap = nullptr;
    CRect m_systemClip;
    std::optional<CRect> m_region;
    bool m_printing = false;

    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_bkColour = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    CPoint m_origin;
};

}  // namespace plat
