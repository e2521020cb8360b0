// The words text recognition found on a picture, as plain data: what the
// PDF writer lays over the page. Boxes are in the picture's pixels (the
// frame that was recognised, upright), left/top inclusive, right/bottom
// exclusive, y growing downwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// A word's box spans it across and its line down (the line's top to its
// bottom), so that the words of a line share one size and baseline.
struct RecognisedWord {
  std::string text;  // UTF-8
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct RecognisedText {
  // The size of the picture the boxes refer to (0 x 0: nothing recognised).
  uint32_t width = 0;
  uint32_t height = 0;
  // In reading order: blocks, lines, words.
  std::vector<RecognisedWord> words;
};

}  // namespace tessaly
