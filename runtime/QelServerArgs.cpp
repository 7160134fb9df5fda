#include "QelServerArgs.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "QelBatch.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

void QelServerArgs_Init(QelServerArgs* rec, const char* user, const char* password,
                        const char* host, const char* port) {
  std::memset(rec->text, 0, sizeof rec->text);
  rec->user = user ? user : "";
  rec->password = password ? password : "";
  rec->host = host ? host : "";
  rec->port = port ? port : "";
  rec->passwordHidden = 0;
  for (std::string& kept : rec->kept) kept.clear();
  rec->defaultHost = rec->host;
  rec->defaultPort = rec->port;
}

int QelServerArgs::Parse(const char* input, QelBatchControl* ctl) {
  if (input == nullptr) input = "";
  // A cut string would split into another user, host or port, and its password part could be
  // shown as one of them: it is refused whole and nothing of it is logged.
  if (std::strlen(input) > kQelLogonStringLimit) return 0;
  // Copy the fallbacks out first: they may point into text or into kept.
  std::array<std::string, 4> fallback = {user, password, host, port};
  std::memset(text, 0, sizeof text);
  std::strncpy(text, input, kQelLogonStringLimit);

  char* parts[4] = {};  // user, password, host, port
  bool atSeen = false;
  bool colonSeen = false;
  char* start = text;
  auto take = [&](char* begin) {
    if (*begin == '\0') return;
    parts[(atSeen ? 2 : 0) + (colonSeen ? 1 : 0)] = begin;
  };
  for (char* p = text;; ++p) {
    if (*p == '\0') {
      take(start);
      break;
    }
    if (*p == '@') {
      *p = '\0';
      take(start);
      atSeen = true;
      colonSeen = false;
      start = p + 1;
    } else if (*p == ':' && (atSeen || !colonSeen)) {
      // Before the at sign only the first colon ends a part: the password may hold colons.
      *p = '\0';
      take(start);
      colonSeen = true;
      start = p + 1;
    }
  }

  kept = fallback;
  const char* keptUser = kept[0].c_str();
  if (atSeen) {
    user = parts[0] ? parts[0] : keptUser;
    password = parts[1] ? parts[1] : kept[1].c_str();
    host = parts[2] ? parts[2] : kept[2].c_str();
    port = parts[3] ? parts[3] : kept[3].c_str();
  } else {
    // No at sign: "host[:port]"; user and password stay.
    user = keptUser;
    password = kept[1].c_str();
    host = parts[0] ? parts[0] : keptUser;
    port = parts[1] ? parts[1] : kept[3].c_str();
  }
  if (password[0] == '-') passwordHidden = 1;
  if (ctl != nullptr) {
    ctl->Print(QEL_NOTICE, 1, "Server Interpreted as: Server(%s) Port(%s) User(%s) Password(%s)",
               QelLogSafe(host).c_str(), QelLogSafe(port).c_str(), QelLogSafe(user).c_str(),
               passwordHidden ? "******" : QelLogSafe(password).c_str());
  }
  return 1;
}

bool QelServerArgs_HasHiddenPassword(const char* text) {
  if (text == nullptr) return false;
  QelServerArgs probe;
  QelServerArgs_Init(&probe, "", "", "", "");
  // A string too long to parse may carry a password anywhere.
  if (probe.Parse(text, nullptr) == 0) return true;
  return probe.passwordHidden != 0;
}

bool QelServerArgs_SafeUser(const char* user) {
  return user != nullptr && user[0] != '.' && std::strchr(user, '/') == nullptr;
}

namespace {

bool SamePort(std::string_view a, std::string_view b) {
  int64_t x;
  int64_t y;
  if (QelParseDecimal(a, 0, 65535, x) && QelParseDecimal(b, 0, 65535, y)) return x == y;
  return a == b;  // service names
}

bool SameServer(std::string_view host, std::string_view port, std::string_view otherHost,
                std::string_view otherPort) {
  return host.size() == otherHost.size() &&
         strncasecmp(host.data(), otherHost.data(), host.size()) == 0 && SamePort(port, otherPort);
}

}  // namespace

bool QelServerArgs_WebReachable(const QelServerArgs& rec) {
  const std::string_view host = rec.host;
  const std::string_view port = rec.port;
  if (host.empty()) return false;
  if (SameServer(host, port, rec.defaultHost, rec.defaultPort)) return true;
  const char* allowed = std::getenv("KRVOCGISERVERS");
  if (allowed == nullptr) return false;
  const std::string_view list = allowed;
  for (size_t begin = 0; begin <= list.size();) {
    size_t end = list.find(',', begin);
    if (end == std::string_view::npos) end = list.size();
    const std::string pair = QelStrTrim(list.substr(begin, end - begin));
    const size_t colon = pair.rfind(':');
    if (colon != std::string::npos && colon > 0 &&
        SameServer(host, port, std::string_view(pair).substr(0, colon),
                   std::string_view(pair).substr(colon + 1))) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}
