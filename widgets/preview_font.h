// The hex preview's font: Noto Sans Mono CJK SC, a monospaced font with the
// Chinese characters, which the set-up installs; the system's fixed font
// where it is missing. Its size is the largest whole pixel size, up to the
// dialog font's, at which the widest preview line fits the view's width.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QFont>

class QAbstractScrollArea;

namespace plat::qt {

// Characters of the widest preview line without its line end: the address
// with ": " (10), sixteen hex bytes (47), a space and sixteen characters.
inline constexpr int kPreviewLineColumns = 74;
// Below this the preview does not shrink, so that it stays legible; a
// narrower view scrolls.
inline constexpr int kSmallestPreviewPixels = 9;

inline constexpr char kPreviewFamily[] = "Noto Sans Mono CJK SC";

// The preview family at `pixels`.
QFont PreviewFont(int pixels);
// Width in pixels of a preview line of `columns` characters in `font`.
int PreviewLineWidth(const QFont& font, int columns = kPreviewLineColumns);
// The largest size from `largestPixels` down to kSmallestPreviewPixels
// whose widest line fits `width`.
QFont FittedPreviewFont(int largestPixels, int width);
// Gives `view` the preview font, fitting its viewport's width less
// `margins`, at most as large as `dialogFont`, and fits it again whenever
// the viewport's size changes.
void KeepPreviewFontFitting(QAbstractScrollArea& view, const QFont& dialogFont, int margins);

}  // namespace plat::qt
