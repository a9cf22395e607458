// CPaintDC: the drawing context of one paint of a window or a control,
// from the backend's begin of painting to its end. Making one sends
// WM_ERASEBKGND first when the background is to be erased.
// Thread: the user-interface thread, inside the handling of WM_PAINT.
#pragma once

#include "platform/draw/dc.h"

namespace plat {

class CWnd;
class INativeWindow;

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // The area that needs painting, in client coordinates.
    const CRect& UpdateRect() const { return m_update; }

private:
    INativeWindow* m_native;
    int m_id;
    CRect m_update;
};

}  // namespace plat
