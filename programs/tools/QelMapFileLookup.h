// Single lookups in map files whose keys are wildcard patterns.
#pragma once

struct QelBatchControl;

// The value of the first line of the map file at path whose pattern matches key; nullptr when
// no line matches or the file cannot be opened. The value stays valid until the next lookup.
const char* QelMapFileLookup(const char* path, const char* key, QelBatchControl* batch);
