// Time zones and message capture for the date and variable tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "QelBatch.h"
#include "QelDateRoutines.h"

namespace datetest {

// East and west of UTC, with and without summer time, negative summer time (Dublin), a
// half-hour change (Lord Howe) and zones that moved their standard time (Nuuk 2023, Asuncion
// 2024).
inline const char* const kZones[] = {
    "UTC",        "Europe/London", "Europe/Dublin",   "America/New_York", "Australia/Lord_Howe",
    "Asia/Tokyo", "America/Nuuk",  "America/Asuncion"};

// Sets TZ for the scope and restores the previous value.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A local wall-clock moment in the current zone (summer time as the zone has it).
inline time_t Local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

inline QelPackedDate Packed(int year, int month, int day) {
  QelPackedDate date = 0;
  QelDateMake(&date, year, month, day);
  return date;
}

// "YYYY-MM-DD" of a packed date, read from its bit fields.
inline std::string Ymd(QelPackedDate date) {
  int year, month, day;
  QelDateUnMake(date, &year, &month, &day);
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// A batch control record whose messages go to a temporary file.
class LogCapture {
 public:
  LogCapture() : stream_(tmpfile(), &fclose) {
    ctl.messageStream = stream_.get();
    snprintf(ctl.messagePrefix, sizeof ctl.messagePrefix, "QVM");
  }
  std::string Text() {
    fflush(stream_.get());
    rewind(stream_.get());
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream_.get())) > 0) text.append(buffer, n);
    return text;
  }
  QelBatchControl ctl;

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> stream_;
};

}  // namespace datetest
