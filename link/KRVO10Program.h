// The program identifiers clients send at logon: one table of number and text. The stand-in
// server keeps its own numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// X(identifier, id, text) for every identifier with a text.
#define KRVO10_PROGRAM_TABLE(X)                         \
  X(Base, 0, "Base API, caller unknown")                \
  X(ClientSoftware1, 1, "Client Software 1")            \
  X(Sync, 2, "KRVO10Sync")                              \
  X(ClientSoftware3, 3, "Client Software 3")            \
  X(Confirm, 4, "KRVO10Confirm")                        \
  X(SlotAllocation, 5, "KRVO10SlotAllocation")          \
  X(ExpireByDate, 6, "KRVO10ExpireByDate")              \
  X(MovePending, 8, "KRVO10MovePending")                \
  X(MoveList, 9, "KRVO10MoveList")                      \
  X(Internal, 10, "Internal")                           \
  X(ClientSoftware11, 11, "Client Software 11")         \
  X(MoveLocation, 12, "KRVO10MoveLocation")             \
  X(ClientSoftware13, 13, "Client Software 13")         \
  X(Inventory, 17, "KRVO10InventoryList")               \
  X(ClientSoftware18, 18, "Client Software 18")         \
  X(ClientSoftware23, 23, "Client Software 23")         \
  X(ClientSoftware24, 24, "Client Software 24")         \
  X(ClientSoftware25, 25, "Client Software 25")         \
  X(ClientSoftware26, 26, "Client Software 26")         \
  X(ListClients, 27, "KRVO10ListClients")               \
  X(UploadFile, 28, "KRVO10UploadFile")                 \
  X(DSN, 29, "KRVO10DSN")                               \
  X(ClientSoftware30, 30, "Client Software 30")         \
  X(ClientSoftware31, 31, "Client Software 31")         \
  X(ClientSoftware32, 32, "Client Software 32")         \
  X(ClientSoftware33, 33, "Client Software 33")         \
  X(ListUsage, 34, "KRVO10ListUsage")                   \
  X(DRStrategy, 35, "KRVO10DRStrategy")                 \
  X(ClientSoftware36, 36, "Client Software 36")         \
  X(ListHistory, 37, "KRVO10ListHistory")               \
  X(ClientSoftware38, 38, "Client Software 38")         \
  X(ListDRStrategies, 39, "KRVO10ListDRStrategies")     \
  X(IRM, 40, "KRVO10IRM")                               \
  X(ListOutages, 41, "KRVO10ListOutages")               \
  X(ClientSoftware42, 42, "Client Software 42")         \
  X(ClientSoftware43, 43, "Client Software 43")         \
  X(LibraryHealth, 44, "KRVO10LibraryHealth")           \
  X(ZoneList, 45, "KRVO10ZoneList")                     \
  X(VolumeDelete, 46, "KRVO10VolumeDelete")             \
  X(MoveDateList, 47, "KRVO10ListMoveDate")             \
  X(ListStorageHistory, 48, "KRVO10ListStorageHistory") \
  X(Reconcile, 49, "KRVO10Reconcile")                   \
  X(ClientSoftware50, 50, "Client Software 50")         \
  X(AssignContainer, 51, "KRVO10AssignContainer")       \
  X(ListRepositories, 52, "KRVO10ListRepositories")     \
  X(ListMoveHistory, 53, "KRVO10ListMoveHistory")       \
  X(ClientSoftware54, 54, "Client Software 54")         \
  X(MoveScratch, 55, "KRVO10MoveScratch")               \
  X(ClientSoftware56, 56, "Client Software 56")         \
  X(ClientSoftware57, 57, "Client Software 57")         \
  X(ClientSoftware58, 58, "Client Software 58")         \
  X(ClientSoftware59, 59, "Client Software 59")         \
  X(CatalogNBU, 60, "KRVO10Catalog_NBU")                \
  X(ClientSoftware61, 61, "Client Software 61")         \
  X(ClientSoftware62, 62, "Client Software 62")         \
  X(ClientSoftware63, 63, "Client Software 63")         \
  X(ClientSoftware64, 64, "Client Software 64")         \
  X(CatalogNetworker, 65, "KRVO10Catalog_Networker")    \
  X(BatchLoader, 66, "KRVO10BatchLoader")               \
  X(PasswordReset, 67, "KRVO10PasswordReset")           \
  X(ClientSoftware68, 68, "Client Software 68")         \
  X(ClientSoftware69, 69, "Client Software 69")         \
  X(ClientSoftware200, 200, "Client Software 200")

// The identifiers by name: kKRVO10ProgramMoveList.
#define KRVO10_PROGRAM_ID(identifier, id, text) kKRVO10Program##identifier = id,
// Expands the table into one enumerator per row, so X(MoveList, 9, ...) yields
// kKRVO10ProgramMoveList = 9. A new row therefore reaches both this enum and the text lookup
// without further edits. The numbers are explicit because clients send them at logon: reordering
// rows changes nothing, but renumbering one changes what is sent. 7, 14 to 16, 19 to 22 and 70 to
// 199 have no row. The underlying type matches the uint16_t programId of the logon functions, so a
// number above 65535 does not compile. Identifier and text may differ, as with MoveDateList and
// "KRVO10ListMoveDate"; neither can be derived from the other.
enum KRVO10ProgramId : uint16_t { KRVO10_PROGRAM_TABLE(KRVO10_PROGRAM_ID) };
#undef KRVO10_PROGRAM_ID

// The text of a program identifier, or "Undefined Program ID (<id>)".
std::string KRVO10StrProgram(unsigned id);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrProgram(unsigned id, char* text, size_t size);
