// The fixed texts a host shows for the run's events. Both hosts (the
// command line and the main window) take their wording from here.
#pragma once

#include <string>

#include "engine/run/run_host.h"

namespace tessaly::messages {

// Caption of every question and notice of the run.
inline constexpr const char* kCaption = "Qorva Images to PDF";

inline constexpr const char* kStatusSuccess = "成功";
inline constexpr const char* kStatusLoadFailed = "载入文件失败";
// A host's word for a decoded row whose pages never reached a file on disk
// (the run failed or was cancelled before its output was complete).
inline constexpr const char* kStatusNotWritten = "未写入";

inline constexpr const char* kOverwriteQuestion = "File %s exists, overwrite?";
inline constexpr const char* kCannotOverwrite = "File %s cannot be overwritten.";
// The output exists and is not a PDF; the second form names its picture format.
inline constexpr const char* kReplaceNonPdf = "%s is not a PDF: replace it?";
inline constexpr const char* kReplacePicture = "%s is a %f picture, not a PDF: replace it?";
inline constexpr const char* kOpenOutputSingle = "打开输出文件夹.";
inline constexpr const char* kOpenOutputSeparate = "Open the output folder.";

// A frame that a JPEG cannot hold went in without loss (FrameNotJpeg): %s
// the image (with its frame after the first), %u x %u its size.
inline constexpr const char* kFrameNotJpeg =
    "%s is %u x %u pixels, more than a JPEG holds (65500 a side): its page holds the picture "
    "without loss instead";

// Row 0 of the page-size list: each page takes its image's size.
inline constexpr const char* kPageSizeFromImage = "使用图像大小";

// The text with its "%s" replaced by `path` (no printf: paths may hold '%').
std::string WithPath(const char* text, const std::string& path);

// The image a notice is about: its path, then " frame k" for k >= 1.
std::string ImageAndFrame(const std::string& path, int frame);

const char* StatusText(RowStatus status);
// The question as the message box shows it.
std::string QuestionText(const RunQuestion& question);
// One line describing the notice: the fixed text where there is one, then
// the file and the cause.
std::string NoticeText(const RunNotice& notice);

// "U+" and the character's code in at least four hexadecimal digits ("U+13000").
std::string CodePointName(char32_t c);

}  // namespace tessaly::messages
