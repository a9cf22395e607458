/*
 * Reads the locale variables into plain strings and picks the output language; a choice from
 * --lang, turned into a Language by LanguageNamed, goes before the environment.
 */
#include "tools/flash/language.h"

#include <cstdlib>

namespace quelb::flash {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

LocaleValues LocaleOfEnvironment() {
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

std::optional<Language> LanguageNamed(std::string_view name) {
    if (name == "en") return Language::English;
    if (name == "zh") return Language::Chinese;
    return std::nullopt;
}

Language DecideLanguage(const LocaleValues& locale, std::optional<Language> option) {
    if (option) return *option;
    const std::string_view language = locale.language;
    // "zh_CN:en" is cut to "zh_CN"; without a colon, find gives npos and the whole value stays.
    // LC_ALL "C" therefore means English even when LANG is "zh_CN".
    for (const std::string_view value :
         {language.substr(0, language.find(':')), std::string_view(locale.lcAll), std::string_view(locale.lcMessages),
          std::string_view(locale.lang)}) {
        if (!value.empty()) return value.starts_with("zh") ? Language::Chinese : Language::English;
    }
    return Language::English;
}

}  // namespace quelb::flash
