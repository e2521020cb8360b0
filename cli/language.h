// The language tessaly-cli speaks on a terminal: English, unless the user's
// locale is Chinese or TESSALY_LANG says "zh". The JSON output does not
// depend on it (its keywords are fixed English words).
#pragma once

#include "engine/run/run_host.h"

namespace tessaly::cli {

enum class CliLanguage { English, Chinese };

// TESSALY_LANG ("zh" or "en") decides when set to one of them; otherwise
// the first non-empty of LC_ALL, LC_MESSAGES and LANG: "zh" or "zh_*" (any
// codeset or modifier) gives Chinese; anything else ("C", "POSIX",
// "de_DE.UTF-8", ...) and no locale at all give English. Null pointers
// count as unset.
CliLanguage ChooseCliLanguage(const char* tessalyLang, const char* lcAll, const char* lcMessages,
                              const char* lang);

// ChooseCliLanguage over this process's environment.
CliLanguage CliLanguageFromEnvironment();

// What the row's status line says: "成功" / "载入文件失败" / "未写入" in
// Chinese, "Success" / "Cannot load file" / "Not written" in English.
enum class RowVerdict { Converted, LoadFailed, NotWritten };
const char* VerdictText(RowVerdict verdict, CliLanguage language);

// Row 0 of --list-page-sizes (each page takes its image's size).
const char* PageSizeFromImageText(CliLanguage language);

}  // namespace tessaly::cli
