/*
 * Scans the text once, keeps the start and length of the longest ASCII digit run and converts that
 * run alone.
 */
#include "mount_port_names.h"

int ParseLongestDigitRun(const QString &text, bool *fits) {
  if (fits) *fits = true;
  int best_start = -1;
  int best_length = 0;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    if (!text.at(i).isDigit() || text.at(i).unicode() > 127) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() <= 127) ++i;
    // Strictly greater, so the first of equal runs stays: "22" in "A1B22C33" is not displaced by
    // "33".
    if (i - start > best_length) {
      best_length = i - start;
      best_start = start;
    }
  }
  if (best_start < 0) return 0;
  bool ok = false;
  const int value = text.mid(best_start, best_length).toInt(&ok);
  if (!ok && fits) *fits = false;
  return ok ? value : 0;
}
