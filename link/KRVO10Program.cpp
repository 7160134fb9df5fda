#include "KRVO10Program.h"

#include <cstdio>

#include "KRVO10CodeTable.h"
#include "QelFormat.h"

namespace {

constexpr KRVO10CodeText kTexts[] = {
    {0, "Base API, caller unknown"},
    {1, "Client Software 1"},
    {2, "KRVO10Sync"},
    {3, "Client Software 3"},
    {4, "KRVO10Confirm"},
    {5, "KRVO10SlotAllocation"},
    {6, "KRVO10ExpireByDate"},
    {8, "KRVO10MovePending"},
    {9, "KRVO10MoveList"},
    {10, "Internal"},
    {11, "Client Software 11"},
    {12, "KRVO10MoveLocation"},
    {13, "Client Software 13"},
    {17, "KRVO10InventoryList"},
    {18, "Client Software 18"},
    {23, "Client Software 23"},
    {24, "Client Software 24"},
    {25, "Client Software 25"},
    {26, "Client Software 26"},
    {27, "KRVO10ListClients"},
    {28, "KRVO10UploadFile"},
    {29, "KRVO10DSN"},
    {30, "Client Software 30"},
    {31, "Client Software 31"},
    {32, "Client Software 32"},
    {33, "Client Software 33"},
    {34, "KRVO10ListUsage"},
    {35, "KRVO10DRStrategy"},
    {36, "Client Software 36"},
    {37, "KRVO10ListHistory"},
    {38, "Client Software 38"},
    {39, "KRVO10ListDRStrategies"},
    {40, "KRVO10IRM"},
    {41, "KRVO10ListOutages"},
    {42, "Client Software 42"},
    {43, "Client Software 43"},
    {44, "KRVO10LibraryHealth"},
    {45, "KRVO10ZoneList"},
    {46, "KRVO10VolumeDelete"},
    {47, "KRVO10ListMoveDate"},
    {48, "KRVO10ListStorageHistory"},
    {49, "KRVO10Reconcile"},
    {50, "Client Software 50"},
    {51, "KRVO10AssignContainer"},
    {52, "KRVO10ListRepositories"},
    {53, "KRVO10ListMoveHistory"},
    {54, "Client Software 54"},
    {55, "KRVO10MoveScratch"},
    {56, "Client Software 56"},
    {57, "Client Software 57"},
    {58, "Client Software 58"},
    {59, "Client Software 59"},
    {60, "KRVO10Catalog_NBU"},
    {61, "Client Software 61"},
    {62, "Client Software 62"},
    {63, "Client Software 63"},
    {64, "Client Software 64"},
    {65, "KRVO10Catalog_Networker"},
    {66, "KRVO10BatchLoader"},
    {67, "KRVO10PasswordReset"},
    {68, "Client Software 68"},
    {69, "Client Software 69"},
    {200, "Client Software 200"},
};

constexpr auto kTable = KRVO10CodeTable_Build(kTexts, nullptr);

}  // namespace

std::string KRVO10StrProgram(unsigned id) {
  if (id < kTable.size() && kTable[id]) return kTable[id];
  return QelFormat("%s (%u)", "Undefined Program ID", id);
}

char* KRVO10StrProgram(unsigned id, char* text, size_t size) {
  if (size) std::snprintf(text, size, "%s", KRVO10StrProgram(id).c_str());
  return text;
}
