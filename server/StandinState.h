// The stand-in's data: everything a fixture holds, kept in memory as the wire records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "StandinBytes.h"
#include "StandinStatistics.h"
#include "StandinVolumeIndex.h"

namespace standin {

// Record keys: identifiers at their padded widths, numbers big-endian, so that the maps keep
// the order the lists are sent in (byte order, as identifiers compare at their widths).
std::string CustomerKey(std::string_view customer);
std::string MediaKey(std::string_view customer, std::string_view media);
std::string VolumeKey(std::string_view customer, std::string_view media, std::string_view volume);
std::string NumberKey(uint32_t number);

struct User {
  std::string id;
  std::string password;              // clear password from the fixture, or empty
  std::array<uint8_t, 16> digest{};  // MD5 of the password; what logon compares
  bool inherit = false;              // lets other users inherit its access
  bool admin = false;                // may reset other users' passwords
  uint32_t lastLogon = 0;
  uint32_t lastAddress = 0x7F000001;  // IPv4, host order
  bool operator==(const User&) const = default;
};

struct Zone {
  Bytes record;                      // 104 bytes
  uint32_t repositorySlotFirst = 0;  // repository slots this zone holds (0: none)
  uint32_t repositorySlotLast = 0;
  uint32_t slotsPerLevel = 0;  // >0: slots inside the zone are level.slot values
  bool operator==(const Zone&) const = default;
};

struct Registration {
  std::string machine;  // 8 bytes as 16 hexadecimal digits
  std::string build;
  std::string user;  // empty: registered before logon
  uint32_t time = 0;
  bool operator==(const Registration&) const = default;
};

struct Note {
  std::string customer, media, volume, text;
  uint32_t time = 0;
  bool operator==(const Note&) const = default;
};

// A file registered with Add-File after its sections were uploaded.
struct StoredFile {
  uint32_t id = 0;
  std::string customer, description, name;
  uint32_t type = 0, expiry = 0, crc = 0, sentCrc = 0, sections = 0;
  uint64_t size = 0, compressedSize = 0;
  bool operator==(const StoredFile&) const = default;
};

// Sections received for a file not registered yet (not written to the dump).
struct PendingUpload {
  std::string customer;
  Bytes data;
  uint32_t sections = 0;
  bool operator==(const PendingUpload&) const = default;
};

struct Certificate {
  uint32_t number = 0;
  std::string customer, media, repository, description;
  uint32_t items = 0, surplus = 0, deficit = 0, signature1 = 0, signature2 = 0;
  uint32_t time = 0;
  bool operator==(const Certificate&) const = default;
};

// kTouch: the request is answered as it is, then the volume it names is changed as another
// client's update in between would: its flags get the rule's flag bits, its target repository
// the rule's target (when given), and a new stamp.
enum class FaultAction {
  kCode,
  kShortReply,
  kBadLength,
  kCutReply,
  kClose,
  kTruncate,
  kTouch,
  kDelay
};

struct FaultRule {
  uint8_t function = 0;  // 0: every function
  FaultAction action = FaultAction::kCode;
  uint8_t code = 0;           // kCode: the return code
  bool perform = false;       // kCode: carry the request out, then answer with the code
  uint32_t after = 0;         // calls of the function that pass before the rule applies
  uint32_t times = 0;         // how often it applies (0: always)
  std::string volume;         // only requests that name this volume identifier
  uint32_t bytes = 0;         // kCutReply: bytes of the reply written before the close;
                              // kTruncate: data bytes a successful reply keeps
  uint32_t flags = 0;         // kTouch: volume flag bits set
  uint32_t milliseconds = 0;  // kDelay: how long the reply of the request (carried out at once)
                              // is held back
  std::string target = "";    // kTouch: the new target repository (empty: unchanged)
  bool operator==(const FaultRule&) const = default;
};

struct ServerSettings {
  std::string name = "Vellamorn Stand-in";
  int level = 3;
  std::string defaultCustomer, defaultMedia;
  uint32_t nextIdentifier = 1;
  uint32_t closeAfterRequests = 0;  // 0: never
  bool operator==(const ServerSettings&) const = default;
};

struct State {
  ServerSettings server;
  std::map<std::string, User> users;          // by user id
  std::map<std::string, Bytes> customers;     // CustomerKey -> 336 bytes
  std::map<std::string, Bytes> media;         // MediaKey -> 600 bytes
  std::map<std::string, Bytes> repositories;  // MediaKey + id(4) -> 3164; empty parts: all
  std::map<std::string, Bytes> volumes;       // VolumeKey -> 300-byte body
  VolumeIndex volumeIndex;                    // of volumes; see StandinVolumeIndex.h
  std::map<std::string, Bytes> clusters;      // CustomerKey + NumberKey -> 160 bytes
  std::map<uint32_t, Zone> zones;
  std::map<std::string, std::string> attributeTypes;  // CustomerKey + NumberKey(type) -> name
  std::map<std::string, Bytes> attributes;  // MediaKey + NumberKey(type) + volume(10) -> 308
  std::vector<Registration> registrations;
  std::vector<Note> notes;
  std::vector<Certificate> certificates;
  std::map<std::string, std::vector<uint32_t>> badSlots;     // MediaKey + id(4) -> blocked slots
  std::map<std::string, std::vector<std::string>> dataSets;  // VolumeKey -> names, as added
  std::vector<StoredFile> files;
  std::map<uint32_t, PendingUpload> uploads;  // by file identifier
  std::vector<FaultRule> faults;
  Statistics statistics;
  bool operator==(const State&) const = default;
};

std::array<uint8_t, 16> Md5(std::string_view text);

}  // namespace standin
