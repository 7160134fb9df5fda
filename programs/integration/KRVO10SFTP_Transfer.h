// Folder listing, download and upload over a connected SFTP helper.
#pragma once

#include <string>

#include "QelSFTP_Helper.h"

// True when a listed name names a file inside the folder itself: not empty, no "/", not "."
// or "..", at most 4096 characters. Only such names are downloaded as the newest file.
bool FTPPlainName(const char* name);
// Lists folder; with a pattern and newest, newest receives the name of the most recently
// modified plain file whose name matches (first one on ties). 0 when the folder cannot be read.
[[nodiscard]] int FTPListDirectory(QelSFTPHelper* helper, const char* folder, const char* pattern,
                                   std::string* newest);
// Copies folder/fileName (or the newest file matching pattern when fileName is empty) to
// standard output. 1 on success.
[[nodiscard]] int FTPDownload(QelSFTPHelper* helper, const char* fileName, const char* folder,
                              const char* pattern);
// Copies standard input to folder/fileName (or upload_YYYYMMDD.txt when empty). 1 on success.
[[nodiscard]] int FTPUpload(QelSFTPHelper* helper, const char* fileName, const char* folder);
