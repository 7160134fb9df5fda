// The text of a volume key: the link's container helpers and the data model share it.
#pragma once

#include <string>
#include <string_view>

// "%.*s.%.*s.%.*s" with widths 4, 4 and 10 (each part cut at its width or first NUL), or the
// volume identifier alone when KRVOUNQUALIFIEDVOLUME is present or customer and media are
// both empty. At most 31 characters.
std::string KRVO10KeyText(std::string_view customer, std::string_view media,
                          std::string_view volume);
