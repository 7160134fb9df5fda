// Loading a scan file through an import definition (".vmidef"), which may resolve barcodes
// through attributes with the definition function AddAttributeResolution.
#pragma once

#include <cstdint>

struct KRVO10API;
struct KRVO10ScanFile;
struct QelReport;

constexpr unsigned kKRVO10MaxResolutionRules = 32;

// 1 when the import ran to its end.
[[nodiscard]] int KRVO10ScanFile_LoadDefinition(KRVO10ScanFile& scanFile, KRVO10API* api,
                                                const char* path, QelReport* report);
