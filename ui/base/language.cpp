/*
 * Picks the windows' language from environment values and installs the matching catalogue.
 * ChooseLanguage depends on its four arguments alone; LanguageFromEnvironment feeds it the
 * process's variables, and InstallTranslation acts on a choice already made. The default locale is
 * set before the catalogue is loaded and stays set when loading fails.
 */
#include "ui/base/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessaly::ui {

namespace {

bool IsSet(const char* v) { return v != nullptr && *v != '\0'; }

bool MeansChinese(std::string_view locale) {
  // "zh_CN.UTF-8" is cut to "zh_CN" and matches by its prefix; ".UTF-8" is cut to nothing and
  // counts as Chinese, like "C".
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX" || name == "zh" ||
         name.substr(0, 3) == "zh_";
}

}  // namespace

UiLanguage ChooseLanguage(const char* tessalyLang, const char* lcAll, const char* lcMessages,
                          const char* lang) {
  // The comparison is exact: a value such as "EN" or "zh_CN" matches neither and falls through to
  // the locale variables.
  if (IsSet(tessalyLang)) {
    if (std::strcmp(tessalyLang, "en") == 0) return UiLanguage::English;
    if (std::strcmp(tessalyLang, "zh") == 0) return UiLanguage::Chinese;
  }
  for (const char* v : {lcAll, lcMessages, lang}) {
    if (IsSet(v)) return MeansChinese(v) ? UiLanguage::Chinese : UiLanguage::English;
  }
  return UiLanguage::Chinese;
}

UiLanguage LanguageFromEnvironment() {
  return ChooseLanguage(std::getenv("TESSALY_LANG"), std::getenv("LC_ALL"),
                        std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool InstallTranslation(QCoreApplication& app, UiLanguage language) {
  // Qt's locale-dependent words (dates and file types in the file dialogs)
  // follow the window's language, not the environment's.
  QLocale::setDefault(language == UiLanguage::Chinese
                          ? QLocale(QLocale::Chinese, QLocale::China)
                          : QLocale(QLocale::English, QLocale::UnitedStates));
  // Owned by the application from here on.
  auto* translator = new QTranslator(&app);
  const bool loaded = language == UiLanguage::Chinese
                          ? translator->load(QStringLiteral("qtbase_zh_CN"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                          : translator->load(QStringLiteral(":/i18n/tessaly_en.qm"));
  if (!loaded) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tessaly::ui
