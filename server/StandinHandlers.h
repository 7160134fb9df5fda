// The requests the stand-in answers: one handler per function code, grouped by concern.
#pragma once

#include <cstdint>
#include <string>

#include "StandinFrame.h"
#include "StandinState.h"

namespace standin {

// What a connection knows about its client.
struct Session {
  bool loggedOn = false;
  std::string user;
  uint32_t peerAddress = 0x7F000001;  // IPv4, host order
};

struct Context {
  State& state;
  Session& session;
  const RequestHeader& header;
  const Bytes& data;
  uint32_t now;          // seconds since the epoch
  bool changed = false;  // the handler changed the state (the dump is rewritten)
};

// Fills the reply and returns its return code.
using Handler = uint8_t (*)(Context&, Reply&);

// The handler of a function code, or null for a function the stand-in does not know.
Handler FindHandler(uint8_t function);
// Functions answered before logon.
bool AllowedBeforeLogon(uint8_t function);

// Handlers, by file.
uint8_t HandleRegisterClient(Context&, Reply&);  // 96
uint8_t HandleLogon(Context&, Reply&);           // 33
uint8_t HandleServerId(Context&, Reply&);        // 36
uint8_t HandleInheritAccess(Context&, Reply&);   // 178
uint8_t HandlePing(Context&, Reply&);            // 40
uint8_t HandleResetPassword(Context&, Reply&);   // 73

uint8_t HandleListCustomer(Context&, Reply&);           // 3
uint8_t HandleListMedia(Context&, Reply&);              // 8
uint8_t HandleListVolume(Context&, Reply&);             // 13
uint8_t HandleListRepository(Context&, Reply&);         // 20
uint8_t HandleListCluster(Context&, Reply&);            // 56
uint8_t HandleListContainer(Context&, Reply&);          // 108
uint8_t HandleListContainerContents(Context&, Reply&);  // 95
uint8_t HandleListAttributes(Context&, Reply&);         // 88
uint8_t HandleGetAttributeType(Context&, Reply&);       // 97

uint8_t HandleAddCustomer(Context&, Reply&);       // 1
uint8_t HandleUpdateCustomer(Context&, Reply&);    // 5
uint8_t HandleAddRepository(Context&, Reply&);     // 18
uint8_t HandleUpdateRepository(Context&, Reply&);  // 22
uint8_t HandlePutAttribute(Context&, Reply&);      // 85
uint8_t HandleAddMedia(Context&, Reply&);          // 6
uint8_t HandleUpdateMedia(Context&, Reply&);       // 10

uint8_t HandleGetVolume(Context&, Reply&);          // 12
uint8_t HandleUpdateVolume(Context&, Reply&);       // 15
uint8_t HandleAddVolume(Context&, Reply&);          // 11
uint8_t HandleDeleteVolume(Context&, Reply&);       // 14
uint8_t HandleGetGenericVolume(Context&, Reply&);   // 126
uint8_t HandleGetVolumeExpiry(Context&, Reply&);    // 177
uint8_t HandleGetVolumeAbsolute(Context&, Reply&);  // 38
uint8_t HandleAddNote(Context&, Reply&);            // 86
uint8_t HandleGetContainer(Context&, Reply&);       // 89

uint8_t HandleSplitBarcode(Context&, Reply&);        // 34
uint8_t HandleResolveLocation(Context&, Reply&);     // 35
uint8_t HandleGetZone(Context&, Reply&);             // 24
uint8_t HandleAddCertificate(Context&, Reply&);      // 144
uint8_t HandleListBadSlots(Context&, Reply&);        // 173
uint8_t HandleListZone(Context&, Reply&);            // 25
uint8_t HandleListTracking(Context&, Reply&);        // 58
uint8_t HandleListDRStrategy(Context&, Reply&);      // 116
uint8_t HandleListDRStrategyItem(Context&, Reply&);  // 119
uint8_t HandlePutDRStrategy(Context&, Reply&);       // 113
uint8_t HandleGetDRStrategy(Context&, Reply&);       // 114
uint8_t HandlePutDRStrategyItem(Context&, Reply&);   // 117
uint8_t HandleZoneSlotUsage(Context&, Reply&);       // 181

uint8_t HandleListDataSets(Context&, Reply&);   // 75
uint8_t HandleEraseDataSets(Context&, Reply&);  // 76
uint8_t HandleAddDataSet(Context&, Reply&);     // 77

uint8_t HandleUploadFileSection(Context&, Reply&);  // 99
uint8_t HandleAddFile(Context&, Reply&);            // 100

uint8_t HandleListClient(Context&, Reply&);               // 106
uint8_t HandleListVolumeUsage(Context&, Reply&);          // 112
uint8_t HandleListOutage(Context&, Reply&);               // 127
uint8_t HandleListRepositoryUsage(Context&, Reply&);      // 138
uint8_t HandleListRepositoryMoveStats(Context&, Reply&);  // 141

uint8_t HandlePutCatalog(Context&, Reply&);        // 155
uint8_t HandlePutCatalogExtent(Context&, Reply&);  // 156
uint8_t HandlePutCatalogFile(Context&, Reply&);    // 174

// Shared lookups of the handlers.
// Repositories of a customer and media type, by identifier (a record for all pairs included).
std::map<std::string, const Bytes*> RepositoriesOf(const State& state, const std::string& customer,
                                                   const std::string& media);
// The 32-byte location of a repository slot: the zone's name, zone and slot inside the zone.
// Returns kOK, kUnknownRepository, or kResolveFailed when no zone holds the slot; the location
// then names the repository itself and the slot.
uint8_t ResolveSlot(const State& state, const std::string& customer, const std::string& media,
                    const std::string& repository, uint32_t slot, uint8_t* location);
// The slot value of a zone position (1-based): plain, or level.slot when the zone has levels.
uint32_t SlotInZone(const Zone& zone, uint32_t position);
// Answers the records of a statistics section whose selection key equals key, in fixture order.
uint8_t ListSection(const Context& ctx, Reply& reply, const char* name, const Bytes& key);
// Gives a changed volume body (300 bytes) its update stamp: now, and never previous's stamp.
void StampVolumeBody(Bytes& body, const Bytes& previous);
// Changes the volume whose key starts the request data as another client would: sets the
// flag bits and stamps it anew; false when there is none.
bool TouchVolume(State& state, const Bytes& requestData, const FaultRule& rule);
// Appends one record to a list reply.
void AddRecord(Reply& reply, const uint8_t* record, size_t size);

}  // namespace standin
