// COffscreenDC: a drawing context that buffers a paint off screen and puts
// the finished picture on its target in one block transfer when destroyed.
// Only the target's clip box is buffered. A printer target is drawn into
// directly. Lives for one paint; the target must outlive it.
// Thread: the user-interface thread.
#pragma once

#include "platform/draw/bitmap.h"
#include "platform/draw/dc.h"
#include "platform/types.h"

namespace quelb {

class COffscreenDC : public plat::CDC {
public:
    explicit COffscreenDC(plat::CDC* target);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    bool IsOffscreen() const { return m_bOffscreen != plat::FALSE; }

private:
    // Draws straight into the target, sharing its picture and state.
    void ShareTarget();

    plat::CBitmap m_bmpOffscreen;
    plat::CBitmap* m_pPrevBitmap = nullptr;
    plat::CDC* m_pTargetDC;
    plat::CRect m_rcArea;
    plat::BOOL m_bOffscreen = plat::TRUE;
};

}  // namespace quelb
