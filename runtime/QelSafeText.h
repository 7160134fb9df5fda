// Printable-safe copies shared by QelStrSafe and QelFilter, and outside text for the message log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Number of bytes of text that take part in a copy of at most length bytes (stops at NUL).
size_t QelSafeTextLength(const char* text, size_t length);
// Writes the first n bytes of text with every non-printable byte as two upper-case hex digits,
// then NUL, into out (room for 2n + 1). Returns the length written.
size_t QelSafeTextCopy(const char* text, size_t n, char* out);

// Outside text for a message line: control characters are written as C escapes ("\n", "\t",
// "\x1b"), so a value can never end the line or add one of its own.
std::string QelLogSafe(std::string_view text);
// The same for a whole message text in place (a tab stays, as messages use it): at most
// size - 1 bytes are kept and an escape is never cut. Returns the new length.
size_t QelLogSafeLine(char* text, size_t length, size_t size);
