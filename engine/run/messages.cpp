/*
 * Turns the run's typed questions, notices and row statuses into the text a host shows.
 * QuestionText and NoticeText pick a wording by kind, then fill its placeholders or join pieces
 * around the path, and WithCause adds the reason in brackets. Placeholders are found by searching
 * the text, so the order of filling matters wherever a path could itself hold one.
 */
#include "engine/run/messages.h"

#include <cstdio>

namespace tessaly::messages {

std::string WithPath(const char* text, const std::string& path) {
  std::string s = text;
  // Only the first "%s" is replaced, so one inside the inserted path stays as it is; a text
  // without "%s" comes back unchanged.
  if (auto at = s.find("%s"); at != std::string::npos) s.replace(at, 2, path);
  return s;
}

std::string ImageAndFrame(const std::string& path, int frame) {
  // Frame 0 and the "no frame" value -1 both give the bare path; frame 2 of a.gif gives "a.gif
  // frame 2".
  return frame > 0 ? path + " frame " + std::to_string(frame) : path;
}

const char* StatusText(RowStatus status) {
  switch (status) {
    case RowStatus::Success:
      return kStatusSuccess;
    case RowStatus::LoadFailed:
      return kStatusLoadFailed;
  }
  return "";
}

std::string QuestionText(const RunQuestion& question) {
  switch (question.kind) {
    case QuestionKind::Overwrite:
      return WithPath(kOverwriteQuestion, question.path);
    case QuestionKind::ReplaceNonPdf: {
      if (question.contentFormat.empty()) return WithPath(kReplaceNonPdf, question.path);
      std::string s = WithPath(kReplacePicture, question.path);
      // Searched from the end because the path is already in: it stands before the template's own
      // "%f", so a "%f" in a file name is passed over.
      if (auto at = s.rfind("%f"); at != std::string::npos)
        s.replace(at, 2, question.contentFormat);
      return s;
    }
    case QuestionKind::OpenOutputSingle:
      return kOpenOutputSingle;
    case QuestionKind::OpenOutputSeparate:
      return kOpenOutputSeparate;
  }
  return "";
}

std::string CodePointName(char32_t c) {
  // "U+", at most eight hexadecimal digits and the NUL take 11 bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

namespace {

std::string WithCause(std::string text, const std::string& cause) {
  if (!cause.empty()) text += " (" + cause + ")";
  return text;
}

}  // namespace

std::string NoticeText(const RunNotice& notice) {
  switch (notice.kind) {
    case NoticeKind::CannotOverwrite:
      return WithCause(WithPath(kCannotOverwrite, notice.path), notice.cause);
    case NoticeKind::SettingsRefused:
      return "The conversion cannot start: " + notice.cause + " (setting " + notice.setting + ")";
    case NoticeKind::FrameFailed:
      return WithCause("Frame " + std::to_string(notice.frame) + " of " + notice.path +
                           " could not be embedded and was skipped",
                       notice.cause);
    case NoticeKind::RunFailed:
      // Causes from the PDF side already name their file.
      if (notice.path.empty() || notice.cause.find(notice.path) != std::string::npos) {
        // An empty path also comes here, which keeps a stray ": " out of the text.
        return "The conversion failed: " + notice.cause;
      }
      return "The conversion failed: " + notice.path + ": " + notice.cause;
    case NoticeKind::OutputRenamed:
      if (notice.renameCause == RenameCause::AppearedMeanwhile) {
        return WithCause(notice.requestedPath +
                             " appeared during the run and was not replaced; wrote " + notice.path +
                             " instead",
                         notice.cause);
      }
      return WithCause(notice.requestedPath + " was written earlier in this run; wrote " +
                           notice.path + " instead",
                       notice.cause);
    case NoticeKind::OutputIsInput:
      // The paths are compared as text: one file reached under two names gets the longer wording
      // that names the image. Rows count from 0 and are told from 1.
      return notice.path +
             (notice.path == notice.input ? " is an image" : " is the image " + notice.input) +
             " to be converted (row " + std::to_string(notice.row + 1) +
             "): it is not replaced; name another output";
    case NoticeKind::NoPageWritten:
      return WithCause("No page was written: " + notice.path + " was not written", notice.cause);
    case NoticeKind::FrameNotJpeg: {
      // The sides first: the path may hold "%u".
      std::string text = kFrameNotJpeg;
      // Each pass fills the first "%u" still left, so the width must come first: 70000 and 500
      // give "70000 x 500".
      for (uint32_t side : {notice.width, notice.height}) {
        if (auto at = text.find("%u"); at != std::string::npos) {
          text.replace(at, 2, std::to_string(side));
        }
      }
      return WithPath(text.c_str(), ImageAndFrame(notice.path, notice.frame));
    }
    case NoticeKind::CharacterMissing:
      return "no installed font has " + CodePointName(notice.character) +
             "; it is left out of the " + notice.stamp;
  }
  return notice.cause;
}

}  // namespace tessaly::messages
