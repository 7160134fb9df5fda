// Whether the server knows a repository that an option names, before a run acts on it.
#pragma once

#include <string_view>

struct KRVO10API;

// Whether the server knows the repository (its first 4 characters) for some customer and media
// type, of those a volume filter selects when one is given: 1 known, 0 not known, -1 a list
// failed before it was found (the list logged why).
[[nodiscard]] int KRVO10Repository_Known(KRVO10API* api, std::string_view repositoryId,
                                         std::string_view volumeFilter = {});

// Option letter's repository for a run that would update volumes for it: 1 known; 0 unknown,
// logged and counted as an argument error; -1 the lists failed. The run starts only on 1.
[[nodiscard]] int KRVO10Repository_CheckArg(KRVO10API* api, char letter, const char* repositoryId,
                                            std::string_view volumeFilter = {});
