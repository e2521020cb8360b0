// PDF files written by PdfOutput, read back with qpdf and poppler:
// encryption, passwords and the pictures' encrypted streams.
#include <gtest/gtest.h>

#include "tests/engine/pdf_output_fixture.h"

namespace tessaly {
namespace {

using namespace pdf_output_test;

TEST_F(PdfOutputTest, Encryption) {
  struct Case {
    bool key128;
    int print, modify, copy;
    std::string user, owner;
    std::string header;
    int revision, bits, p;
  };
  const std::vector<Case> cases = {
      {true, 0, 0, 0, "user", "owner", "%PDF-1.5", 3, 128, -3904},
      {true, 1, 0, 0, "user", "owner", "%PDF-1.5", 3, 128, -3900},
      {false, 1, 1, 1, "user", "owner", "%PDF-1.3", 2, 40, -3876},
      {false, 0, 0, 1, "", "owner", "%PDF-1.3", 2, 40, -3888},
      {true, 0, 1, 0, "", "", "%PDF-1.5", 3, 128, -3896},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path pdf = dir_ / ("enc" + std::to_string(n++) + ".pdf");
    SCOPED_TRACE(pdf.filename().string());
    ConversionSettings s;
    s.key128 = c.key128 ? 1 : 0;
    s.allowPrint = c.print;
    s.allowModify = c.modify;
    s.allowCopy = c.copy;
    s.userPassword = c.user;
    s.ownerPassword = c.owner;
    s.title = "机密";
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, EncryptionFromSettings(s));
      AddPages(out, s, std::nullopt, {rgb_, cmyk_}, {"一.jpg", "two.jpg"});
      out.SetInfo(s);
      out.Commit();
    }
    EXPECT_EQ(Header(pdf), c.header);
    const std::string password = c.owner.empty() ? c.user : c.owner;
    ExpectCleanCheck(pdf, password);

    const std::string enc = Qpdf({"--json=2", "--json-key=encrypt", pdf.string()}, password);
    EXPECT_NE(enc.find("\"R\": " + std::to_string(c.revision) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"P\": " + std::to_string(c.p) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"bits\": " + std::to_string(c.bits) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"method\": \"RC4\""), std::string::npos) << enc;
    const std::string shown = Qpdf({"--show-encryption", pdf.string()}, password);
    EXPECT_NE(
        shown.find(std::string("print low resolution: ") + (c.print ? "allowed" : "not allowed")),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string("modify other: ") + (c.modify ? "allowed" : "not allowed")),
              std::string::npos)
        << shown;
    EXPECT_NE(
        shown.find(std::string("extract for any purpose: ") + (c.copy ? "allowed" : "not allowed")),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("modify annotations: not allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("modify forms: not allowed"), std::string::npos) << shown;

    // Strings and outlines decrypt to the texts written.
    const std::string json = Qpdf({"--json=2", pdf.string()}, password);
    EXPECT_NE(json.find("\"/Title\": \"u:机密\""), std::string::npos);
    EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
    EXPECT_NE(json.find("\"title\": \"一.jpg\""), std::string::npos);

    // Poppler opens it with either password, and without one only when the
    // user password is empty.
    for (const auto& [flag, pw] :
         std::vector<std::pair<std::string, std::string>>{{"-upw", c.user}, {"-opw", c.owner}}) {
      if (pw.empty()) continue;
      const test::CommandResult r =
          test::RunCommand({test::Tool("pdfinfo"), flag, pw, pdf.string()});
      EXPECT_EQ(r.exitCode, 0) << flag << " " << r.err;
      EXPECT_NE(r.out.find("Encrypted:       yes"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Pages:           2"), std::string::npos) << r.out;
    }
    const test::CommandResult bare = test::RunCommand({test::Tool("pdfinfo"), pdf.string()});
    EXPECT_EQ(bare.exitCode == 0, c.user.empty()) << bare.err;
    if (!c.user.empty()) {
      const test::CommandResult wrong =
          test::RunCommand({test::Tool("pdfinfo"), "-upw", "x", pdf.string()});
      EXPECT_NE(wrong.exitCode, 0);
    }
    const std::vector<ImageRow> images = ListImages(pdf, c.user);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].color, "rgb");
    EXPECT_EQ(images[1].color, "cmyk");
    EXPECT_EQ(images[0].enc, "jpeg");
    const std::string raw = Qpdf(
        {"--show-object=" + std::to_string(images[0].object), "--raw-stream-data", pdf.string()},
        password);
    EXPECT_TRUE(raw == test::ReadFile(rgb_)) << "the decrypted image differs from the JPEG";
  }
}

// Whatever the owner field holds, opening the file takes the user password:
// an empty owner password stands for the user password. Only an empty user
// password lets a reader in without one.
TEST_F(PdfOutputTest, AnEmptyPasswordOpensTheFileOnlyWhenTheUserPasswordIsEmpty) {
  struct Case {
    std::string user, owner;
  };
  const std::vector<Case> cases = {{"", ""}, {"user", ""}, {"", "owner"}, {"user", "owner"}};
  int n = 0;
  for (const bool key128 : {false, true}) {
    for (const Case& c : cases) {
      const fs::path pdf = dir_ / ("pw" + std::to_string(n++) + ".pdf");
      SCOPED_TRACE((key128 ? "128 bits, user \"" : "40 bits, user \"") + c.user + "\", owner \"" +
                   c.owner + "\"");
      {
        PdfOutput out(pdf.string(), DocumentKind::SingleFile,
                      EncryptionOptions{c.user, c.owner, key128, 4});
        AddPages(out, {}, std::nullopt, {grey_}, {"grey.jpg"});
        out.Commit();
      }
      // qpdf: exit 0 when a password is needed, 3 when the empty one opens it.
      const test::CommandResult needs =
          test::RunCommand({test::Tool("qpdf"), "--requires-password", pdf.string()});
      EXPECT_EQ(needs.exitCode, c.user.empty() ? 3 : 0) << needs.out << needs.err;
      const test::CommandResult bare =
          test::RunCommand({test::Tool("qpdf"), "--check", pdf.string()});
      EXPECT_EQ(bare.exitCode == 0, c.user.empty()) << bare.out << bare.err;
      const test::CommandResult shownBare =
          test::RunCommand({test::Tool("qpdf"), "--show-encryption", pdf.string()});
      if (!c.user.empty()) {
        EXPECT_EQ(shownBare.out.find("User password = " + c.user), std::string::npos)
            << "the empty password reveals the user password";
      }
      const test::CommandResult info = test::RunCommand({test::Tool("pdfinfo"), pdf.string()});
      EXPECT_EQ(info.exitCode == 0, c.user.empty()) << info.out << info.err;
      const test::CommandResult pages = test::RunCommand(
          {test::Tool("pdftoppm"), "-r", "10", "-png", pdf.string(), (dir_ / "pw-page").string()});
      EXPECT_EQ(pages.exitCode == 0, c.user.empty()) << pages.err;

      // The user password opens it; the owner password (the user password
      // when none was given) opens it as the owner.
      ExpectCleanCheck(pdf, c.user);
      const std::string owner = c.owner.empty() ? c.user : c.owner;
      if (!owner.empty()) {
        const std::string shown = Qpdf({"--show-encryption", pdf.string()}, owner);
        EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
        EXPECT_NE(shown.find("User password = " + c.user + "\n"), std::string::npos) << shown;
      }
      const test::CommandResult wrong =
          test::RunCommand({test::Tool("pdfinfo"), "-upw", "wrong", pdf.string()});
      EXPECT_NE(wrong.exitCode, 0) << wrong.err;
    }
  }
}

// Image data is encrypted with OpenSSL under the document's key, checked on
// each image against the library's own first bytes. With a wrong key, or
// none, the library encrypts everything: same file content. (Bookmark
// titles are always encrypted by the library, as each item is written.)
TEST_F(PdfOutputTest, ImageEncryptionFallsBackToTheLibrary) {
  const std::vector<std::optional<std::string>> keys = {std::nullopt, std::string(),
                                                        std::string(16, 'x'), std::string(5, 'y')};
  int n = 0;
  for (const auto& key : keys) {
    for (const bool key128 : {true, false}) {
      const fs::path pdf = dir_ / ("key" + std::to_string(n++) + ".pdf");
      SCOPED_TRACE(pdf.filename().string());
      OutputOptions options;
      options.documentKeyForTesting = key;
      {
        PdfOutput out(pdf.string(), DocumentKind::SingleFile,
                      EncryptionOptions{"", "owner", key128, 0}, options);
        AddPages(out, ConversionSettings{}, std::nullopt, {rgb_, grey_}, {"a", "b"});
        out.SetInfo(ConversionSettings{});
        out.Commit();
      }
      ExpectCleanCheck(pdf);
      const std::vector<ImageRow> images = ListImages(pdf);
      ASSERT_EQ(images.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        const std::string raw = Qpdf({"--show-object=" + std::to_string(images[i].object),
                                      "--raw-stream-data", pdf.string()});
        EXPECT_TRUE(raw == test::ReadFile(i == 0 ? rgb_ : grey_)) << "image " << i;
      }
      // Bookmark titles are encrypted by whoever writes them, with the
      // writer's key either way.
      const std::string outlines = Qpdf({"--json=2", "--json-key=outlines", pdf.string()});
      EXPECT_EQ(AllMatches(outlines, R"re("title": "([^"]*)")re"),
                (std::vector<std::string>{"a", "b"}));
    }
  }
}

}  // namespace
}  // namespace tessaly
