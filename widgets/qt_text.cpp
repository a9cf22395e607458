#include "widgets/qt_text.h"

#include <QByteArray>
#include <QList>

#include "platform/cp936.h"

namespace plat::qt {

QString ToQString(std::string_view cp936) { return QString::fromStdString(cp936::ToUtf8(cp936)); }

CString FromQString(const QString& text) {
    if (auto whole = cp936::FromUtf8(text.toStdString())) return CString(std::move(*whole));
    std::string out;
    for (const char32_t ch : text.toUcs4()) {
        const QString one = QString::fromUcs4(&ch, 1);
        out += cp936::FromUtf8(one.toStdString()).value_or("?");
    }
    return CString(std::move(out));
}

QString WithoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        out += text[i];
    }
    return out;
}

QString QtMnemonicText(const QString& text, bool noPrefix) {
    if (!noPrefix) return text;
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

QString ToDisplayLines(const QString& text) {
    QString out = text;
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString FromDisplayLines(const QString& text) {
    QString out = text;
    return out.replace(u'\n', QStringLiteral("\r\n"));
}

}  // namespace plat::qt
