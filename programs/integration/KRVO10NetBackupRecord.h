// Lines of NetBackup image listings read into catalog records: image ("I") and fragment ("F")
// lines of the image listing, and the file header ("F") and file lines of the file listing.
// Fields are words separated by runs of blanks; the lines are cut in place.
#pragma once

#include "KRVO10CatalogRecords.h"

// The image of an image line, for the default customer.
KRVO10CatalogImage KRVO10NetBackup_ImageLine(char* line, const char* customer);
// The fragment of a fragment line on its volume (volume receives the identifier, char[11]),
// with the default customer and media; false for a line that names no volume or fragment 0.
// Backup time and client are the caller's.
[[nodiscard]] bool KRVO10NetBackup_FragmentLine(char* line, const char* customer, const char* media,
                                                KRVO10CatalogExtent& extent, char* volume);
// The image of a file-listing header line, for the default customer.
KRVO10CatalogImage KRVO10NetBackup_FileHeaderLine(char* line, const char* customer);
// The file of a file line (path, size, numbers, sequence); false for a directory unless
// withDirectories. Customer, backup time and client are the caller's.
[[nodiscard]] bool KRVO10NetBackup_FileLine(char* line, bool withDirectories,
                                            KRVO10CatalogFile& file);
