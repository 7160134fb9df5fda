// Carrying one named import field into the volume record: flags, numbers, texts, times and
// dates; the program's own date format; cleaning of volume identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct KRVO10VolumeBody;
struct QelImport;
struct SyncControl;

// Each does nothing when the field is not defined or holds the bypass marker.
void SyncFlag(QelImport& import, const char* field, const char* caption, uint32_t mask,
              KRVO10VolumeBody& body);
void SyncInteger8(QelImport& import, const char* field, const char* caption, uint8_t& value);
void SyncInteger16(QelImport& import, const char* field, const char* caption, uint16_t& value);
void SyncInteger32(QelImport& import, const char* field, const char* caption, uint32_t& value);
// Clears width characters of destination and copies at most width characters of the value.
void SyncString(QelImport& import, const char* field, const char* caption, char* destination,
                size_t width);

// 1 when the field set the value, 0 when nothing was done, -1 after recording an error.
int SyncTime(QelImport& import, const char* field, const char* caption, const char* function,
             uint32_t& destination, const char* format, unsigned noFormatError,
             unsigned badValueError, SyncControl& control);
int SyncDate(QelImport& import, const char* field, const char* caption, const char* function,
             uint32_t& destination, const char* format, unsigned noFormatError,
             unsigned badValueError, SyncControl& control);

// "FYYMMDD" or a strptime format; true when the text parses.
[[nodiscard]] bool local_strptime(const char* text, const char* format, struct tm* broken);
// Keeps letters, digits and (after the first position) "-", closed up to the left.
void CleanUp(char* text, size_t width);
