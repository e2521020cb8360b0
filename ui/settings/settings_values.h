// The plain rules of the settings dialog, kept apart from its widgets:
// reading and showing the number fields, trimming the stamp texts, the
// fields the dialog copies in and out, and the tokens the Watermark page's
// insert lists append.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/conversion_settings.h"
#include "settings/setting_fields.h"

namespace tessaly {

// Reads a decimal number the way the number edits take it, independent of
// the locale: blanks (space, tab, CR, LF, VT, FF) around it are ignored; an
// optional sign, digits with at most one "." (at least one digit on either
// side) and an optional exponent ("e" or "E", optional sign, digits). Any
// other text, a number too large or too small for a double, "inf", "nan" and
// hexadecimal forms give nothing. No range is applied.
std::optional<double> ParseDecimal(std::string_view text);

// Shows a number as the number edits do: the shortest text that reads back
// as the same double, "." as the decimal point whatever the locale
// (72 -> "72", 2.5 -> "2.5", 0.1 -> "0.1", 1e+20 -> "1e+20").
std::string FormatDecimal(double value);

// Removes leading and trailing blanks (space, tab, CR, LF, VT, FF). Other
// characters, including non-ASCII spaces, stay.
std::string TrimBlanks(std::string_view text);

// What opening the settings dialog does to the caller's record before
// anything else: headerText, footerText and watermarkText are trimmed.
void TrimStampTexts(ConversionSettings& settings);

// Whether the settings dialog edits fields of `page` (every page but the
// main window's).
bool IsDialogPage(FieldPage page);

// Copies the fields the settings dialog edits (passwords included) from
// `from` to `to`; the main window's fields of `to` stay as they are.
void CopyDialogFields(ConversionSettings& to, const ConversionSettings& from);

// Which of the encryption and text recognition controls are enabled:
// the permission boxes and passwords with encryption on; the method list
// (RC4 / AES-256) with encryption on; the 40/128 radio pair with encryption
// on and RC4 chosen (AES-256 has one key length); the language choice with
// recognition on.
struct EnabledStates {
  bool permissions;  // the permission boxes and the password edits
  bool keyLength;    // the 40/128 radio pair
  bool method;       // the encryption method list
  bool languages;    // the language choice
  bool operator==(const EnabledStates&) const = default;
};
EnabledStates EncryptionAndRecognitionStates(bool encrypt, bool aes256, bool recognise);

// The items of the language list for the installed languages (sorted):
// English first, then the others, then each other one with English
// ("chi_sim+eng"), the mix a page of Chinese with English words needs.
std::vector<std::string> LanguageChoices(const std::vector<std::string>& installed);

// One item of the header and footer insert lists: the text shown and the
// token appended to the stamp text when it is chosen.
struct StampInsertItem {
  const char* shown;  // source text, translated in the CWatermarkPage context
  const char* token;  // keywords of the stamp expansion between tildes
};

// The six items, in list order.
std::span<const StampInsertItem> StampInsertItems();

}  // namespace tessaly
