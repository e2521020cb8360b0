/*
 * Holds the dialog's logic that needs no widgets: trimming texts, converting numbers to and from
 * text, copying the dialog's fields between records, deciding which controls are enabled and
 * listing the choices offered. Parsing checks the syntax first and converts second, so the
 * accepted spellings are fixed here and not by the library.
 */
#include "ui/settings/settings_values.h"

#include <QtGlobal>  // QT_TRANSLATE_NOOP, so the item texts reach the translation files
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <variant>

namespace tessaly {

namespace {

// Compares with fixed ASCII characters, so the result doesn't depend on the locale; wider Unicode
// spaces are not trimmed.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at `pos`.
std::size_t Digits(std::string_view s, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

// True when `s` is exactly: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
bool IsDecimalSyntax(std::string_view s) {
  // i moves past each part in turn. For "-1.5e3" it goes from 1 after the sign to 2, 3 after the
  // point, 4, 5 after the "e" and 6, the length, so the text is accepted.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t whole = Digits(s, i);
  i += whole;
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = Digits(s, i);
    i += fraction;
  }
  // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (whole == 0 && fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent = Digits(s, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  // Anything left over fails, which rules out "12mm", "0x10", "inf" and "nan".
  return i == s.size();
}

// clang-format off
constexpr StampInsertItem kInsertItems[] = {
    {QT_TRANSLATE_NOOP("CWatermarkPage", "时间:~小时 : 分钟~"), "~hour : mintute~"},
    {QT_TRANSLATE_NOOP("CWatermarkPage", "日期:~月, 日, 年~"), "~month, date, year~"},
    {QT_TRANSLATE_NOOP("CWatermarkPage", "日期:~年-月-日~"), "~year-month-date~"},
    {QT_TRANSLATE_NOOP("CWatermarkPage", "日期:~月 / 日 / 年~"), "~month / date / year~"},
    {QT_TRANSLATE_NOOP("CWatermarkPage", "文件名称:~文件名称~"), "~filename~"},
    {QT_TRANSLATE_NOOP("CWatermarkPage", "页码: ~页面编号~"), " ~page NO~"},
};
// clang-format on

}  // namespace

std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::optional<double> ParseDecimal(std::string_view text) {
  // Kept in a named variable because s is a view into it until the conversion is done.
  const std::string trimmed = TrimBlanks(text);
  std::string_view s = trimmed;
  if (!IsDecimalSyntax(s)) return std::nullopt;
  // from_chars takes a leading "-" but not "+".
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Correct syntax can still be out of range: "1e999" ends here and counts as no number.
  if (error != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string FormatDecimal(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same value, such
  // as "0.1" or "10"; 64 characters are ample for that.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return {};
  return std::string(buffer, end);
}

void TrimStampTexts(ConversionSettings& settings) {
  settings.headerText = TrimBlanks(settings.headerText);
  settings.footerText = TrimBlanks(settings.footerText);
  settings.watermarkText = TrimBlanks(settings.watermarkText);
}

bool IsDialogPage(FieldPage page) { return page != FieldPage::MainWindow; }

void CopyDialogFields(ConversionSettings& to, const ConversionSettings& from) {
  // Driven by the field table, so a field missing from the table is not copied. The visitor
  // applies the same member pointer to both records, whatever the field's type.
  for (const SettingField& f : SettingFields()) {
    if (!IsDialogPage(f.page)) continue;
    std::visit([&](auto member) { to.*member = from.*member; }, f.member);
  }
}

EnabledStates EncryptionAndRecognitionStates(bool encrypt, bool aes256, bool recognise) {
  // The values must stay in the order of the members of EnabledStates. Encryption on with AES-256
  // gives true, false, true: the key length is then no choice.
  return {encrypt, encrypt && !aes256, encrypt, recognise};
}

// English goes first, then the others in their given order, then each of them paired with English.
// "deu", "eng", "fra" gives "eng", "deu", "fra", "deu+eng", "fra+eng"; without "eng" the list
// comes back unchanged.
std::vector<std::string> LanguageChoices(const std::vector<std::string>& installed) {
  const std::string english = "eng";
  const bool hasEnglish = std::find(installed.begin(), installed.end(), english) != installed.end();
  std::vector<std::string> out;
  if (hasEnglish) out.push_back(english);
  for (const std::string& l : installed) {
    if (l != english) out.push_back(l);
  }
  if (hasEnglish) {
    for (const std::string& l : installed) {
      if (l != english) out.push_back(l + "+" + english);
    }
  }
  return out;
}

// The span stays valid for the whole run, as the table has static storage.
std::span<const StampInsertItem> StampInsertItems() { return kInsertItems; }

}  // namespace tessaly
