/*
 * Compares two names in one pass with a cursor in each, taking digit runs as whole numbers and
 * other characters one by one.
 */
#include "base/natural_order.h"

namespace tessaly {

bool NaturalLess(std::string_view a, std::string_view b) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  size_t i = 0, j = 0;
  int zeroTie = 0;  // fewer leading zeros first, when all else is equal
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t za = i, zb = j;
      while (za < a.size() && a[za] == '0') ++za;
      while (zb < b.size() && b[zb] == '0') ++zb;
      size_t ea = za, eb = zb;
      while (ea < a.size() && isDigit(a[ea])) ++ea;
      while (eb < b.size() && isDigit(b[eb])) ++eb;
      size_t la = ea - za, lb = eb - zb;
      // With leading zeros skipped, the longer run is the larger number, so "10" follows "2"
      // without a conversion that could overflow.
      if (la != lb) return la < lb;
      int c = a.compare(za, la, b, zb, lb);
      if (c != 0) return c < 0;
      // Only the first difference in zeros is kept: "a1" sorts before "a01", but "a01b" still
      // precedes "a1c".
      if (zeroTie == 0 && (za - i) != (zb - j)) zeroTie = (za - i) < (zb - j) ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    char ca = lower(a[i]), cb = lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  if (zeroTie != 0) return zeroTie < 0;
  return a < b;
}

}  // namespace tessaly
