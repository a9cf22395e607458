// A control that the system paints itself. Each Qt paint becomes the
// control's WM_PAINT: during it BeginPaint hands out the control's surface
// (image_surface.h: at the screen's device pixel ratio, in the control's
// font; kept between paints, made anew when the size, the ratio or the font
// changes) with the area to paint, and EndPaint puts that area of the
// surface on the screen. A
// progress bar among them also keeps the range and position its painter
// reports, which assistive tools read (painted_control_accessible.h).
// Thread: the user-interface thread.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "platform/draw/drawing_surface.h"
#include "platform/qt/image_surface.h"
#include "platform/native_window.h"
#include "platform/types.h"

namespace plat::qt {

class PaintedControlHost {
public:
    virtual void PaintControl(int id) = 0;
    virtual void ControlResized(int id, int width, int height) = 0;

protected:
    ~PaintedControlHost() = default;
};

class PaintedControl final : public QWidget {
public:
    // What the picture is, for assistive tools.
    enum class Shows { Picture, ProgressBar };

    PaintedControl(QWidget* parent, int id, PaintedControlHost* host, Shows shows = Shows::Picture);

    // No calls to the host from now on.
    void Detach() { m_host = nullptr; }

    void Invalidate(bool erase);
    // Null outside this control's paint.
    DrawingSurface* BeginPaint(CRect* update, bool* erase);
    void EndPaint();

    Shows WhatItShows() const { return m_shows; }
    // A progress bar's range and position as its painter reports them; a
    // change is announced to assistive tools.
    void SetProgress(const ProgressValue& value);
    const ProgressValue& Progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Paint {
        CRect update;
        bool erase = false;
    };

    int m_id;
    PaintedControlHost* m_host;
    Shows m_shows;
    ProgressValue m_progress;
    // Whether m_surface still fits the control.
    bool SurfaceFits() const;

    std::unique_ptr<ImageSurface> m_surface;
    std::optional<Paint> m_paint;  // while a paint runs
    bool m_eraseNext = true;       // the first paint erases, as after an invalidation with erase
};

}  // namespace plat::qt
