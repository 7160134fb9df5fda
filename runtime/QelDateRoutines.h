// Packed dates and time texts.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// A date in 32 bits: bit 31 set for a made date, bit 30 set unless the date means
// "permanent", day in bits 29-24, month in 19-16, full year in 15-0. With bit 31 clear
// the word is a time in seconds (0 = no date). Stored words are little-endian; the
// routines below take host-order values (convert stored words with letoh32 first).
using QelPackedDate = uint32_t;

inline constexpr QelPackedDate QEL_DATE_MADE = 0x80000000u;
inline constexpr QelPackedDate QEL_DATE_NOT_PERMANENT = 0x40000000u;

// Writes the made date; false (out unchanged) when year, month or day do not fit
// their bit fields (year 0-65535, month 0-15, day 0-63).
bool QelDateMake(QelPackedDate* out, int year, int month, int day);
// The made date of a calendar day after the C library's normalisation (month 1-based;
// day 0 is the last day of the month before, month 13 the January after). Worked out at
// local noon with the zone's own summer-time flag, so that summer-time changes and
// negative summer time never move the day. false when it cannot be packed.
bool QelDateFromCalendar(QelPackedDate* out, int year, int month, int day);
void QelDateUnMake(QelPackedDate date, int* year, int* month, int* day);
int QelDate_IsValid(QelPackedDate date);

// The moment a date stands for: its day at 01:00:01 standard time. A word with
// bit 31 clear is a time; its local day at 01:00:01. 0 for 0 or when not convertible.
time_t QelDate(QelPackedDate date);
// The made date of the local day of time (0 = now); 0 when not convertible.
int QelTime2Date(QelPackedDate* out, time_t time);
// The calendar date a day number (days since 1970-01-01) names, the same in every zone.
QelPackedDate QelDayNumberDate(uint32_t day);
// The day number (days since 1970-01-01) of a made date's calendar day, the same in every zone;
// fields out of their ranges are normalised as the C library does.
int64_t QelDateDayNumber(QelPackedDate date);
// The last second (23:59:59 local time) of a made date's day; 0 when not convertible.
time_t QelDateLastSecond(QelPackedDate date);
// The local day of time (0 = now) at 01:00:01 standard time.
time_t QelTimeBOD(time_t time);
// Local calendar days from the day of a to the day of b (0 = now for either).
int QelTimeDayDiff(time_t a, time_t b);

int QelTimeTOD(struct timeval* tv);
// -1, 0 or 1: by seconds, then by microseconds.
int QelTimeCompare(const struct timeval* a, const struct timeval* b);

// Format none = "%A, %B %d, %Y - %H:%M:%S"; time 0 gives "Not-Set".
char* QelTimeAsStringR(time_t time, char* buffer, size_t size, const char* format = nullptr);
char* QelTimeAsStringR64(int64_t time, char* buffer, size_t size, const char* format = nullptr);
std::string QelTimeAsString(time_t time, const char* format = nullptr);
std::string QelTimeAsString64(int64_t time, const char* format = nullptr);

// Format none = "%A, %B %d, %Y".
char* QelDateAsStringR(QelPackedDate date, char* buffer, size_t size, const char* format = nullptr);
std::string QelDateAsString(QelPackedDate date, const char* format = nullptr);

char* QelSecondsAsStringR(uint32_t seconds, char* buffer, size_t size);
std::string QelSecondsAsString(uint32_t seconds);

// Calendar days covering count counted days after the local day of time, when the
// weekdays in mask (bit 0 Sunday ... bit 6 Saturday) do not count.
int QelTimeWeekdays2Days(time_t time, int count, unsigned mask);

// True when the Gregorian calendar has that day (month 1-12): 31 April and 29 February 2023
// do not exist, where mktime would carry them into the next month.
bool QelDateDayExists(int year, int month, int day);
