// Texts between the system's code page 936 bytes and Qt's Unicode strings,
// and the forms a caption takes on the screen: the '&' that marks a
// mnemonic ("&&" is a literal '&') and the CR LF line ends of multi-line
// texts. Pure functions, any thread.
#pragma once

#include <QString>

#include <string_view>

#include "platform/cstring.h"

namespace plat::qt {

QString ToQString(std::string_view cp936);
// A character without a code page 936 form becomes '?'.
CString FromQString(const QString& text);

// The caption with the mnemonic markers removed: "&File" -> "File",
// "A&&B" -> "A&B".
QString WithoutMnemonic(const QString& text);
// The caption in Qt's mnemonic syntax (the same as ours); with `noPrefix`
// every '&' is literal and is doubled.
QString QtMnemonicText(const QString& text, bool noPrefix);

// "\r\n" -> "\n" for display, and back.
QString ToDisplayLines(const QString& text);
QString FromDisplayLines(const QString& text);

}  // namespace plat::qt
