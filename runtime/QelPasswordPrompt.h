// The password asked for at run time.
#pragma once

#include <cstddef>

// Reads one line into buffer (size bytes, always terminated). With a terminal the prompt goes to
// the terminal and the line is read from it without echo; the message log never sees either.
// Without a terminal there is no prompt and the line is read from standard input. False when
// nothing could be read.
bool QelReadPassword(const char* prompt, char* buffer, size_t size);
