// Texts of the program identifiers that clients send at logon.
#pragma once

#include <cstddef>
#include <string>

// The text of a program identifier, or "Undefined Program ID (<id>)".
std::string KRVO10StrProgram(unsigned id);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrProgram(unsigned id, char* text, size_t size);

// Identifiers sent by the programs of this suite.
enum KRVO10ProgramId : unsigned short {
  kKRVO10ProgramBase = 0,
  kKRVO10ProgramSync = 2,
  kKRVO10ProgramConfirm = 4,
  kKRVO10ProgramSlotAllocation = 5,
  kKRVO10ProgramExpireByDate = 6,
  kKRVO10ProgramMovePending = 8,
  kKRVO10ProgramMoveList = 9,
  kKRVO10ProgramInternal = 10,
  kKRVO10ProgramMoveLocation = 12,
  kKRVO10ProgramInventory = 17,
  kKRVO10ProgramListClients = 27,
  kKRVO10ProgramUploadFile = 28,
  kKRVO10ProgramDSN = 29,
  kKRVO10ProgramListUsage = 34,
  kKRVO10ProgramDRStrategy = 35,
  kKRVO10ProgramListHistory = 37,
  kKRVO10ProgramListDRStrategies = 39,
  kKRVO10ProgramIRM = 40,
  kKRVO10ProgramListOutages = 41,
  kKRVO10ProgramLibraryHealth = 44,
  kKRVO10ProgramZoneList = 45,
  kKRVO10ProgramVolumeDelete = 46,
  kKRVO10ProgramMoveDateList = 47,
  kKRVO10ProgramListStorageHistory = 48,
  kKRVO10ProgramReconcile = 49,
  kKRVO10ProgramAssignContainer = 51,
  kKRVO10ProgramListRepositories = 52,
  kKRVO10ProgramListMoveHistory = 53,
  kKRVO10ProgramMoveScratch = 55,
  kKRVO10ProgramCatalogNBU = 60,
  kKRVO10ProgramCatalogNetworker = 65,
  kKRVO10ProgramBatchLoader = 66,
  kKRVO10ProgramPasswordReset = 67,
};
