/*
 * Finds the handler for a request's one-byte function code in a table built at compile time. Codes
 * without a handler give nullptr, which the caller has to test before calling. AddRecord is how
 * list handlers append their fixed-size records to a reply.
 */
#include <array>

#include "StandinHandlers.h"

namespace standin {
namespace {

struct Entry {
  uint8_t function;
  Handler handler;
};

// The order of the rows does not matter, since BuildTable places each by its code. If a code stood
// here twice, the later row would win without a message.
constexpr Entry kEntries[] = {
    {1, HandleAddCustomer},
    {3, HandleListCustomer},
    {5, HandleUpdateCustomer},
    {8, HandleListMedia},
    {6, HandleAddMedia},
    {10, HandleUpdateMedia},
    {11, HandleAddVolume},
    {12, HandleGetVolume},
    {13, HandleListVolume},
    {14, HandleDeleteVolume},
    {15, HandleUpdateVolume},
    {18, HandleAddRepository},
    {20, HandleListRepository},
    {22, HandleUpdateRepository},
    {24, HandleGetZone},
    {25, HandleListZone},
    {33, HandleLogon},
    {34, HandleSplitBarcode},
    {35, HandleResolveLocation},
    {36, HandleServerId},
    {38, HandleGetVolumeAbsolute},
    {40, HandlePing},
    {56, HandleListCluster},
    {73, HandleResetPassword},
    {75, HandleListDataSets},
    {76, HandleEraseDataSets},
    {77, HandleAddDataSet},
    {85, HandlePutAttribute},
    {86, HandleAddNote},
    {88, HandleListAttributes},
    {89, HandleGetContainer},
    {95, HandleListContainerContents},
    {96, HandleRegisterClient},
    {97, HandleGetAttributeType},
    {99, HandleUploadFileSection},
    {100, HandleAddFile},
    {108, HandleListContainer},
    {126, HandleGetGenericVolume},
    {144, HandleAddCertificate},
    {177, HandleGetVolumeExpiry},
    {173, HandleListBadSlots},
    {178, HandleInheritAccess},
    {181, HandleZoneSlotUsage},
    {106, HandleListClient},
    {112, HandleListVolumeUsage},
    {127, HandleListOutage},
    {138, HandleListRepositoryUsage},
    {141, HandleListRepositoryMoveStats},
    {58, HandleListTracking},
    {116, HandleListDRStrategy},
    {119, HandleListDRStrategyItem},
    {113, HandlePutDRStrategy},
    {114, HandleGetDRStrategy},
    {117, HandlePutDRStrategyItem},
    {155, HandlePutCatalog},
    {156, HandlePutCatalogExtent},
    {174, HandlePutCatalogFile},
};

// The braces set every slot to nullptr before the rows are filled in. With 256 slots each uint8_t
// value is a valid index, so FindHandler needs no range check.
constexpr std::array<Handler, 256> BuildTable() {
  std::array<Handler, 256> table{};
  for (const Entry& e : kEntries) table[e.function] = e.handler;
  return table;
}

constexpr std::array<Handler, 256> kTable = BuildTable();

}  // namespace

Handler FindHandler(uint8_t function) { return kTable[function]; }

// By the table above these are HandleRegisterClient, HandlePing and HandleLogon.
bool AllowedBeforeLogon(uint8_t function) {
  return function == 96 || function == 40 || function == 33;
}

// recordLength takes the size of the latest record, so the records of one reply must have equal
// sizes: three of 336 bytes give 1,008 bytes of data and count 3. A reply without records keeps
// the recordLength its handler set. available is left to the handler.
void AddRecord(Reply& reply, const uint8_t* record, size_t size) {
  reply.data.insert(reply.data.end(), record, record + size);
  reply.recordLength = static_cast<uint32_t>(size);
  ++reply.count;
}

}  // namespace standin
