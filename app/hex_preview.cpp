// The hex preview: the loaded image's bytes as a text of dump lines, each
// formatted when the window shows it. The text shares the image buffer, so
// a rejected image, whose buffer the window drops, stays on show.
#include "app/upgrade_dlg.h"
#include "image/preview_text.h"

namespace quelb {

void CUpgradeDlg::BuildPreview() { m_previewText = PreviewText(m_image.m_imageData, m_image.m_imageLength); }

}  // namespace quelb
