// Loading a scan file through an import definition (".vmidef"): the definition function
// AddAttributeResolution, the per-record callback and its report rows.
#pragma once

#include <cstdint>

struct KRVO10API;
struct KRVO10ScanFile;
struct KRVO10VolumeKey;
struct QelImport;
struct QelINIParse;
struct QelReport;

constexpr unsigned kKRVO10MaxResolutionRules = 32;

// 1 when the import ran to its end.
[[nodiscard]] int KRVO10ScanFile_LoadDefinition(KRVO10ScanFile& scanFile, KRVO10API* api,
                                                const char* path, QelReport* report);

// AddAttributeResolution(attribute index, barcode filter, current repository filter).
int KRVO10ScanFile_ResolveProc(QelINIParse& ini, int count, char** tokens);
// One record of the import: resolves its barcode to a key and adds it. Returns 1 (go on).
int KRVO10ScanFile_Load_ProcExit(QelImport& engine);
// One report row of the load; ok adds to the records loaded, otherwise to the records failed
// (and the error callback is told).
void KRVO10ScanFile_Load_Message(QelImport& engine, bool ok, const char* barcode,
                                 const KRVO10VolumeKey* key, const char* notes);
