#include "widgets/preview_font.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace plat::qt {
namespace {

bool HasPreviewFamily() {
    static const bool installed = QFontDatabase::families().contains(QString::fromLatin1(kPreviewFamily));
    return installed;
}

// Refits the view's font on each resize of its viewport.
class PreviewFontFitter final : public QObject {
public:
    PreviewFontFitter(QAbstractScrollArea& view, int largestPixels, int margins)
        : QObject(&view), m_view(view), m_viewport(view.viewport()), m_largestPixels(largestPixels), m_margins(margins) {
        m_viewport->installEventFilter(this);
    }

    void Fit() {
        const QFont font = FittedPreviewFont(m_largestPixels, m_viewport->width() - m_margins);
        if (font != m_view.font()) m_view.setFont(font);
    }

protected:
    // The viewport's events go on while the view is being destroyed, when
    // the view may no longer be asked anything: only a resize touches it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Resize) Fit();
        return false;
    }

private:
    QAbstractScrollArea& m_view;
    QWidget* m_viewport;
    int m_largestPixels;
    int m_margins;
};

}  // namespace

QFont PreviewFont(int pixels) {
    QFont font = HasPreviewFamily() ? QFont(QString::fromLatin1(kPreviewFamily))
                                    : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(pixels, 1));
    return font;
}

int PreviewLineWidth(const QFont& font, int columns) {
    // The widest of the line's characters, whole and in fractions of a
    // pixel, so that neither a view that counts character cells nor the
    // drawn text runs over.
    const QFontMetrics whole(font);
    const QFontMetricsF exact(font);
    int width = 0;
    for (QChar c : {u'0', u'F', u'W', u'.'}) {
        const QString line(columns, c);
        width = std::max({width, columns * whole.horizontalAdvance(c), whole.horizontalAdvance(line),
                          static_cast<int>(std::ceil(exact.horizontalAdvance(line)))});
    }
    return width;
}

QFont FittedPreviewFont(int largestPixels, int width) {
    int pixels = std::max(largestPixels, kSmallestPreviewPixels);
    for (; pixels > kSmallestPreviewPixels; --pixels)
        if (PreviewLineWidth(PreviewFont(pixels)) <= width) break;
    return PreviewFont(pixels);
}

void KeepPreviewFontFitting(QAbstractScrollArea& view, const QFont& dialogFont, int margins) {
    const int largest = QFontInfo(dialogFont).pixelSize();
    view.setFont(PreviewFont(largest));
    new PreviewFontFitter(view, largest, margins);
}

}  // namespace plat::qt
