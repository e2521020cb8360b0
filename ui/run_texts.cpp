/*
 * Turns the engine's typed questions, notices and row statuses into sentences for the window, and
 * its English causes into catalogue texts. RunQuestionText and RunNoticeText pick a pattern by
 * kind, translate it with Tr and put in paths, numbers and causes, mostly with Fill. A cause goes
 * through CauseText to Cause, which tries the patterns built from kCauseForms in table order,
 * translates the first match and reads its nested parts the same way. The Chinese source text is
 * the lookup key, so changing a literal here also changes the key by which its translation is
 * found.
 */
#include "ui/run_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <string_view>
#include <vector>

#include "engine/run/messages.h"
#include "engine/run/page_geometry.h"

namespace tessaly::ui {

namespace {

// The fixed texts the engine shares with the hosts, marked for the
// catalogue (lupdate does not read engine/) and kept equal to the engine's.
[[maybe_unused]] constexpr const char* kRunTexts[] = {
    QT_TRANSLATE_NOOP("RunMessages", "成功"),
    QT_TRANSLATE_NOOP("RunMessages", "载入文件失败"),
    QT_TRANSLATE_NOOP("RunMessages", "打开输出文件夹."),
    QT_TRANSLATE_NOOP("RunMessages", "使用图像大小"),
    QT_TRANSLATE_NOOP("RunMessages", "未写入"),
};
// The engine's own constants are passed to Tr at run time, so they must match the keys marked
// above character for character. Comparing them as string_view makes a changed wording stop the
// build instead of silently losing its translation.
static_assert(std::string_view(kRunTexts[0]) == messages::kStatusSuccess);
static_assert(std::string_view(kRunTexts[1]) == messages::kStatusLoadFailed);
static_assert(std::string_view(kRunTexts[2]) == messages::kOpenOutputSingle);
static_assert(std::string_view(kRunTexts[3]) == messages::kPageSizeFromImage);
static_assert(std::string_view(kRunTexts[4]) == messages::kStatusNotWritten);

// The text must also be marked with QT_TRANSLATE_NOOP under the same context, since lupdate cannot
// see what a variable holds. A text the catalogue lacks comes back unchanged.
QString Tr(const char* text) { return QCoreApplication::translate("RunMessages", text); }

// Paths are raw bytes from the file system, so they are decoded as Qt decodes file names.
QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// `pattern` with %1 ... %9 replaced by `args` in one pass (an argument may
// hold '%').
QString Fill(const QString& pattern, const QStringList& args) {
  QString out;
  out.reserve(pattern.size());
  // Text put in is not scanned again. With the pattern "%1: %2" and the arguments "50%2" and "x"
  // the result is "50%2: x"; chained QString::arg calls would also replace the %2 that came from
  // the first argument.
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    // A marker is '%' and one digit from 1 to 9, so "%12" is %1 followed by a 2. A '%' at the very
    // end has no digit after it and is copied as it stands.
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() &&
        pattern[i + 1] >= QLatin1Char('1') && pattern[i + 1] <= QLatin1Char('9')) {
      const int n = pattern[i + 1].digitValue() - 1;
      // A marker without an argument stays visible in the result: "%3" with two arguments is
      // copied as "%3".
      if (n < args.size()) {
        out += args[n];
        // Steps over the digit; the loop's own increment steps over the '%'.
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// One form of cause the engine writes: its English words with %1, %2, ...
// for what varies, the catalogue's text for it, and which parts are causes
// themselves (bit k for %k+1), read again by the catalogue.
struct CauseForm {
  const char* english;
  const char* text;
  // For example 2 (bit 1) marks %2 and 4 (bit 2) marks %3. Parts that are not marked, such as file
  // names and numbers, are put in as they were captured.
  unsigned nested = 0;
};

// clang-format off
// The first form that matches a whole cause is taken: longer forms come
// before the shorter ones they contain.
const CauseForm kCauseForms[] = {
    // Why a file could not be loaded.
    {"no such file", QT_TRANSLATE_NOOP("RunCauses", "文件不存在")},
    {"a folder", QT_TRANSLATE_NOOP("RunCauses", "这是一个文件夹")},
    {"not a regular file", QT_TRANSLATE_NOOP("RunCauses", "不是普通文件")},
    {"not readable (%1)", QT_TRANSLATE_NOOP("RunCauses", "无法读取（%1）"), 1},
    {"not an image format that is read", QT_TRANSLATE_NOOP("RunCauses", "不是可读取的图像格式")},
    {"unrecognised image format", QT_TRANSLATE_NOOP("RunCauses", "无法识别的图像格式")},
    {"damaged", QT_TRANSLATE_NOOP("RunCauses", "文件已损坏")},
    {"damaged: %1: %2", QT_TRANSLATE_NOOP("RunCauses", "文件已损坏：%1：%2"), 2},
    {"damaged: %1", QT_TRANSLATE_NOOP("RunCauses", "文件已损坏：%1"), 1},
    {"uses a feature that is not read: %1: %2",
     QT_TRANSLATE_NOOP("RunCauses", "使用了无法读取的功能：%1：%2"), 2},
    {"over a limit: %1", QT_TRANSLATE_NOOP("RunCauses", "超出限制：%1"), 1},
    {"cancelled", QT_TRANSLATE_NOOP("RunCauses", "已取消")},
    {"image has zero width or height", QT_TRANSLATE_NOOP("RunCauses", "图像的宽度或高度为零")},
    {"image dimensions %1 x %2 exceed the limit of %3 per side",
     QT_TRANSLATE_NOOP("RunCauses", "图像尺寸 %1 x %2 超过了每边 %3 的限制")},
    {"image of %1 pixels exceeds the limit of %2 per file",
     QT_TRANSLATE_NOOP("RunCauses", "图像的 %1 像素超过了每个文件 %2 像素的限制")},
    {"image of %1 pixels exceeds the limit of %2",
     QT_TRANSLATE_NOOP("RunCauses", "图像的 %1 像素超过了 %2 像素的限制")},
    {"decoded image would need too much memory",
     QT_TRANSLATE_NOOP("RunCauses", "解码图像需要的内存过多")},
    {"decoding would hold %1 at once (%2), above the memory limit of %3",
     QT_TRANSLATE_NOOP("RunCauses", "解码需要同时占用 %1（%2），超过了 %3 的内存限制")},
    {"its %1 frames would decode %2 pixels, above the limit of %3 per file",
     QT_TRANSLATE_NOOP("RunCauses", "它的 %1 帧将解码出 %2 像素，超过了每个文件 %3 像素的限制")},
    {"GIF has more than %1 frames", QT_TRANSLATE_NOOP("RunCauses", "GIF 的帧数超过 %1")},
    {"%1 is larger than the memory limit", QT_TRANSLATE_NOOP("RunCauses", "%1 大于内存限制")},
    {"frame %1 of %2: %3", QT_TRANSLATE_NOOP("RunCauses", "第 %1 帧（共 %2 帧）：%3"), 4},
    {"frame %1 of %2", QT_TRANSLATE_NOOP("RunCauses", "第 %1 帧（共 %2 帧）")},
    {"data ends at row %1 of %2", QT_TRANSLATE_NOOP("RunCauses", "数据在第 %1 行处结束（共 %2 行）")},
    {"data ends before its directory", QT_TRANSLATE_NOOP("RunCauses", "数据在其目录之前就已结束")},
    {"the file", QT_TRANSLATE_NOOP("RunCauses", "该文件")},
    // Text recognition's languages.
    {"no text recognition data for the language \"%1\" (%2 is missing; the Debian package %3 provides it)",
     QT_TRANSLATE_NOOP("RunCauses", "没有语言“%1”的文字识别数据（缺少 %2，由 Debian 软件包 %3 提供）")},
    {"\"%1\" is not a list of languages (Tesseract's names joined by '+', e.g. eng or chi_sim+eng)",
     QT_TRANSLATE_NOOP("RunCauses", "“%1”不是语言列表（Tesseract 的语言名称以“+”连接，例如 eng 或 chi_sim+eng）")},
    // What stands at an output path.
    {"it is a folder", QT_TRANSLATE_NOOP("RunCauses", "它是一个文件夹")},
    {"it is a symbolic link", QT_TRANSLATE_NOOP("RunCauses", "它是一个符号链接")},
    {"it is a device", QT_TRANSLATE_NOOP("RunCauses", "它是一个设备")},
    {"it is a pipe", QT_TRANSLATE_NOOP("RunCauses", "它是一个管道")},
    {"it is a socket", QT_TRANSLATE_NOOP("RunCauses", "它是一个套接字")},
    {"it is not a regular file", QT_TRANSLATE_NOOP("RunCauses", "它不是普通文件")},
    // Writing and embedding.
    {"Cannot write the temporary file \"%1\": %2",
     QT_TRANSLATE_NOOP("RunCauses", "无法写入临时文件“%1”：%2"), 2},
    {"Cannot write \"%1\": %2", QT_TRANSLATE_NOOP("RunCauses", "无法写入“%1”：%2"), 2},
    {"the folder \"%1\" cannot be used: %2",
     QT_TRANSLATE_NOOP("RunCauses", "无法使用文件夹“%1”：%2"), 2},
    {"\"%1\" is not a folder", QT_TRANSLATE_NOOP("RunCauses", "“%1”不是文件夹")},
    {"\"%1\" exists and is not a regular file",
     QT_TRANSLATE_NOOP("RunCauses", "“%1”已存在且不是普通文件")},
    {"Cannot create a file in \"%1\": %2",
     QT_TRANSLATE_NOOP("RunCauses", "无法在“%1”中创建文件：%2"), 2},
    {"Cannot read \"%1\": %2", QT_TRANSLATE_NOOP("RunCauses", "无法读取“%1”：%2"), 2},
    {"Cannot embed \"%1\": %2", QT_TRANSLATE_NOOP("RunCauses", "无法嵌入“%1”：%2"), 2},
    {"it changed since it was read", QT_TRANSLATE_NOOP("RunCauses", "它在读取之后已被更改")},
    {"cannot create a temporary folder: %1",
     QT_TRANSLATE_NOOP("RunCauses", "无法创建临时文件夹：%1"), 1},
    {"the writer failed", QT_TRANSLATE_NOOP("RunCauses", "写入失败")},
    {"PDF library error: %1", QT_TRANSLATE_NOOP("RunCauses", "PDF 库错误：%1")},
    {"out of memory", QT_TRANSLATE_NOOP("RunCauses", "内存不足")},
    {"unexpected failure", QT_TRANSLATE_NOOP("RunCauses", "意外的错误")},
    // The system's words for the commonest failures (strerror).
    {"No space left on device", QT_TRANSLATE_NOOP("RunCauses", "设备上没有剩余空间")},
    {"Disk quota exceeded", QT_TRANSLATE_NOOP("RunCauses", "超出磁盘配额")},
    {"Permission denied", QT_TRANSLATE_NOOP("RunCauses", "权限不够")},
    {"Operation not permitted", QT_TRANSLATE_NOOP("RunCauses", "不允许的操作")},
    {"Read-only file system", QT_TRANSLATE_NOOP("RunCauses", "只读文件系统")},
    {"No such file or directory", QT_TRANSLATE_NOOP("RunCauses", "没有那个文件或目录")},
    {"Not a directory", QT_TRANSLATE_NOOP("RunCauses", "不是目录")},
    {"Is a directory", QT_TRANSLATE_NOOP("RunCauses", "是一个目录")},
    {"File exists", QT_TRANSLATE_NOOP("RunCauses", "文件已存在")},
    {"File name too long", QT_TRANSLATE_NOOP("RunCauses", "文件名过长")},
    {"File too large", QT_TRANSLATE_NOOP("RunCauses", "文件过大")},
    {"Input/output error", QT_TRANSLATE_NOOP("RunCauses", "输入/输出错误")},
    {"Too many open files", QT_TRANSLATE_NOOP("RunCauses", "打开的文件过多")},
    {"Cannot allocate memory", QT_TRANSLATE_NOOP("RunCauses", "无法分配内存")},
    // Settings that keep a run from starting.
    {"The %1 is not a finite number.", QT_TRANSLATE_NOOP("RunCauses", "%1不是有限的数字。"), 1},
    {"resolution (dpi)", QT_TRANSLATE_NOOP("RunCauses", "分辨率（dpi）")},
    {"top margin", QT_TRANSLATE_NOOP("RunCauses", "上边距")},
    {"bottom margin", QT_TRANSLATE_NOOP("RunCauses", "下边距")},
    {"left margin", QT_TRANSLATE_NOOP("RunCauses", "左边距")},
    {"right margin", QT_TRANSLATE_NOOP("RunCauses", "右边距")},
    {"width of the left and right margins", QT_TRANSLATE_NOOP("RunCauses", "左右边距的宽度")},
    {"height of the top and bottom margins", QT_TRANSLATE_NOOP("RunCauses", "上下边距的高度")},
    {"scale factor", QT_TRANSLATE_NOOP("RunCauses", "缩放比例")},
    {"The page size \"%1\" is not in the page-size list (PageSize.txt).",
     QT_TRANSLATE_NOOP("RunCauses", "页面大小“%1”不在页面大小列表（PageSize.txt）中。")},
    {"The resolution %1 dpi gives the page size \"%2\" no positive width and height.",
     QT_TRANSLATE_NOOP("RunCauses", "在 %1 dpi 的分辨率下，页面大小“%2”的宽度和高度不是正数。")},
    {"The page size \"%1\" (%2 x %3 mm) has no positive width and height.",
     QT_TRANSLATE_NOOP("RunCauses", "页面大小“%1”（%2 x %3 mm）的宽度和高度不是正数。")},
    {"The page size has no positive width and height.",
     QT_TRANSLATE_NOOP("RunCauses", "页面大小的宽度和高度不是正数。")},
    {"The left and right margins leave a page of no positive width for a picture %1 pixels wide.",
     QT_TRANSLATE_NOOP("RunCauses", "对于 %1 像素宽的图片，左右边距使页面宽度不是正数。")},
    {"The top and bottom margins leave a page of no positive height for a picture %1 pixels high.",
     QT_TRANSLATE_NOOP("RunCauses", "对于 %1 像素高的图片，上下边距使页面高度不是正数。")},
    {"The left and right margins (%1 mm and %2 mm) leave no printable width on the page.",
     QT_TRANSLATE_NOOP("RunCauses", "左右边距（%1 mm 和 %2 mm）使页面上没有可打印的宽度。")},
    {"The top and bottom margins (%1 mm and %2 mm) leave no printable height on the page.",
     QT_TRANSLATE_NOOP("RunCauses", "上下边距（%1 mm 和 %2 mm）使页面上没有可打印的高度。")},
    {"no page-size row %1", QT_TRANSLATE_NOOP("RunCauses", "页面大小列表没有第 %1 行")},
    {"the page-size list has no row %1 (rows 0 to %2)",
     QT_TRANSLATE_NOOP("RunCauses", "页面大小列表没有第 %1 行（只有第 0 至 %2 行）")},
    {"The user password: %1", QT_TRANSLATE_NOOP("RunCauses", "用户密码：%1"), 1},
    {"The owner password: %1", QT_TRANSLATE_NOOP("RunCauses", "所有者密码：%1"), 1},
    {"the password holds a NUL character", QT_TRANSLATE_NOOP("RunCauses", "密码含有 NUL 字符")},
    {"the password cannot be used for AES-256: %1",
     QT_TRANSLATE_NOOP("RunCauses", "该密码不能用于 AES-256：%1")},
};
// clang-format on

// A form as a regular expression over the whole cause: each part but a
// last one at the very end is as short as it can be.
struct CompiledForm {
  // Points into kCauseForms, which lives as long as the program, so the pointer stays valid.
  const CauseForm* form;
  QRegularExpression re;
};

// Built once, on the first call, and kept for later ones, as compiling the whole table for each
// cause would be wasteful. The vector keeps the table's order, on which the choice of form in
// Cause depends.
const std::vector<CompiledForm>& CompiledForms() {
  static const std::vector<CompiledForm> forms = [] {
    std::vector<CompiledForm> out;
    for (const CauseForm& f : kCauseForms) {
      // Capture groups are numbered from left to right, so the English words of a form must have
      // their markers in the order %1, %2, %3 for group k to be part %k. The translated text may
      // place them in another order, because Fill goes by number.
      const QString english = QString::fromUtf8(f.english);
      QString re = QStringLiteral("^");
      // Start of the fixed words not yet copied into the expression.
      qsizetype literal = 0;
      for (qsizetype i = 0; i + 1 < english.size(); ++i) {
        if (english[i] == QLatin1Char('%') && english[i + 1].isDigit()) {
          // The fixed words hold characters with a meaning in expressions, such as the brackets in
          // "not readable (%1)" and the dots that end whole sentences, so they are escaped.
          re += QRegularExpression::escape(english.mid(literal, i - literal));
          // A short part stops at the first separator that lets the rest match. "damaged: %1: %2"
          // on "damaged: GIF: frame 3 of 5: data ends at row 7 of 40" gives "GIF" for %1 and
          // everything after it for %2. A part needs at least one character, so a cause with
          // nothing in that place does not match.
          re += i + 2 == english.size() ? QStringLiteral("(.+)") : QStringLiteral("(.+?)");
          // The next fixed words begin after the two characters of the marker; the extra increment
          // keeps the digit from being looked at again.
          literal = i + 2;
          ++i;
        }
      }
      // The anchors at both ends make a form match a whole cause, so "damaged" does not take
      // "damaged: GIF". The fixed words after the last marker, or the whole text of a form without
      // markers, are added here.
      re += QRegularExpression::escape(english.mid(literal)) + QStringLiteral("$");
      // Lets a part run over line breaks, which a dot does not match by default; file names and
      // library messages may hold them.
      out.push_back({&f, QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption)});
    }
    return out;
  }();
  return forms;
}

// Calls itself for nested parts. In "damaged: GIF: frame 3 of 5: data ends at row 7 of 40" the
// outer form marks %2, "frame 3 of 5: data ends at row 7 of 40"; there "frame %1 of %2: %3" marks
// %3, whose form takes 7 and 40. This ends because the forms with nested parts also have fixed
// words, so a part is shorter than the cause it came from.
QString Cause(const QString& cause) {
  for (const CompiledForm& c : CompiledForms()) {
    const QRegularExpressionMatch m = c.re.match(cause);
    if (!m.hasMatch()) continue;
    QStringList args;
    // Group 0 is the whole match, so the parts start at 1 and part k is bit k - 1 of nested.
    for (int k = 1; k <= m.lastCapturedIndex(); ++k) {
      const QString part = m.captured(k);
      args << ((c.form->nested >> (k - 1) & 1u) ? Cause(part) : part);
    }
    // Parts can be file names holding '%', which is why Fill puts them in and not chained arg
    // calls.
    return Fill(QCoreApplication::translate("RunCauses", c.form->text), args);
  }
  // The same holds inside a nested part: unknown words stay as they are while the form around them
  // is still translated.
  return cause;
}

// "text (cause)" in the window's language; the text alone without a cause.
QString WithCause(const QString& text, const std::string& cause) {
  if (cause.empty()) return text;
  // The brackets are part of the translated pattern, so a catalogue can use the ones its language
  // writes.
  return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "%1（%2）")), {text, CauseText(cause)});
}

}  // namespace

QString CauseText(const std::string& cause) { return Cause(QString::fromStdString(cause)); }

namespace {

// A setting the run refused, in the words of the settings dialog.
QString SettingsRefusedText(const RunNotice& notice) {
  const std::string& field = notice.setting;
  QString why;
  // The first three problems leave their reason in `why` for the common sentence at the end; Other
  // returns a whole sentence of its own.
  switch (notice.problem) {
    case SettingsProblem::OutOfRange:
      if (field == "dpi") {
        why = Tr(QT_TRANSLATE_NOOP("RunMessages", "DPI 必须大于 0 且不超过 %1。")).arg(kMaxDpi);
      } else {
        // Marked here and translated only when put in below. A field other than dpi and the three
        // margins compared here is worded as the right margin, so a further field with a range
        // would need its own branch.
        const char* side = field == "marginTopMm"      ? QT_TRANSLATE_NOOP("RunMessages", "顶部")
                           : field == "marginBottomMm" ? QT_TRANSLATE_NOOP("RunMessages", "底部")
                           : field == "marginLeftMm"   ? QT_TRANSLATE_NOOP("RunMessages", "左边")
                                                       : QT_TRANSLATE_NOOP("RunMessages", "右边");
        why = Tr(QT_TRANSLATE_NOOP("RunMessages", "%1页边空白必须在 0 到 %2 毫米之间。"))
                  .arg(Tr(side))
                  .arg(kMaxMarginMm);
      }
      break;
    case SettingsProblem::NoPrintableArea:
      // The field stands for a pair of margins: marginTopMm for top and bottom, another value for
      // left and right.
      why =
          field == "marginTopMm"
              ? Tr(QT_TRANSLATE_NOOP("RunMessages", "上下页边空白没有在页面上留下可打印的高度。"))
              : Tr(QT_TRANSLATE_NOOP("RunMessages", "左右页边空白没有在页面上留下可打印的宽度。"));
      break;
    case SettingsProblem::PageTooLarge:
      // The limit is printed with 'f' and no decimals, so a large product does not appear with an
      // exponent.
      why = Tr(QT_TRANSLATE_NOOP(
                   "RunMessages",
                   "页面大于 PDF 阅读器能显示的尺寸（每边 %1 个单位）：请降低 DPI 或页边空白。"))
                .arg(kMaxPageSide * kMaxUserUnit, 0, 'f', 0);
      break;
    case SettingsProblem::Other:
      // The engine's words, and the setting as the dialog calls it.
      return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "无法开始转换: %1\n请检查设置中的%2。")),
                  {CauseText(notice.cause), SettingName(notice.setting)});
  }
  return Tr(QT_TRANSLATE_NOOP("RunMessages", "无法开始转换：%1")).arg(why);
}

}  // namespace

// Gives the translated name of a field by a search through a small table. The keys must be spelled
// as the engine spells the field in a notice.
QString SettingName(const std::string& field) {
  struct Name {
    const char* field;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {"pageSizeIndex", QT_TRANSLATE_NOOP("RunSettings", "页面大小")},
      {"dpi", QT_TRANSLATE_NOOP("RunSettings", "分辨率")},
      {"marginTopMm", QT_TRANSLATE_NOOP("RunSettings", "上边距")},
      {"marginBottomMm", QT_TRANSLATE_NOOP("RunSettings", "下边距")},
      {"marginLeftMm", QT_TRANSLATE_NOOP("RunSettings", "左边距")},
      {"marginRightMm", QT_TRANSLATE_NOOP("RunSettings", "右边距")},
      {"scaleFactor", QT_TRANSLATE_NOOP("RunSettings", "缩放比例")},
      {"scaleMode", QT_TRANSLATE_NOOP("RunSettings", "缩放方式")},
      {"watermarkSizeMm", QT_TRANSLATE_NOOP("RunSettings", "水印大小")},
      {"watermarkPosition", QT_TRANSLATE_NOOP("RunSettings", "水印位置")},
      {"headerAlign", QT_TRANSLATE_NOOP("RunSettings", "页眉对齐")},
      {"footerAlign", QT_TRANSLATE_NOOP("RunSettings", "页脚对齐")},
      {"userPassword", QT_TRANSLATE_NOOP("RunSettings", "用户密码")},
      {"ownerPassword", QT_TRANSLATE_NOOP("RunSettings", "所有者密码")},
      {"outputPath", QT_TRANSLATE_NOOP("RunSettings", "输出路径")},
      {"outputType", QT_TRANSLATE_NOOP("RunSettings", "输出类型")},
  };
  for (const Name& n : kNames) {
    // Translated at the call and not in the table, which lets the table be constexpr and follow
    // the language in use.
    if (field == n.field) return QCoreApplication::translate("RunSettings", n.text);
  }
  // An empty or unlisted field gets this general name, so the sentence in SettingsRefusedText
  // still has something to refer to.
  return QCoreApplication::translate("RunSettings", "转换设置");
}

QString RunCaption() { return Tr(QT_TRANSLATE_NOOP("RunMessages", "Qorva 图像转 PDF")); }

QString RunQuestionText(const RunQuestion& question) {
  switch (question.kind) {
    case QuestionKind::Overwrite:
      return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "文件 %1 已存在，要覆盖吗?")),
                  {FromPath(question.path)});
    case QuestionKind::ReplaceNonPdf:
      // Without a known content format there is nothing to put into the longer sentence, so the
      // question only says that the file is not a PDF.
      if (question.contentFormat.empty()) {
        return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "%1 不是 PDF 文件。要替换它吗？")),
                    {FromPath(question.path)});
      }
      return Fill(
          Tr(QT_TRANSLATE_NOOP("RunMessages", "%1 是 %2 图片，不是 PDF 文件。要替换它吗？")),
          {FromPath(question.path), QString::fromStdString(question.contentFormat)});
    case QuestionKind::OpenOutputSingle:
    case QuestionKind::OpenOutputSeparate:
      // Both kinds share one text. The constant is the engine's, and lupdate finds it through its
      // copy in kRunTexts.
      return Tr(messages::kOpenOutputSingle);
  }
  // The switch has no default; a kind without a case of its own gives an empty text.
  return {};
}

// Paths are decoded and causes translated before they go into a pattern, and Fill leaves a '%' in
// either alone. The cases return directly; a kind that has none falls through to its bare cause.
QString RunNoticeText(const RunNotice& notice) {
  const QString path = FromPath(notice.path);
  switch (notice.kind) {
    case NoticeKind::CannotOverwrite: {
      QString text = Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "文件 %1 无法被覆盖。")), {path});
      // The cause goes on a line of its own and is left out when empty, so that the text does not
      // end in a blank line.
      if (!notice.cause.empty()) text += QLatin1Char('\n') + CauseText(notice.cause);
      return text;
    }
    case NoticeKind::SettingsRefused:
      return SettingsRefusedText(notice);
    case NoticeKind::OutputIsInput:
      // When both paths are spelled the same, naming the file once is enough. Otherwise the user
      // sees the chosen output path and the image it stands for. The row counts from 0 and is
      // shown from 1: row 0 reads as 第 1 行.
      if (notice.path == notice.input) {
        return Fill(
            Tr(QT_TRANSLATE_NOOP("RunMessages",
                                 "%1 是要转换的图像（第 %2 行），不会被替换。请另选输出文件。")),
            {path, QString::number(notice.row + 1)});
      }
      return Fill(
          Tr(QT_TRANSLATE_NOOP("RunMessages",
                               "%1 是要转换的图像 %2（第 %3 行），不会被替换。请另选输出文件。")),
          {path, FromPath(notice.input), QString::number(notice.row + 1)});
    // Unlike the row above, the frame number is shown as it arrives, with nothing added.
    case NoticeKind::FrameFailed:
      return WithCause(Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "%1 的第 %2 帧无法嵌入，已跳过")),
                            {path, QString::number(notice.frame)}),
                       notice.cause);
    case NoticeKind::RunFailed: {
      // Causes from the PDF side already name their file.
      if (notice.path.empty() || notice.cause.find(notice.path) != std::string::npos) {
        return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "转换失败: %1")),
                    {CauseText(notice.cause)});
      }
      return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "转换失败: %1: %2")),
                  {path, CauseText(notice.cause)});
    }
    case NoticeKind::OutputRenamed: {
      // Here %1 is the path that was asked for and %2 the one written to. A rename cause other
      // than AppearedMeanwhile takes the second wording.
      const char* text =
          notice.renameCause == RenameCause::AppearedMeanwhile
              ? QT_TRANSLATE_NOOP("RunMessages",
                                  "文件 %1 在转换期间出现，未被替换；输出已写入 %2。")
              : QT_TRANSLATE_NOOP("RunMessages", "文件 %1 已在本次转换中写入；输出已写入 %2。");
      return Fill(Tr(text), {FromPath(notice.requestedPath), path});
    }
    case NoticeKind::FrameNotJpeg: {
      // %1 the image (and frame), %2 x %3 its size in pixels; the engine's
      // wording is messages::kFrameNotJpeg.
      QString image = path;
      // Image and frame are joined first, so the sentence below has one %1 with or without a
      // frame; a frame of 0 leaves the file name alone.
      if (notice.frame > 0) {
        image = Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "%1 第 %2 帧")),
                     {image, QString::number(notice.frame)});
      }
      return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages",
                                       "%1 为 %2 x %3 像素，超出 JPEG 所能容纳的大小（每边 65500 "
                                       "像素）：该页以无损方式保存图像。")),
                  {image, QString::number(notice.width), QString::number(notice.height)});
    }
    case NoticeKind::CharacterMissing: {
      // %1 the character's code ("U+13000"), %2 the stamp.
      const char* stamp = notice.stamp == "footer"      ? QT_TRANSLATE_NOOP("RunMessages", "页脚")
                          : notice.stamp == "watermark" ? QT_TRANSLATE_NOOP("RunMessages", "水印")
                                                        : QT_TRANSLATE_NOOP("RunMessages", "页眉");
      return Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "没有已安装的字体含有 %1：%2中略去了它。")),
                  {QString::fromStdString(messages::CodePointName(notice.character)), Tr(stamp)});
    }
    case NoticeKind::NoPageWritten:
      // WithCause adds the brackets only when there is a cause, so the sentence also stands alone.
      return WithCause(
          Fill(Tr(QT_TRANSLATE_NOOP("RunMessages", "没有写入任何页面: 未写入 %1")), {path}),
          notice.cause);
  }
  // Reached by a kind without a case above; the text is empty when the cause is.
  return CauseText(notice.cause);
}

QString RunNoticeCaption(const RunNotice& notice) {
  // This caption is a fixed text that does not go through the catalogue, unlike the one for the
  // other notices.
  if (notice.kind == NoticeKind::CannotOverwrite) return QStringLiteral("Tessaly");
  return RunCaption();
}

// The engine's status text is itself the catalogue key; one the catalogue does not hold is shown
// as the engine wrote it.
QString RowStatusText(RowStatus status) { return Tr(messages::StatusText(status)); }

}  // namespace tessaly::ui
