// The language of quelb-flash's text output, decided in one place: Chinese
// shows the window's own texts (with the English beside where it says
// more), English shows English only. The JSON events carry both whatever
// the language, and the window keeps its texts. Pure, but for
// LocaleOfEnvironment, which reads the environment; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelb::flash {

enum class Language { English, Chinese };

// The values of the variables that name the user's language; empty: unset.
struct LocaleValues {
    std::string language;    // LANGUAGE: a list, "zh_CN:en"
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG
};

// What --lang takes, for its refusal.
inline constexpr char kLanguageChoices[] = "en, zh";

LocaleValues LocaleOfEnvironment();

// "en" or "zh"; none for anything else.
std::optional<Language> LanguageNamed(std::string_view name);

// --lang when given; else Chinese when the first of LANGUAGE's first
// entry, LC_ALL, LC_MESSAGES and LANG that is set starts with "zh";
// else English.
Language DecideLanguage(const LocaleValues& locale, std::optional<Language> option);

}  // namespace quelb::flash
