// Printable-safe copies shared by QelStrSafe and QelFilter.
#pragma once

#include <cstddef>

// Number of bytes of text that take part in a copy of at most length bytes (stops at NUL).
size_t QelSafeTextLength(const char* text, size_t length);
// Writes the first n bytes of text with every non-printable byte as two upper-case hex digits,
// then NUL, into out (room for 2n + 1). Returns the length written.
size_t QelSafeTextCopy(const char* text, size_t n, char* out);
