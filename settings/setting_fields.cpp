/*
 * Holds one constant table with a row for each ConversionSettings member and answers questions
 * about it: the whole table as a span, one row by name, or one member's value as text. A row
 * stores a pointer to member, not a value, so the same row works on whichever record is passed in.
 * Callers take a row from SettingFields or FindSettingField and hand it to FieldText together with
 * a record. The table is never modified, so the calls need no set order.
 */
#include "settings/setting_fields.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace tessaly {
namespace {

using S = ConversionSettings;
// These short names keep the table's columns narrow. A control id is unique only together with its
// page: 1028 is author on this page and allowPrint on the Encrypt page, so look a control up by
// both.
constexpr FieldPage kInfo = FieldPage::PdfInfo;
constexpr FieldPage kEncrypt = FieldPage::Encrypt;
constexpr FieldPage kPage = FieldPage::PageSetup;
// Covers the header and footer rows as well as the watermark ones; all three kinds sit on the
// Watermark page.
constexpr FieldPage kStamps = FieldPage::Watermark;
constexpr FieldPage kMain = FieldPage::MainWindow;
constexpr FieldPage kAdvanced = FieldPage::Advanced;
// Independent of the kept column: ocrLanguages has this digest and is kept, while pageSizeIndex
// counts in the digest and is not kept.
constexpr FieldDigest kNone = FieldDigest::None;
constexpr FieldDigest kRecord = FieldDigest::Record;
// Used by aes256, lossless and dpiFromImage. Moving one of them to kRecord would change where it
// enters the digest, and with it the document IDs.
constexpr FieldDigest kLate = FieldDigest::AfterPageSize;
using A = AdvancedControl;

// clang-format off
const SettingField kFields[] = {
    // name               member                  default  flag                      page       control              digest   kept   low              high
    {"title",             &S::title,              "",      "--title",                kInfo,     1026,                kRecord, true,  0,               0},
    {"subject",           &S::subject,            "",      "--subject",              kInfo,     1027,                kRecord, true,  0,               0},
    {"author",            &S::author,             "",      "--author",               kInfo,     1028,                kRecord, true,  0,               0},
    {"keywords",          &S::keywords,           "",      "--keywords",             kInfo,     1029,                kRecord, true,  0,               0},
    {"creator",           &S::creator,            "",      "--creator",              kInfo,     1030,                kRecord, true,  0,               0},
    {"ownerPassword",     &S::ownerPassword,      "",      "--owner-password-file",  kEncrypt,  1033,                kNone,   false, 0,               0},
    {"userPassword",      &S::userPassword,       "",      "--user-password-file",   kEncrypt,  1034,                kNone,   false, 0,               0},
    {"allowPrint",        &S::allowPrint,         "0",     "--allow",                kEncrypt,  1028,                kRecord, true,  0,               1},
    {"allowCopy",         &S::allowCopy,          "0",     "--allow",                kEncrypt,  1029,                kRecord, true,  0,               1},
    {"allowModify",       &S::allowModify,        "0",     "--allow",                kEncrypt,  1030,                kRecord, true,  0,               1},
    {"encrypt",           &S::encrypt,            "0",     "--encrypt",              kEncrypt,  1027,                kRecord, true,  0,               1},
    {"key128",            &S::key128,             "1",     "--key-length",           kEncrypt,  1032,                kRecord, true,  0,               1},
    {"marginTopMm",       &S::marginTopMm,        "0",     "--margin-top",           kPage,     1035,                kRecord, true,  0,               1e6},
    {"marginBottomMm",    &S::marginBottomMm,     "0",     "--margin-bottom",        kPage,     1036,                kRecord, true,  0,               1e6},
    {"marginLeftMm",      &S::marginLeftMm,       "0",     "--margin-left",          kPage,     1037,                kRecord, true,  0,               1e6},
    {"marginRightMm",     &S::marginRightMm,      "0",     "--margin-right",         kPage,     1038,                kRecord, true,  0,               1e6},
    {"dpi",               &S::dpi,                "72",    "--dpi",                  kPage,     1034,                kRecord, true,  1e-3,            1e6},
    {"footerText",        &S::footerText,         "",      "--footer",               kStamps,   1043,                kRecord, true,  0,               0},
    {"headerText",        &S::headerText,         "",      "--header",               kStamps,   1041,                kRecord, true,  0,               0},
    {"watermarkText",     &S::watermarkText,      "",      "--watermark",            kStamps,   1045,                kRecord, true,  0,               0},
    {"headerAlign",       &S::headerAlign,        "0",     "--header-align",         kStamps,   1050,                kRecord, true,  0,               2},
    {"footerAlign",       &S::footerAlign,        "0",     "--footer-align",         kStamps,   1051,                kRecord, true,  0,               2},
    {"watermarkPosition", &S::watermarkPosition,  "0",     "--watermark-position",   kStamps,   1046,                kRecord, true,  0,               8},
    {"watermarkSizeMm",   &S::watermarkSizeMm,    "4",     "--watermark-size",       kStamps,   1047,                kRecord, true,  0,               1e6},
    {"scaleMode",         &S::scaleMode,          "0",     "--scale",                kMain,     1019,                kRecord, true,  0,               2},
    {"landscape",         &S::landscape,          "0",     "--landscape",            kMain,     1011,                kRecord, true,  0,               1},
    {"outputPath",        &S::outputPath,         "",      "--output",               kMain,     1006,                kNone,   false, 0,               0},
    {"scaleFactor",       &S::scaleFactor,        "1",     "--scale-factor",         kMain,     1014,                kRecord, true,  kScaleFactorMin, kScaleFactorMax},
    {"outputType",        &S::outputType,         "0",     "--separate",             kMain,     1020,                kRecord, true,  0,               1},
    {"pageSizeIndex",     &S::pageSizeIndex,      "0",     "--page-size",            kMain,     1009,                kRecord, false, 0,               0},
    {"aes256",            &S::aes256,             "0",     "--encryption",           kAdvanced, A::EncryptionMethod, kLate,   true,  0,               1},
    {"lossless",          &S::lossless,           "0",     "--lossless",             kAdvanced, A::Lossless,         kLate,   true,  0,               1},
    {"dpiFromImage",      &S::dpiFromImage,       "0",     "--dpi",                  kAdvanced, A::DpiFromImage,     kLate,   true,  0,               1},
    {"ocrLanguages",      &S::ocrLanguages,       "",      "--ocr",                  kAdvanced, A::Languages,        kNone,   true,  0,               0},
};
// clang-format on

}  // namespace

// The span views the static array, so it stays valid while the program runs and its length follows
// the rows.
std::span<const SettingField> SettingFields() { return kFields; }

// A linear scan by member name. The flag would not do as a key, since "--allow" stands in three
// rows and "--dpi" in two.
const SettingField* FindSettingField(const std::string& name) {
  // By reference, because the address of the row itself is returned; a copy would be gone after
  // the loop.
  for (const SettingField& f : kFields) {
    // Compares the characters, not the pointers, and case counts: "Title" does not find "title".
    if (name == f.name) return &f;
  }
  return nullptr;
}

// The type held in field.member picks the conversion. The digest and remembered columns are not
// looked at, so a caller that wants only some fields filters on them itself.
std::string FieldText(const ConversionSettings& s, const SettingField& field) {
  // One overload for each alternative of FieldMember. A new member type there needs an overload
  // here, or the visit does not compile.
  struct Text {
    const ConversionSettings& s;
    std::string operator()(std::string ConversionSettings::*m) const { return s.*m; }
    // Flags and list rows come out as plain numbers, so Align::Right gives "2".
    std::string operator()(int ConversionSettings::*m) const { return std::to_string(s.*m); }
    std::string operator()(double ConversionSettings::*m) const {
      // Ample: the shortest form of a double takes at most 24 characters.
      char buffer[64];
      // With no format or precision given, to_chars picks the shortest text that reads back to the
      // same double, whatever the locale: 72.0 gives "72", matching the default in the dpi row,
      // and 0.00001 gives "1e-05".
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, s.*m);
      // to_chars writes no terminating NUL, so the string is built from the range up to end.
      return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
  };
  return std::visit(Text{s}, field.member);
}

}  // namespace tessaly
