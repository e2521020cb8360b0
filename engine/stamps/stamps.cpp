/*
 * Turns the stamp settings into sized, positioned and expanded texts for one page. StampsForPage
 * lets PlaceStamps fix size, baseline and alignment from the page height, then runs
 * ExpandStampText over each text it returned. Placement sees the raw text, so whether a stamp
 * exists depends on the setting and not on what its tokens become. Nothing is kept between calls:
 * page number, file name and time come in through RunState and Clock.
 */
#include "engine/stamps/stamps.h"

#include <ctime>

namespace tessaly {
namespace {

constexpr double kEdge = 5;
constexpr double kHeaderFactor = 0.02;
constexpr double kSmallestSize = 10;
constexpr double kMillimetre = 0.03937007874015748;
constexpr double kMiddleRow = 0.5;
constexpr const char* kLineBreak = "#$%#";

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Replaces every occurrence of `from` in `text`, left to right, without
// looking at what was inserted.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    // `from` must not be empty: find would match at `pos` for ever and the loop would not end.
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

LocalTime SystemClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  LocalTime t;
  // On failure the LocalTime defaults stand, 1970-01-01 00:00.
  if (localtime_r(&now, &tm) == nullptr) return t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  return t;
}

void ExpandStampText(std::string& text, const RunState& state, const Clock& clock) {
  // Done before the file name goes in, so a name holding the break mark keeps it unchanged.
  ReplaceAll(text, kLineBreak, "\r\n");

  const LocalTime now = clock.Now();
  // Keywords in the order they are replaced; the file name comes last so
  // that a name holding a keyword is not expanded again.
  const std::pair<std::string, std::string> keywords[] = {
      {"hour", std::to_string(now.hour)},
      {"year", std::to_string(now.year)},
      {"month", TwoDigits(now.month)},
      {"date", TwoDigits(now.day)},
      {"mintute", TwoDigits(now.minute)},
      {"minute", TwoDigits(now.minute)},
      {"page NO", std::to_string(state.pageNumber)},
      {"filename", state.currentFileName},
  };

  std::string result;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find('~', pos);
    if (open == std::string::npos) {
      result.append(text, pos, std::string::npos);
      break;
    }
    result.append(text, pos, open - pos);
    const std::size_t close = text.find('~', open + 1);
    if (close == std::string::npos) {
      result.append(text, open, std::string::npos);  // the lone tilde stays
      break;
    }
    std::string token = text.substr(open + 1, close - open - 1);
    // Keywords are replaced anywhere inside the token: in May 2024 "~year-month~" gives "2024-05".
    // Other text stays but loses its tildes, and "~~" vanishes.
    for (const auto& [keyword, value] : keywords) {
      // Without a current file the word "filename" itself stays in the text.
      if (keyword == "filename" && state.currentFileName.empty()) continue;
      ReplaceAll(token, keyword, value);
    }
    result += token;
    pos = close + 1;
  }
  text = std::move(result);
}
std::vector<StampPlacement> PlaceStamps(double H, const ConversionSettings& s) {
  std::vector<StampPlacement> placed;
  double headerSize = kHeaderFactor * H;
  // H = 842 gives 16.84 and a header baseline of 820.16; pages less than 500 high get the minimum.
  if (headerSize < kSmallestSize) headerSize = kSmallestSize;
  if (!s.footerText.empty()) {
    placed.push_back({StampKind::Footer, s.footerText, headerSize, kEdge, s.footerAlign});
  }
  if (!s.headerText.empty()) {
    placed.push_back(
        {StampKind::Header, s.headerText, headerSize, H - kEdge - headerSize, s.headerAlign});
  }
  if (!s.watermarkText.empty()) {
    double size = s.watermarkSizeMm * s.dpi * kMillimetre;
    if (size < kSmallestSize) size = kSmallestSize;
    // Positions 0 to 8 run row by row from the top left, three to a row. With H = 800 and size 20,
    // position 4 gives y = 400 - 5 - 20 = 375 and align 1.
    const int position = s.watermarkPosition;
    double y = kEdge;
    int align = position - 6;
    if (position < 3) {
      y = H - kEdge - size;
      align = position;
    } else if (position < 6) {
      y = kMiddleRow * H - kEdge - size;
      align = position - 3;
    }
    placed.push_back({StampKind::Watermark, s.watermarkText, size, y, align});
  }
  return placed;
}

std::vector<StampPlacement> StampsForPage(double H, const ConversionSettings& s,
                                          const RunState& state, const Clock& clock) {
  std::vector<StampPlacement> stamps = PlaceStamps(H, s);
  for (StampPlacement& p : stamps) ExpandStampText(p.text, state, clock);
  return stamps;
}

}  // namespace tessaly
