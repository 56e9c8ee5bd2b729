#pragma once
// Reply parsing of the mount controller's serial protocol: a reply line is the
// echoed command text directly followed by a decimal integer and CR LF.
// Pure functions: no I/O, no locks; any thread.
#include <string>

// Parses `reply` (one line as read from the port, ending at or after its first
// CR LF) against the command text it answers. Succeeds only when the command
// text occurs before the first CR LF and is followed by a number as atoi
// reads one (blanks, an optional '+' or '-', digits), that the digits run up
// to that CR LF, and that the number fits an int: a reply without digits, with
// anything after them or too large is refused rather than read as 0 or as a
// wrapped value. On success writes the number to `value`; on failure leaves
// `value` untouched.
bool ParseMountReply(const std::string &reply, const std::string &command, int &value);

// Parses a whole decimal integer "[blanks][+|-]digits" (nothing after the
// digits) with overflow checks. Leaves `value` untouched on failure.
bool ParseMountInteger(const std::string &text, int &value);
