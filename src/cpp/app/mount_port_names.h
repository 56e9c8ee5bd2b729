#pragma once
// Port numbers of serial port names. Pure.
#include <QString>

// The value of the longest run of decimal digits in `text`; of several runs
// of that length the first counts; 0 when there is no digit ("COM12" gives
// 12, "A1B22C33" 22, "/dev/pts/3" 3). A run too long for an int gives 0
// and sets `*fits` false (true otherwise), so the caller can tell it from a
// real port 0.
int ParseLongestDigitRun(const QString &text, bool *fits = nullptr);
