// Add-Certificate: the server certifies a repository's contents for one customer and media
// type.
#pragma once

#include <string_view>

struct KRVO10API;

// Sends Add-Certificate and logs the certificate's signature and counts, or the failure (also a
// reply too short for the fields read). Returns the return code.
[[nodiscard]] int KRVO10CertificateHelper_Add(KRVO10API* api, std::string_view customer,
                                              std::string_view media, std::string_view repository,
                                              std::string_view description);
