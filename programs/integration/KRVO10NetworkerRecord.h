// One record of a Networker report: six CSV fields (client, backup date, ..., expiry date,
// size, client name) made into the catalog image and its one fragment on the volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KRVO10CatalogRecords.h"
#include "KRVO10VolumeRecord.h"

// Splits line (length characters, cut in place) and fills image and extent for the volume's
// key and the record number; false when it does not hold exactly six fields (count tells how
// many it holds).
[[nodiscard]] bool KRVO10NetworkerRecord_Parse(char* line, size_t length,
                                               const KRVO10VolumeKey& key, uint32_t record,
                                               KRVO10CatalogImage& image,
                                               KRVO10CatalogExtent& extent, uint32_t& count);
