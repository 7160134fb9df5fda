/*
 * Moves one file per call between an SFTP folder and the standard streams, over a helper that is
 * already connected. A download lists the folder first to learn the newest matching file; an
 * upload lists it only for display, before the transfer and again after one that got as far as
 * opening the remote file. Data passes through a fixed buffer, chunk by chunk. Nothing is undone
 * when a transfer fails midway, so the receiving side may be left with part of the data.
 */
#include "KRVO10SFTP_Transfer.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelFilter.h"
#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kChunkSize = 10240;
constexpr size_t kNameLimit = 4096;
constexpr size_t kPathLimit = 4095;

// unique_ptr calls its deleter only for a non-null handle, so a failed open needs no extra care.
struct DirDeleter {
  void operator()(sftp_dir dir) const { sftp_closedir(dir); }
};
struct AttributesDeleter {
  void operator()(sftp_attributes attributes) const { sftp_attributes_free(attributes); }
};
// The result of the close is dropped here, which suits reading and early exits; FTPUpload needs
// that result and closes the file itself.
struct FileDeleter {
  void operator()(sftp_file file) const { sftp_close(file); }
};
using RemoteFile = std::unique_ptr<sftp_file_struct, FileDeleter>;

std::string RemotePath(const char* folder, const std::string& name) {
  std::string path = QelFormat("%s/%s", folder, name.c_str());
  if (path.size() > kPathLimit) path.resize(kPathLimit);
  return path;
}

}  // namespace

// A listed name is later joined to the folder, where a slash or ".." could lead out of it. "../x"
// is refused for its slash, while "..x" is an ordinary name and passes.
bool FTPPlainName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0 && std::strlen(name) <= kNameLimit;
}

int FTPListDirectory(QelSFTPHelper* helper, const char* folder, const char* pattern,
                     std::string* newest) {
  QelBatchControl* ctl = helper->batch;
  std::unique_ptr<sftp_dir_struct, DirDeleter> dir(sftp_opendir(helper->sftp.get(), folder));
  if (!dir) {
    ctl->Print(QEL_ERROR, 0, "Directory listing failed");
    return 0;
  }
  ctl->Print(QEL_NOTICE, 0, "Listing current directory");
  ctl->Print(QEL_NOTICE, 0,
             "Type-------Size-------Date-------Time-------Name----------------------------------");
  // Because the comparison below is strict, a file whose modification time is 0 is not picked.
  // With times 100, 300 and 300 the second file is kept.
  uint64_t newestTime = 0;
  // The entry is freed at the end of each turn and name points into it, so newest has to take its
  // own copy.
  while (std::unique_ptr<sftp_attributes_struct, AttributesDeleter> entry{
      sftp_readdir(helper->sftp.get(), dir.get())}) {
    const char* name = entry->name != nullptr ? entry->name : "";
    const bool folderEntry = entry->type == SSH_FILEXFER_TYPE_DIRECTORY;
    // Servers may fill either time field; 0 in the 64-bit one means that the older field is used.
    const uint64_t modified = entry->mtime64 != 0 ? entry->mtime64 : entry->mtime;
    // The name is tested here because FTPDownload uses newest without testing it again.
    if (!folderEntry && pattern != nullptr && newest != nullptr && FTPPlainName(name) &&
        QelFilter(pattern, name, std::strlen(pattern), std::strlen(name)) &&
        modified > newestTime) {
      newestTime = modified;
      *newest = name;
    }
    const time_t when = static_cast<time_t>(modified);
    ctl->Print(QEL_NOTICE, 0, "%-10s %10s %-10s %-10s %s", folderEntry ? "Folder" : "File",
               QelInt2String(entry->size).c_str(), QelTimeAsString(when, "%Y-%m-%d").c_str(),
               QelTimeAsString(when, "%H:%M:%S").c_str(), QelStrSafe(name, kNameLimit).c_str());
  }
  dir.reset();
  ctl->Print(QEL_NOTICE, 0, "-");
  return 1;
}

int FTPDownload(QelSFTPHelper* helper, const char* fileName, const char* folder,
                const char* pattern) {
  QelBatchControl* ctl = helper->batch;
  std::string newest;
  (void)FTPListDirectory(helper, folder, pattern, &newest);  // unreadable: no newest, logged
  std::string name = fileName != nullptr ? fileName : "";
  // A given name is used as it is, even if the listing did not show it; the newest file only
  // stands in for an empty name.
  if (name.empty()) {
    if (newest.empty()) {
      ctl->Print(QEL_ERROR, 0, "No file matching '%s' found in folder '%s'", pattern, folder);
      return 0;
    }
    name = newest;
  }
  const std::string path = RemotePath(folder, name);
  ctl->Print(QEL_INFO, 0, "Downloading file '%s'", path.c_str());
  RemoteFile file(sftp_open(helper->sftp.get(), path.c_str(), O_RDONLY, 0));
  if (!file) {
    ctl->Print(QEL_ERROR, 0, "Failed to pen file for reading: %s", helper->Error());
    return 0;
  }
  char chunk[kChunkSize];
  int result = 1;
  for (;;) {
    // A read may return fewer bytes than asked for, so only 0 marks the end and only the received
    // count is written.
    const ssize_t got = sftp_read(file.get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      ctl->Print(QEL_ERROR, 0, "Read failed with error: %s", helper->Error());
      result = 0;
      break;
    }
    if (std::fwrite(chunk, 1, static_cast<size_t>(got), stdout) != static_cast<size_t>(got)) {
      ctl->Print(QEL_ERROR, 0, "Write to standard output failed: %s", std::strerror(errno));
      result = 0;
      break;
    }
  }
  file.reset();
  // fwrite may have done no more than fill the stream's buffer, so a full disk can first show
  // here. The flush also runs after an earlier failure, but is then not reported a second time.
  if (std::fflush(stdout) != 0 && result == 1) {
    ctl->Print(QEL_ERROR, 0, "Write to standard output failed: %s", std::strerror(errno));
    result = 0;
  }
  ctl->Print(QEL_NOTICE, 0, "Closing file");
  return result;
}

int FTPUpload(QelSFTPHelper* helper, const char* fileName, const char* folder) {
  QelBatchControl* ctl = helper->batch;
  (void)FTPListDirectory(helper, folder, nullptr, nullptr);  // shown only; a failure is logged
  std::string name = fileName != nullptr ? fileName : "";
  // Unnamed uploads on the same day share one name, so a later one replaces the earlier file in
  // that folder.
  if (name.empty()) name = QelTimeAsString(std::time(nullptr), "upload_%Y%m%d.txt");
  const std::string path = RemotePath(folder, name);
  ctl->Print(QEL_INFO, 0, "Uploading file '%s'", path.c_str());
  // The first block is read before the remote file is opened: an input that fails at once
  // must not truncate a file of the same name on the server.
  char chunk[kChunkSize];
  // Gives the byte count, 0 at the end of input, or -1 for an error with nothing read. Bytes that
  // arrive before an error are still handed out; a following call that gets none reports it.
  auto readChunk = [&]() -> long {
    const size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
    if (got == 0 && std::ferror(stdin)) {
      ctl->Print(QEL_ERROR, 0, "Read of standard input failed: %s", std::strerror(errno));
      return -1;
    }
    return static_cast<long>(got);
  };
  long got = readChunk();
  // Empty input is no error: got is 0, the write loop is skipped and an empty remote file is
  // created.
  if (got < 0) return 0;
  // Readable by the provider's own accounts; mode 0 would leave the file unreadable.
  RemoteFile file(sftp_open(helper->sftp.get(), path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!file) {
    ctl->Print(QEL_ERROR, 0, "Failed to pen file for writing: %s", helper->Error());
    return 0;
  }
  uint64_t total = 0;
  int result = 1;
  for (; got > 0; got = readChunk()) {
    const size_t want = static_cast<size_t>(got);
    size_t done = 0;
    // One call may take only part of the chunk. If 4096 of 10240 bytes are accepted, the next call
    // starts at offset 4096 with 6144 left; a result of 0 ends the loop so that it cannot spin.
    while (done < want) {
      const ssize_t written = sftp_write(file.get(), chunk + done, want - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    if (done < want) {
      ctl->Print(QEL_ERROR, 0, "Write failed with error: %s", helper->Error());
      result = 0;
      break;
    }
    total += done;
    ctl->Print(QEL_NOTICE, 0, "-%12s bytes written", QelInt2String(total).c_str());
  }
  // The loop also ends when standard input fails midway, and the upload then counts as failed
  // although every write succeeded.
  if (got < 0) result = 0;
  // A close that fails may have lost buffered data.
  if (sftp_close(file.release()) != SSH_OK && result == 1) {
    ctl->Print(QEL_ERROR, 0, "Write failed with error: %s", helper->Error());
    result = 0;
  }
  ctl->Print(QEL_NOTICE, 0, "Closing file");
  (void)FTPListDirectory(helper, folder, nullptr, nullptr);  // shown only; a failure is logged
  return result;
}
