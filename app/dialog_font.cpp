#include "app/dialog_font.h"

#include <QFontMetrics>
#include <QStringList>

#include <cmath>

#include "widgets/qt_text.h"

namespace plat::qt {

QFont DialogFont(const DialogTemplate& tmpl) {
    QStringList families;
    if (!tmpl.fontName.IsEmpty()) families << ToQString(tmpl.fontName.view());
    for (const char* fallback : {"SimSun", "WenQuanYi Zen Hei"})
        if (!families.contains(QString::fromLatin1(fallback))) families << QString::fromLatin1(fallback);
    QFont font;
    font.setFamilies(families);
    if (tmpl.fontPoints > 0) font.setPointSize(tmpl.fontPoints);
    return font;
}

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits base;
    base.averageCharWidth = static_cast<int>(std::lround(advance / 52.0));
    base.charHeight = metrics.height();
    if (base.averageCharWidth <= 0) base.averageCharWidth = DialogBaseUnits{}.averageCharWidth;
    if (base.charHeight <= 0) base.charHeight = DialogBaseUnits{}.charHeight;
    return base;
}

}  // namespace plat::qt
