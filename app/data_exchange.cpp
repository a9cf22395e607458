// The data exchange: one table of the bound texts, each with its control
// and its limit in code page 936 bytes, read in one direction to save the
// controls into the texts and in the other to push the texts into the
// controls. A control is only given a text it does not show already; the
// preview's lines are compared and handed on by identity, never copied.
#include "app/upgrade_dlg.h"
#include "app/window_texts.h"
#include "widgets/edit_acceptance.h"
#include "resources/resource_ids.h"

namespace quelb {
namespace {

constexpr int kTextFieldLimit = 16;  // bytes of a version or ID field
constexpr int kNoLimit = 0;

struct BoundText {
    int id;
    plat::CString CUpgradeDlg::*text;     // null for the preview's lines
    plat::CLineText CUpgradeDlg::*lines;  // null for a text
    int limitBytes;
};

// A class derived from the window may name its protected members.
struct CUpgradeDlgTexts : CUpgradeDlg {
    static constexpr BoundText kBound[] = {
        {res::IDC_PREVIEW, nullptr, &CUpgradeDlgTexts::m_previewText, kNoLimit},
        {res::IDC_IMAGE_HW, &CUpgradeDlgTexts::m_imageHwText, nullptr, kTextFieldLimit},
        {res::IDC_IMAGE_SW, &CUpgradeDlgTexts::m_imageSwText, nullptr, kTextFieldLimit},
        {res::IDC_DEVICE_HW, &CUpgradeDlgTexts::m_deviceHwText, nullptr, kNoLimit},
        {res::IDC_DEVICE_SW, &CUpgradeDlgTexts::m_deviceSwText, nullptr, kNoLimit},
        {res::IDC_IMAGE_SIZE, &CUpgradeDlgTexts::m_downloadSizeText, nullptr, kNoLimit},
        {res::IDC_DEVICE_SIZE, &CUpgradeDlgTexts::m_deviceSizeText, nullptr, kNoLimit},
        {res::IDC_UNIQUE_ID, &CUpgradeDlgTexts::m_uniqueIdText, nullptr, kTextFieldLimit},
        {res::IDC_RETURNED_ID, &CUpgradeDlgTexts::m_returnedIdText, nullptr, kNoLimit},
    };
};

}  // namespace

// Stops at a text longer than its limit, which is saved all the same.
bool CUpgradeDlg::SaveTexts() {
    const bool wasExchanging = m_exchanging;
    m_exchanging = true;
    bool saved = true;
    for (const BoundText& b : CUpgradeDlgTexts::kBound) {
        if (b.lines) {
            this->*b.lines = m_form.Lines(b.id);
            continue;
        }
        plat::CString& text = this->*b.text;
        text = m_form.Text(b.id);
        if (b.limitBytes == kNoLimit || text.GetLength() <= b.limitBytes) continue;
        MessageBox(plat::CString::Formatted(window_texts::kMaxCharsFormat, b.limitBytes), nullptr, plat::MB_ICONEXCLAMATION);
        saved = false;
        break;
    }
    m_exchanging = wasExchanging;
    return saved;
}

void CUpgradeDlg::ShowTexts() {
    const bool wasExchanging = m_exchanging;
    m_exchanging = true;
    for (const BoundText& b : CUpgradeDlgTexts::kBound) {
        if (b.lines) {
            if (m_form.Lines(b.id) != this->*b.lines) m_form.SetLines(b.id, this->*b.lines);
            continue;
        }
        const plat::CString& text = this->*b.text;
        if (m_form.Text(b.id) != text) m_form.SetText(b.id, text);
        if (auto* limited = m_form.Get<plat::qt::InputLimited>(b.id); limited && b.limitBytes != kNoLimit)
            limited->SetInputLimit(b.limitBytes);
    }
    m_exchanging = wasExchanging;
}

}  // namespace quelb
