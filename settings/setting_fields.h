// Each field of ConversionSettings declared once, for everything that goes
// over all of them: its name, the member, its default, the tessaly-cli flag
// that sets it, the control that shows it in the window, how it counts in
// the document-ID digest, whether the window
// keeps it between runs and the values it may hold. The record declares
// the members with their defaults; the tests hold the two together. A new
// option is a member, a row here, its control and its use.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "settings/conversion_settings.h"

namespace tessaly {

// Where the window sets a field: a page of the settings dialog, or the
// main window itself.
enum class FieldPage { PdfInfo, Encrypt, PageSetup, Watermark, MainWindow, Advanced };

// The controls of the Advanced page.
struct AdvancedControl {
  static constexpr int Lossless = 1060;          // check box: lossless
  static constexpr int DpiFromImage = 1061;      // check box: dpiFromImage
  static constexpr int EncryptionMethod = 1062;  // list: 0 RC4, 1 AES-256 (aes256)
  static constexpr int RecogniseText = 1063;     // check box: ocrLanguages not empty
  static constexpr int Languages = 1064;         // the languages: ocrLanguages
};

// How a field counts in the document-ID digest (ReproducibleRunDigest).
enum class FieldDigest {
  // Not at all: it decides no byte of a reproducible output's content (the
  // output's path, the passwords), or the IDs never took it in (the text
  // recognition's languages: a searchable run has the IDs of the same run
  // without text).
  None,
  // With the rest of the record, before the page size as resolved.
  Record,
  // After the page size as resolved, among the run's own options, where it
  // was counted before it was part of the record: so the IDs stay the same.
  AfterPageSize,
};

using FieldMember = std::variant<std::string ConversionSettings::*, int ConversionSettings::*,
                                 double ConversionSettings::*>;

struct SettingField {
  const char* name;  // the member's name
  FieldMember member;
  const char* defaultText;  // the default, as FieldText writes it
  // The tessaly-cli flag that sets it (with others, for "--allow");
  // "" when it has none.
  const char* cliFlag;
  FieldPage page;
  int control;  // the id of the control on that page (the dialogs' resource ids)
  FieldDigest digest;
  // Kept by the window between runs: everything but the passwords, the
  // output's path (this run's file) and the page-size row (kept by its
  // text, as a catalogue may change between runs).
  bool remembered;
  // The values of an int or double field the record may hold; a kept value
  // outside them is not taken back. Unused for texts.
  double low, high;
};

// Every field, in the order the record declares them.
std::span<const SettingField> SettingFields();

// The field named `name`, or null.
const SettingField* FindSettingField(const std::string& name);

// A field's value as text: texts as they are, ints in decimal, doubles in
// the C locale's shortest form that reads back the same.
std::string FieldText(const ConversionSettings& s, const SettingField& field);

}  // namespace tessaly
