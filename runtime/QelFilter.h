// The wildcard matcher used by every filter option, configuration rule and pattern key.
#pragma once

#include <cstddef>

// Matches text against a shell wildcard pattern with the extended forms (fnmatch with
// FNM_EXTMATCH), case-sensitively, over printable-safe copies (QelStrSafe) of at most
// patternLength and textLength bytes. Both lengths 0 is a match.
bool QelFilter(const char* pattern, const char* text, size_t patternLength, size_t textLength);
