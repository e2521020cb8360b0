// The language of the windows. The texts are written in Simplified Chinese
// (the translation sources); an English translation is embedded and used
// when the desktop speaks another language.
#pragma once

#include <QString>

class QCoreApplication;

namespace tessaly::ui {

enum class UiLanguage { Chinese, English };

// TESSALY_LANG ("zh" or "en") decides when set; otherwise the first
// non-empty of LC_ALL, LC_MESSAGES and LANG: Chinese ("zh", "zh_CN.UTF-8",
// ...), "C", "POSIX" (with or without a ".codeset") or none at all give
// Chinese, anything else English. Null pointers count as unset.
UiLanguage ChooseLanguage(const char* tessalyLang, const char* lcAll, const char* lcMessages,
                          const char* lang);

// ChooseLanguage over this process's environment.
UiLanguage LanguageFromEnvironment();

// Installs the translators for `language` into the application: for
// English the windows' English catalogue; for Chinese Qt's own Chinese texts
// (qtbase_zh_CN.qm from Qt's translations folder: the file dialogs, the
// standard buttons, the edit fields' menus), the windows' texts being
// Chinese already. Qt's default locale becomes the language's (zh_CN or
// en_US) as well. Returns false when a catalogue is missing.
bool InstallTranslation(QCoreApplication& app, UiLanguage language);

}  // namespace tessaly::ui
