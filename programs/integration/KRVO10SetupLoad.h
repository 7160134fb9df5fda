// Loads the "setup" group of a configuration file into the server: customers, their media
// types and each media type's repositories are added when new and updated otherwise.
#pragma once

#include <libconfig.h>

#include <cstdint>

struct KRVO10API;

// Processes the list of customer groups. Returns the number of errors: elements skipped,
// settings of the wrong kind, and adds or updates the server refused.
uint32_t KRVO10Setup_LoadCustomers(KRVO10API* api, const config_setting_t* customers);
