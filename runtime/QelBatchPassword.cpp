/*
 * Obtains a password into the caller's buffer, from a source text that selects the way: a leading
 * '-' gives the password itself, "+" asks at the terminal, an empty text leads to a file named
 * after the user, and anything else is a file name. GetPassword applies the web request rule and
 * then hands over to ReadPassword. A null result means refused or unreadable, while an empty
 * string is a valid result.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QelBatch.h"
#include "QelFormat.h"
#include "QelPasswordPrompt.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelUtilities.h"

namespace {

// The size every buffer passed to GetPassword must have, since the whole of it is cleared.
constexpr size_t kPasswordSize = 1024;

// Keeps the printable characters of buffer, trimmed, at the start of buffer.
void CleanPassword(char* buffer) {
  QelStrPrintable(buffer, buffer);
  char* trimmed = QelStrTrim(buffer);
  // The trimmed text lies inside the same buffer, so the ranges can overlap and memcpy would not
  // do. The extra byte moves the terminator along.
  if (trimmed != buffer) std::memmove(buffer, trimmed, std::strlen(trimmed) + 1);
}

}  // namespace

const char* QelBatchControl::GetPassword(const char* userName, const char* source, const char*,
                                         char* buffer) {
  // Under a web server only the password file of a plain user name may be read.
  if (flags & QELBATCH_CGI) {
    // This refuses a literal password and a prompt as well as a file name, because the source has
    // to be empty. The user name is checked because it becomes part of the path.
    if ((source != nullptr && source[0] != '\0') || !QelServerArgs_SafeUser(userName)) {
      std::memset(buffer, 0, kPasswordSize);
      Print(QEL_ERROR, 1, "Password source not allowed for a web request");
      return nullptr;
    }
  }
  return ReadPassword(userName, source, buffer);
}

const char* QelBatchControl::ReadPassword(const char* userName, const char* source, char* buffer) {
  // With all 1024 bytes zero, the copy below of at most 1023 leaves the text terminated.
  std::memset(buffer, 0, kPasswordSize);
  if (userName == nullptr) userName = "";
  if (source == nullptr) source = "";
  // "-abc" gives "abc" and a lone "-" gives an empty password. This text is not trimmed or
  // filtered, unlike the other sources.
  if (source[0] == '-') {
    std::strncpy(buffer, source + 1, kPasswordSize - 1);
    return buffer;
  }
  if (std::strcmp(source, "+") == 0) {
    if (QelReadPassword("Password: ", buffer, kPasswordSize)) CleanPassword(buffer);
    return buffer;
  }

  std::string fileName;
  if (source[0] == '\0') {
    Print(QEL_NOTICE, 1,
          "Password value is empty so checking for environment variable (KRVOPWPATH)");
    if (const char* directory = std::getenv("KRVOPWPATH")) {
      // With KRVOPWPATH set to /x and the user bob, the file is /x/bob.
      fileName = QelFormat("%s/%s", directory, userName);
      Print(QEL_NOTICE, 1, "Password value set from environment to: %s",
            QelLogSafe(fileName).c_str());
    } else {
      fileName = QelFormat("/etc/vellamorn/pw/%s", userName);
      Print(QEL_WARNING, 1, "No password file passed, defaulting to: %s",
            QelLogSafe(fileName).c_str());
    }
  } else {
    fileName = source;
  }

  Print(QEL_NOTICE, 1, "Getting password from Password File: %s", QelLogSafe(fileName).c_str());
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "r"), &std::fclose);
  if (!file) {
    Print(QEL_ERROR, 1, "Failed to open Password File: %s", std::strerror(errno));
    return nullptr;
  }
  // Only an empty file gives an empty password; a directory or a read error gives none.
  if (std::fgets(buffer, static_cast<int>(kPasswordSize), file.get()) == nullptr) {
    buffer[0] = '\0';
    if (std::ferror(file.get())) {
      Print(QEL_ERROR, 1, "Failed to open Password File: %s", std::strerror(errno));
      return nullptr;
    }
  }
  file.reset();
  // Only the first line was read, and fgets keeps its newline; the cleaning removes it.
  CleanPassword(buffer);
  Print(QEL_NOTICE, 1, "Password obtained OK");
  return buffer;
}
