/*
 * Builds the keys that order the state's maps and the digest that logon compares. Key parts are
 * padded to set widths and joined without separators, so a shorter key is a prefix for range
 * scans.
 */
#include "StandinState.h"

#include <openssl/evp.h>

namespace standin {

std::string CustomerKey(std::string_view customer) { return Padded(customer, 4); }

std::string MediaKey(std::string_view customer, std::string_view media) {
  return Padded(customer, 4) + Padded(media, 4);
}

std::string VolumeKey(std::string_view customer, std::string_view media, std::string_view volume) {
  return Padded(customer, 4) + Padded(media, 4) + Padded(volume, 10);
}

std::string NumberKey(uint32_t number) {
  // Number 1 gives 00 00 00 01 and sorts before 256, 00 00 01 00.
  std::string out(4, '\0');
  PutBE32(reinterpret_cast<uint8_t*>(out.data()), number);
  return out;
}

std::array<uint8_t, 16> Md5(std::string_view text) {
  std::array<uint8_t, 16> out{};
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

}  // namespace standin
