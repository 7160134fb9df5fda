// Volume keys as text, key order, and the flag word: parse, test, change and format.
// The requests on one volume are declared in KRVO10VolumeRequests.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KRVO10VolumeRecord.h"

// Key text "%.*s.%.*s.%.*s" (widths 4, 4, 10), or the volume identifier alone when
// KRVOUNQUALIFIEDVOLUME is present or customer and media are both empty. Cut to 31 characters.
std::string KRVO10VolumeHelper_FormatAsString(std::string_view customer, std::string_view media,
                                              std::string_view volume);
std::string KRVO10VolumeHelper_FormatKeyAsString(const KRVO10VolumeKey& key);

// Customer (4), media (4), volume (10); each compared as unsigned bytes up to its first NUL.
int KRVO10VolumeHelper_KeySort(const KRVO10VolumeKey& a, const KRVO10VolumeKey& b);

// Letters of the flag word by bit number, and the order in which flag texts are written.
extern const char KRVO10VolumeFlagLetters[33];
extern const char KRVO10VolumeFlagTextOrder[33];

// The bit of a flag letter, 0 when the character is no flag letter.
uint32_t KRVO10VolumeHelper_FlagBit(char letter);

// Flag text: letters that must be set, each optionally preceded by "!" for must be clear.
// Returns the length of the text.
size_t KRVO10VolumeHelper_ParseFlags(std::string_view text, uint32_t& mustSet, uint32_t& mustClear);
bool KRVO10VolumeHelper_VerifyFlags(uint32_t flagWord, uint32_t mustSet, uint32_t mustClear);
bool KRVO10VolumeHelper_CheckFlags(uint32_t flagWord, uint32_t bits);
uint32_t KRVO10VolumeHelper_SetFlags(KRVO10VolumeBody& body, uint32_t bits);
uint32_t KRVO10VolumeHelper_UnSetFlags(KRVO10VolumeBody& body, uint32_t bits);
std::string KRVO10VolumeHelper_FormatFlagsAsString(uint32_t flagWord);

// "X-" and eight hexadecimal digits at the start of the text.
bool KRVO10VolumeHelper_IsHashedBarcode(std::string_view text);
// Media generation from the 7th and 8th characters of an 8-character barcode; 0 when unknown.
unsigned KRVO10VolumeHelper_GetGeneration(std::string_view text);
