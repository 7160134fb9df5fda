// Moves one byte-layout record between a libconfig group and its bytes.
#pragma once

#include <libconfig.h>

#include <initializer_list>
#include <string>

#include "StandinLayouts.h"

namespace standin {

// Fills rec (layout.size bytes, zeroed first) from the group's settings; settings named in
// keys are left to the caller. False with error on an unknown name or a bad value.
bool LoadRecord(const config_setting_t* group, const Layout& layout, uint8_t* rec,
                std::initializer_list<const char*> keys, std::string& error);
// Adds the record's non-zero fields to group, then its other non-zero bytes as "reserved".
void DumpRecord(config_setting_t* group, const Layout& layout, const uint8_t* rec);

// Scalar helpers shared by the fixture reader and writer.
bool ReadUnsigned(const config_setting_t* s, uint64_t max, uint32_t& out);
void AddUnsigned(config_setting_t* group, const char* name, uint32_t value);
void AddString(config_setting_t* group, const char* name, const std::string& value);

}  // namespace standin
