// The program's main window at the device pixel ratio that QT_SCALE_FACTOR
// gives the process (the test runs at 1, 1.5 and 2): the painted progress
// bar is drawn at device resolution with its text split at the bar's edge,
// and the widest hex preview line fits the preview's width.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "image/preview_line.h"
#include "widgets/preview_font.h"
#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/port_tree.h"
#include "widgets/text_progress_ctrl.h"
#include "window_driver.h"

namespace plat::qttest {
namespace {

constexpr int kBarText = Qt::AlignCenter | Qt::TextSingleLine;

// Where `pixel` lies between `from` (0) and `to` (1), per channel summed.
double Between(QColor pixel, const QColor& a, const QColor& b) {
    const double d[3] = {double(b.red() - a.red()), double(b.green() - a.green()), double(b.blue() - a.blue())};
    const double p[3] = {double(pixel.red() - a.red()), double(pixel.green() - a.green()),
                         double(pixel.blue() - a.blue())};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return length == 0 ? 0 : (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length;
}

// The bar as the screen shows it, and the same text drawn alone, black on
// white, at the same resolution: how much of each pixel the glyphs cover.
struct BarShot {
    QImage shown;
    QImage glyphs;
    qreal ratio = 1;
    int width = 0;  // in the control's units
    int edge = 0;
};

BarShot ShootBar(DrivenDlg& d, int position) {
    QWidget* bar = d.ControlWidget(res::IDC_PROGRESS);
    d.m_progress->SetBarRange(0, 100);
    d.m_progress->SetBarPos(position);
    BarShot shot;
    shot.ratio = bar->devicePixelRatioF();
    shot.width = bar->width();
    shot.edge = quelb::BarWidth(bar->width(), quelb::BarFraction(position, 0, 100));
    shot.shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage alone(shot.shown.size(), QImage::Format_RGB32);
    alone.setDevicePixelRatio(shot.ratio);
    alone.fill(Qt::white);
    QPainter painter(&alone);
    painter.setFont(bar->font());
    painter.setPen(Qt::black);
    const QString text = qt::ToQString(quelb::ProgressText({}, quelb::BarFraction(position, 0, 100)).view());
    painter.drawText(QRect(0, 0, bar->width(), bar->height()), kBarText, text);
    painter.end();
    shot.glyphs = alone;
    return shot;
}

double Coverage(const QImage& glyphs, int x, int y) { return 1.0 - qGray(glyphs.pixel(x, y)) / 255.0; }

class ScaledWindow : public ::testing::Test {
protected:
    quelb::testing::PortTree ports;  // no port: the window says so and goes on
    ModalAnswerer answerer;
    DrivenDlg dlg;
    const QColor bar = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor track = QApplication::palette().color(QPalette::Active, QPalette::Base);
};

// Left of the bar's edge the text is drawn in the track's colour over the
// bar, right of it in the bar's colour over the track, each glyph pixel as
// much covered as when the text is drawn alone: the split falls on the
// device pixel of the edge, the same place in units at every scale.
TEST_F(ScaledWindow, TheBarsTextSplitsAtItsEdgeInDevicePixels) {
    dlg.script = [this](DrivenDlg& d) {
        for (int position : {49, 51}) {
            SCOPED_TRACE(position);
            const BarShot shot = ShootBar(d, position);
            EXPECT_EQ(shot.shown.width(), qRound(shot.width * shot.ratio));
            const int split = static_cast<int>(std::floor(shot.edge * shot.ratio + 0.5));
            std::cout << "ratio " << shot.ratio << ": bar " << shot.width << " units, " << shot.shown.width()
                      << " pixels; the text splits at unit " << shot.edge << ", pixel " << split << '\n';
            double worst = 0;
            int covered[2] = {0, 0};
            const int w = std::min(shot.shown.width(), shot.glyphs.width());
            const int h = std::min(shot.shown.height(), shot.glyphs.height());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool onBar = x < split;
                    const double expected = Coverage(shot.glyphs, x, y);
                    const double seen = onBar ? Between(shot.shown.pixelColor(x, y), bar, track)
                                              : Between(shot.shown.pixelColor(x, y), track, bar);
                    worst = std::max(worst, std::abs(seen - expected));
                    if (expected > 0.5) ++covered[onBar ? 0 : 1];
                }
            std::cout << "  largest coverage difference " << worst << '\n';
            EXPECT_LT(worst, 0.05);
            EXPECT_GT(covered[0], 0) << "text on the bar";
            EXPECT_GT(covered[1], 0) << "text on the track";
        }
    };
    dlg.Run();
}

// Glyph edges carry intermediate shades at every scale; at two device
// pixels a unit and more they are not blocks of 2 x 2 equal pixels, as an
// enlarged picture of units would be.
TEST_F(ScaledWindow, TheBarsTextIsAntialiasedNotEnlarged) {
    dlg.script = [this](DrivenDlg& d) {
        const BarShot shot = ShootBar(d, 100);
        const QImage& s = shot.shown;
        const auto glyph = [&](int x, int y) { return Between(s.pixelColor(x, y), bar, track) > 0.05; };
        int shaded = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const double c = Between(s.pixelColor(x, y), bar, track);
                shaded += c > 0.1 && c < 0.9 ? 1 : 0;
            }
        EXPECT_GT(shaded, 0);

        int edgeBlocks = 0, uniform = 0;
        for (int by = 2; by + 3 < s.height(); by += 2)
            for (int bx = 2; bx + 3 < s.width(); bx += 2) {
                bool inked = false, blank = false;
                for (int y = by - 1; y <= by + 2; ++y)
                    for (int x = bx - 1; x <= bx + 2; ++x) {
                        const bool inside = x >= bx && x <= bx + 1 && y >= by && y <= by + 1;
                        if (glyph(x, y)) inked = inked || inside;
                        else blank = true;
                    }
                if (!inked || !blank) continue;
                ++edgeBlocks;
                const QRgb p = s.pixel(bx, by);
                uniform += s.pixel(bx + 1, by) == p && s.pixel(bx, by + 1) == p && s.pixel(bx + 1, by + 1) == p;
            }
        std::cout << "ratio " << shot.ratio << ": " << uniform << " of " << edgeBlocks
                  << " 2 x 2 blocks along glyph edges are of one colour\n";
        ASSERT_GT(edgeBlocks, 0);
        if (shot.ratio >= 2) {
            EXPECT_LT(uniform * 4, edgeBlocks);
        }
    };
    dlg.Run();
}

// A full line of sixteen bytes, the widest the preview has, is shown whole
// without scrolling, in the largest size up to the window's font's that
// allows it, and in the installed CJK monospaced font.
TEST_F(ScaledWindow, TheWidestPreviewLineFitsThePreview) {
    dlg.script = [](DrivenDlg& d) {
        const std::vector<std::uint8_t> bytes(quelb::kPreviewBytesPerLine, 'W');
        const std::string line = quelb::FormatPreviewLine(0xFFFFFFF0u, bytes.data(), bytes.size());
        auto* view = dynamic_cast<qt::PreviewTextView*>(d.ControlWidget(res::IDC_PREVIEW));
        ASSERT_NE(view, nullptr);
        view->SetText(line + line);
        QApplication::processEvents();

        const QString shown = QString::fromStdString(line).trimmed();
        ASSERT_EQ(shown.size(), qt::kPreviewLineColumns);
        const int room = view->viewport()->width() - 2 * qt::PreviewTextView::kLeftMargin;
        const QFont font = view->font();
        std::cout << "ratio " << view->devicePixelRatioF() << ": " << QFontInfo(font).family().toStdString() << ' '
                  << font.pixelSize() << " px, line " << QFontMetricsF(font).horizontalAdvance(shown) << " of "
                  << room << " px\n";
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), room);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        const int largest = QFontInfo(d.Widget()->font()).pixelSize();
        EXPECT_LE(font.pixelSize(), largest);
        if (font.pixelSize() < largest) {
            EXPECT_GT(qt::PreviewLineWidth(qt::PreviewFont(font.pixelSize() + 1)), room);
        }
        if (QFontDatabase::families().contains(QString::fromLatin1(qt::kPreviewFamily))) {
            EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(qt::kPreviewFamily));
        }

        // On the screen: the last character ends inside the view.
        const QImage picture = view->viewport()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRgb paper = picture.pixel(picture.width() - 1, picture.height() - 1);
        int rightmost = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != paper) rightmost = std::max(rightmost, x);
        EXPECT_GT(rightmost, 0);
        EXPECT_LT(rightmost, picture.width() - qt::PreviewTextView::kLeftMargin * ratio);
    };
    dlg.Run();
}

}  // namespace
}  // namespace plat::qttest
