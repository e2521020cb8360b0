// Text recognition of decoded frames (Tesseract, wrapped here and nowhere
// else). One recogniser a thread: each keeps its own engine, loaded once
// with the run's languages.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/ocr/recognised_text.h"
#include "imaging/frame.h"

namespace tessaly {

// The languages of "eng", "chi_sim+eng", ...: Tesseract's names joined by
// '+'. Empty when the text is not such a list (empty, an empty name, a
// character other than a letter, digit, '_' or '-').
std::vector<std::string> SplitLanguages(const std::string& languages);

// The Debian package holding a language's data: "chi_sim" gives
// "tesseract-ocr-chi-sim".
std::string LanguagePackage(const std::string& language);

// The folder the language data is read from: $TESSDATA_PREFIX when set,
// else the one Debian's packages install to.
std::string LanguageDataFolder();

// Why recognition with `languages` cannot run, in plain words; empty when
// it can: "not a list of languages ...", or the first language whose data
// is missing, with the package that provides it.
std::string LanguageProblem(const std::string& languages);

// The languages whose data is in LanguageDataFolder(), as LanguageProblem
// finds them (a regular file NAME.traineddata), sorted by name. The
// orientation and script detection data ("osd") is not a language.
std::vector<std::string> InstalledLanguages();

class TextRecogniser {
 public:
  // Loads the languages (LanguageProblem must be empty). Throws
  // std::runtime_error when the engine cannot start.
  explicit TextRecogniser(const std::string& languages);
  ~TextRecogniser();
  TextRecogniser(const TextRecogniser&) = delete;
  TextRecogniser& operator=(const TextRecogniser&) = delete;

  const std::string& languages() const { return languages_; }

  // The words of the frame (grey or colour; recognised in grey at its own
  // pixels). `dpi`: the resolution it states (0: none, 300 assumed).
  // `cancel`, when set, stops the recognition soon after it turns true
  // (the words found by then are dropped).
  RecognisedText Recognise(const imaging::Frame& frame, double dpi,
                           const std::atomic<bool>* cancel = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string languages_;
};

// The calling thread's recogniser for `languages` (made on first use, kept
// until the thread ends).
TextRecogniser& ThreadRecogniser(const std::string& languages);

}  // namespace tessaly
