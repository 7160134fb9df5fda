// Volume keys as text, key order, the flag word (parse, test, change, format) and the
// requests on one volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "KRVO10ServerRecords.h"
#include "KRVO10VolumeRecord.h"

struct KRVO10API;
struct KRVO10BarcodeHelper;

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

// Requests on one volume. Each returns the reply's return code; a reply with fewer data bytes
// than the fields read from it fails with kKRVO10InvalidReplyLength (18). Messages go to the
// session's batch control record, when it has one.

// Get-Volume: copies the body on success; otherwise leaves it and logs
// "Read of Volume failed (%s): %s".
[[nodiscard]] int KRVO10VolumeHelper_GetVolume(KRVO10API* api, std::string_view customer,
                                               std::string_view media, std::string_view volume,
                                               KRVO10VolumeBody* body);
// Get-VolumeExpiry: the packed expiry date, 0 on failure. No message.
[[nodiscard]] int KRVO10VolumeHelper_GetVolumeExpiry(KRVO10API* api, std::string_view customer,
                                                     std::string_view media,
                                                     std::string_view volume, uint32_t* expiry);
[[nodiscard]] int KRVO10VolumeHelper_DeleteVolume(KRVO10API* api, std::string_view customer,
                                                  std::string_view media, std::string_view volume);
// Get-GenericVolume: the full key of a volume known by customer and volume identifier.
// The key is left as it was on failure. No message.
[[nodiscard]] int KRVO10VolumeHelper_GetGenericVolume(KRVO10API* api, std::string_view customer,
                                                      std::string_view volume,
                                                      KRVO10VolumeKey* key);
// Update-Volume; logs "Volume (%s) updated OK" or "Volume (%s) update failed: %s". Sent once:
// the server refuses (16) a record whose time stamp is no longer the stored one.
[[nodiscard]] int KRVO10VolumeHelper_UpdateVolume(KRVO10API* api, const KRVO10VolumeUpdate& update);
// Its two halves: the request alone, and the message of its return code (returned).
[[nodiscard]] int KRVO10VolumeHelper_SendUpdate(KRVO10API* api, const KRVO10VolumeUpdate& update);
int KRVO10VolumeHelper_LogUpdate(KRVO10API* api, const KRVO10VolumeKey& key, int rc);

// Updates that outlast another client's update of the same volume. When the server refuses
// one because the volume changed since it was read (16), the volume is read again and the
// change made again, for kKRVO10UpdateAttempts sends in all; then the refusal is returned.
constexpr int kKRVO10UpdateAttempts = 4;
// Makes a change on the volume as read now; non-zero sends it, 0 declines, and
// kKRVO10ChangeVoided says that the volume as read no longer meets the selection it was chosen
// by (another client changed it since): it is not updated, and that is logged and returned as
// a refusal for a more recent update.
using KRVO10VolumeChange = std::function<int(KRVO10VolumeUpdate& update)>;
constexpr int kKRVO10ChangeVoided = -1;
// True when now holds the move that seen held: the same current and target repository and the
// same moving flag. A change chosen for a move is voided by another client's move in between.
bool KRVO10VolumeHelper_SameMove(const KRVO10VolumeBody& seen, const KRVO10VolumeBody& now);
// Reads the volume of update.key into update.body, changes and sends it. Returns the return
// code of the last request (0 also when change declined; *declined then says so).
[[nodiscard]] int KRVO10VolumeHelper_EditVolume(KRVO10API* api, KRVO10VolumeUpdate& update,
                                                const KRVO10VolumeChange& change,
                                                bool* declined = nullptr);
// EditVolume for a run: a volume that was not changed (not read, refused, voided) is counted
// as a refused update of the run's batch record, so that the run ends with 1.
[[nodiscard]] int KRVO10VolumeHelper_EditCounted(KRVO10API* api, KRVO10VolumeUpdate& update,
                                                 const KRVO10VolumeChange& change,
                                                 bool* declined = nullptr);
// Sends update, made from original (the volume as read before, perhaps long before): after a
// refusal the fields that update changed against original are carried over to the volume as
// read again (flag bits one by one).
[[nodiscard]] int KRVO10VolumeHelper_UpdateFromCopy(KRVO10API* api, KRVO10VolumeUpdate& update,
                                                    const KRVO10VolumeBody& original);
// The carrying over: fields of edited that differ from original replace those of current; the
// time stamp stays current's.
void KRVO10VolumeHelper_CarryChange(const KRVO10VolumeBody& original,
                                    const KRVO10VolumeBody& edited, KRVO10VolumeBody& current);
// Add-Volume, then Get-Volume into body. initialRepository (4 characters) or none.
[[nodiscard]] int KRVO10VolumeHelper_AddVolume(KRVO10API* api, std::string_view customer,
                                               std::string_view media, std::string_view volume,
                                               const char* initialRepository,
                                               KRVO10VolumeBody* body);
// Get-Volume-Absolute for the key. With return code 0 and at least `needed` data bytes (at most
// the record's 120) the first `needed` bytes fill the record; otherwise it stays zero and a code
// 0 reply is kKRVO10InvalidReplyLength. Callers name the part they read, so a reply that carries
// it is used. Returns the return code.
[[nodiscard]] int KRVO10VolumeHelper_GetVolumeAbsolute(KRVO10API* api, const KRVO10VolumeKey& key,
                                                       size_t needed,
                                                       KRVO10VolumeAbsolute* absolute);
// Get-Volume-Absolute: the target location; its display text into text (size bytes), also
// after a failure (then empty). text may be null.
int KRVO10VolumeHelper_GetAbsoluteLocation(KRVO10API* api, std::string_view customer,
                                           std::string_view media, std::string_view volume,
                                           KRVO10AbsoluteLocation* location, char* text,
                                           size_t size);
// The container number of a container barcode ("" or "NONE": 0). 1 with the number, or 0 with
// an error text (at most 63 characters; errorText may be null).
[[nodiscard]] int KRVO10VolumeHelper_GetContainerID(KRVO10BarcodeHelper* helper,
                                                    const char* barcode, uint32_t* containerNumber,
                                                    std::string* errorText);
// Confirms the volumes of a container that are moving externally to repository; returns the
// number confirmed.
uint32_t KRVO10VolumeHelper_ConfirmContainerContents(KRVO10API* api, uint32_t containerNumber,
                                                     std::string_view repository);
