// Synchronisation of one import record with its volume on the server.
#pragma once

#include <cstddef>
#include <string>

struct KRVO10VolumeBody;
struct QelImport;
struct SyncControl;

// The record callback: finds or adds the volume, carries the fields and rules into it, prints
// its scan-file line, runs the volume script and sends the update. Always 1 (go on).
int ProcExit(QelImport& engine, SyncControl& control);

// Rules that choose or keep the target location of one record.
namespace SyncRules {
// Move-date adjustment of a move date just set.
void AdjustMoveDate(SyncControl& control, KRVO10VolumeBody& body);
// Move-date repository rules; true when one set the target repository.
bool RepositoryOnMoveDate(SyncControl& control, KRVO10VolumeBody& body);
// Write-time repository rules.
void RepositoryOnWriteTime(SyncControl& control, KRVO10VolumeBody& body);
// Repository-change skip rules; true when one applies.
bool SkipOnRepositoryChange(SyncControl& control, const KRVO10VolumeBody& old,
                            const KRVO10VolumeBody& body);
// Minimum stay in the old target repository; true when the move must wait.
bool SkipForMinimumStay(SyncControl& control, const KRVO10VolumeBody& old);
// A field filter matched against a text of at most width characters.
bool Matches(const char* pattern, const char* text, size_t width);
}  // namespace SyncRules
