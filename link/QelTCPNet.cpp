/*
 * Helpers around the connection that keep no state between calls: text forms for binary data,
 * addresses and machine ids, the search for a machine id among the network interfaces, and a ratio
 * of byte counts. The interface search asks the kernel through a throwaway datagram socket that
 * never sends anything.
 */
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "QelFormat.h"
#include "QelTCPClient.h"

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kMachineIdSize = 8;
constexpr int kInterfaceRoom = 20;
}  // namespace

std::string QELTCP_Encode_Base64(const uint8_t* data, size_t length) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    // Three bytes form a 24-bit group, cut into four 6-bit indexes. The single byte 0x4D gives
    // 0x4D0000, indexes 19 and 16, and so "TQ==".
    uint32_t group = uint32_t{data[i]} << 16;
    if (i + 1 < length) group |= uint32_t{data[i + 1]} << 8;
    if (i + 2 < length) group |= data[i + 2];
    out += kBase64[group >> 18 & 63];
    out += kBase64[group >> 12 & 63];
    out += i + 1 < length ? kBase64[group >> 6 & 63] : '=';
    out += i + 2 < length ? kBase64[group & 63] : '=';
  }
  return out;
}

char* QELTCP_GetHostR(uint32_t address, char* buffer, size_t size, int mode) {
  if (size == 0) return buffer;
  in_addr in{};
  in.s_addr = address;
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, dotted, sizeof dotted);
  std::string text = dotted;
  if (mode != 0) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = in;
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD turns a missing name into an error; without it the call would succeed with the
    // numeric address as the name.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr,
                    0, NI_NAMEREQD) == 0)
      text = mode >= 2 ? std::string(name) : QelFormat("%s (%s)", dotted, name);
  }
  // Text longer than the buffer is cut, and the result is still terminated.
  std::snprintf(buffer, size, "%s", text.c_str());
  return buffer;
}

std::string QELTCP_GetHost(uint32_t address, int mode) {
  char buffer[512];
  return QELTCP_GetHostR(address, buffer, sizeof buffer, mode);
}

std::string QELTCP_FormatMAC(const uint8_t* id) {
  return QelFormat("%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", id[0], id[1], id[2], id[3],
                   id[4], id[5], id[6], id[7]);
}

int QELTCP_GetFirstMAC(uint8_t* id, const uint8_t* avoid) {
  std::memset(id, 0, kMachineIdSize);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  ifreq entries[kInterfaceRoom] = {};
  ifconf list{};
  list.ifc_len = sizeof entries;
  list.ifc_req = entries;
  int found = 0;
  if (ioctl(fd, SIOCGIFCONF, &list) == 0 && list.ifc_len > 0) {
    // The kernel has set ifc_len to the bytes it filled in, at most kInterfaceRoom entries.
    int n = list.ifc_len / static_cast<int>(sizeof(ifreq));
    // The machine is named by a running interface that is not the loopback and whose
    // hardware address is not all zero.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (int i = 0; i < n && !found; ++i) {
        ifreq request{};
        std::memcpy(request.ifr_name, entries[i].ifr_name, IFNAMSIZ);
        if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) continue;
        // Flags and hardware address share a union in ifreq, so the flags must be tested before
        // the next ioctl overwrites them.
        if (!(request.ifr_flags & IFF_UP) || (request.ifr_flags & IFF_LOOPBACK)) continue;
        if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) continue;
        uint8_t candidate[kMachineIdSize];
        std::memcpy(candidate, request.ifr_hwaddr.sa_data, kMachineIdSize);
        static const uint8_t zero[kMachineIdSize] = {};
        if (std::memcmp(candidate, zero, kMachineIdSize) == 0) continue;
        // Only the first pass skips `avoid`. When it is the sole candidate, the second pass takes
        // it.
        if (pass == 0 && avoid && std::memcmp(candidate, avoid, kMachineIdSize) == 0) continue;
        std::memcpy(id, candidate, kMachineIdSize);
        found = 1;
      }
      // With nothing to avoid, a second pass would only repeat the first.
      if (!avoid) break;
    }
  }
  ::close(fd);
  return found;
}

double QELTCP_GetCompression(uint64_t a, uint64_t b) {
  if (a == 0 && b == 0) return 0.0;
  // For a = 3 and b = 1 this gives 0.75.
  return static_cast<double>(a) / static_cast<double>(a + b);
}
