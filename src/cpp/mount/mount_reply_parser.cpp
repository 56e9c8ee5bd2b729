/*
 * Cuts the text between the echoed command and the first CR LF out of a reply and converts it to
 * an int. ParseMountReply finds the slice and ParseMountInteger judges it, writing the output only
 * as its last step.
 */
#include "mount_reply_parser.h"

#include <climits>
#include <cstdint>

namespace {
// The blanks that the C library's atoi skips before a number.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

bool ParseMountInteger(const std::string &text, int &value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate as a negative number so that INT_MIN fits.
  int64_t acc = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    acc = acc * 10 - (c - '0');
    // Checking at each digit keeps acc close to the int range, so the 64-bit product cannot
    // overflow however long the text is.
    if (acc < static_cast<int64_t>(INT_MIN)) return false;
  }
  if (!negative) {
    // "2147483648" passes the check above as -2147483648 but has no positive int, so it is refused
    // here.
    if (-acc > static_cast<int64_t>(INT_MAX)) return false;
    acc = -acc;
  }
  value = static_cast<int>(acc);
  return true;
}

bool ParseMountReply(const std::string &reply, const std::string &command, int &value) {
  if (command.empty()) return false;
  const std::size_t eol = reply.find("\r\n");
  if (eol == std::string::npos) return false;
  const std::size_t echo = reply.find(command);
  if (echo == std::string::npos || echo + command.size() > eol) return false;
  const std::size_t begin = echo + command.size();
  return ParseMountInteger(reply.substr(begin, eol - begin), value);
}
