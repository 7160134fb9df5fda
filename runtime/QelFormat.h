// printf-style formatting into a std::string: the one formatting helper of the suite.
#pragma once

#include <cstdarg>
#include <string>

std::string QelFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string QelVFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
