/*
 * Picks English or Chinese from environment values and returns the matching status and page-size
 * texts, the Chinese ones from the engine's messages and the English ones written here.
 */
#include "cli/language.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/run/messages.h"

namespace tessaly::cli {

namespace {

bool IsSet(const char* v) { return v != nullptr && *v != '\0'; }

bool IsChineseLocale(std::string_view locale) {
  // Cuts off codeset and modifier, so "zh_CN.UTF-8" gives "zh_CN"; with neither, find_first_of
  // returns npos and substr keeps the whole name.
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name == "zh" || name.substr(0, 3) == "zh_";
}

}  // namespace

CliLanguage ChooseCliLanguage(const char* tessalyLang, const char* lcAll, const char* lcMessages,
                              const char* lang) {
  // Another value, such as "ZH", falls through to the locale variables.
  if (IsSet(tessalyLang)) {
    if (std::strcmp(tessalyLang, "zh") == 0) return CliLanguage::Chinese;
    if (std::strcmp(tessalyLang, "en") == 0) return CliLanguage::English;
  }
  for (const char* v : {lcAll, lcMessages, lang}) {
    // The first one set decides alone: LC_ALL "C" gives English even when LANG is "zh_CN".
    if (IsSet(v)) return IsChineseLocale(v) ? CliLanguage::Chinese : CliLanguage::English;
  }
  return CliLanguage::English;
}

CliLanguage CliLanguageFromEnvironment() {
  return ChooseCliLanguage(std::getenv("TESSALY_LANG"), std::getenv("LC_ALL"),
                           std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

const char* VerdictText(RowVerdict verdict, CliLanguage language) {
  const bool zh = language == CliLanguage::Chinese;
  switch (verdict) {
    case RowVerdict::Converted:
      return zh ? messages::kStatusSuccess : "Success";
    case RowVerdict::LoadFailed:
      return zh ? messages::kStatusLoadFailed : "Cannot load file";
    case RowVerdict::NotWritten:
      return zh ? messages::kStatusNotWritten : "Not written";
  }
  return "";
}

const char* PageSizeFromImageText(CliLanguage language) {
  return language == CliLanguage::Chinese ? messages::kPageSizeFromImage : "Use image size";
}

}  // namespace tessaly::cli
