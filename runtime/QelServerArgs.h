// Logon string "user[:password]@host[:port]" split over a set of defaults.
#pragma once

#include <array>
#include <cstddef>
#include <string>

struct QelBatchControl;

// Longest logon string Parse accepts.
inline constexpr size_t kQelLogonStringLimit = 512;

struct QelServerArgs {
  QelServerArgs() = default;
  // The parts point into the record's own text: a copy would point into the original.
  QelServerArgs(const QelServerArgs&) = delete;
  QelServerArgs& operator=(const QelServerArgs&) = delete;

  char text[768] = {};  // copy of the logon string; the parts are cut out of it in place
  const char* user = "";
  const char* password = "";  // password source (see QelBatchControl::GetPassword)
  const char* host = "";
  const char* port = "";
  int passwordHidden = 0;  // the source begins with "-": it is the password itself

  // Splits `text` over the current values; logs the interpretation when ctl is given. Returns 1,
  // or 0 for a text longer than kQelLogonStringLimit (the record is left as it was).
  [[nodiscard]] int Parse(const char* text, QelBatchControl* ctl);

  // Parts kept from before the last Parse, apart from `text` so a later Parse cannot overwrite
  // them.
  std::array<std::string, 4> kept;
  // The program's own server (the host and port given to Init).
  std::string defaultHost;
  std::string defaultPort;
};

void QelServerArgs_Init(QelServerArgs* rec, const char* user, const char* password,
                        const char* host, const char* port);

// True when a logon string carries a password given in clear ("-" source).
bool QelServerArgs_HasHiddenPassword(const char* text);

// False for a user name that could leave the password directory ("/" in it, or a leading ".").
bool QelServerArgs_SafeUser(const char* user);

// True when a web request may reach the record's host and port: the program's own server, or a
// pair the administrator lists in KRVOCGISERVERS ("host:port,host:port"). Hosts compare without
// regard to case, ports as numbers.
bool QelServerArgs_WebReachable(const QelServerArgs& rec);
