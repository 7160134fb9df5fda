/*
 * Finds the 32-byte link key and sets up one OpenSSL context for each direction with it. If that
 * setup fails, ok() is false and Encrypt and Decrypt refuse all work. The contexts are reused by
 * every call, so two threads must not use one LinkCipher at the same time.
 */
#include "StandinCipher.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>

namespace standin {

// Accepts blanks around the digits and line ends after them. key is written only on success.
bool ParseLinkKey(std::string_view text, LinkKey& key) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  Bytes bytes;
  if (text.size() != 64 || !ParseHex(text, bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return true;
}

std::optional<LinkKey> LoadLinkKey(std::string& error) {
  LinkKey key{};
  // A variable that is set decides alone: a bad value is an error and the file is not tried.
  if (const char* value = std::getenv("KRVOLINKKEY")) {
    if (ParseLinkKey(value, key)) return key;
    error = "KRVOLINKKEY does not hold 64 hexadecimal digits";
    return std::nullopt;
  }
  const char* file = std::getenv("KRVOLINKKEYFILE");
  std::string path = file ? file : "/etc/vellamorn/link.key";
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) {
    error = "no link key (KRVOLINKKEY unset, " + path + " not readable)";
    return std::nullopt;
  }
  if (ParseLinkKey(line, key)) return key;
  error = "link key file " + path + " does not hold 64 hexadecimal digits";
  return std::nullopt;
}

void LinkCipher::CtxFree::operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }

LinkCipher::LinkCipher(const LinkKey& key)
    : enc_(EVP_CIPHER_CTX_new()), dec_(EVP_CIPHER_CTX_new()) {
  // Padding is off because callers' data already fills whole blocks; with it on, decryption would
  // hold back the last block and n would not equal size.
  ok_ = enc_ && dec_ &&
        EVP_EncryptInit_ex(enc_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr) == 1 &&
        EVP_DecryptInit_ex(dec_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(enc_.get(), 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(dec_.get(), 0) == 1;
}

LinkCipher::~LinkCipher() = default;

bool LinkCipher::Encrypt(const uint8_t* data, size_t size, Bytes& out) {
  if (!ok_ || size == 0) return false;
  // Rounds up to whole chunks: 33 bytes give 64 / 32 * 32 = 64, and 32 stay 32.
  size_t padded = (size + 31) / 32 * 32;
  Bytes plain(data, data + size);
  plain.resize(padded, 0);
  out.resize(padded);
  int n = 0;
  // Passing only nulls keeps the cipher and key and starts a new message.
  if (EVP_EncryptInit_ex(enc_.get(), nullptr, nullptr, nullptr, nullptr) != 1 ||
      EVP_EncryptUpdate(enc_.get(), out.data(), &n, plain.data(), static_cast<int>(padded)) != 1)
    return false;
  return static_cast<size_t>(n) == padded;
}

// The zero fill added by Encrypt stays in out, as the original length is not carried with the
// data.
bool LinkCipher::Decrypt(const uint8_t* data, size_t size, Bytes& out) {
  if (!ok_ || size == 0 || size % 32) return false;
  out.resize(size);
  int n = 0;
  if (EVP_DecryptInit_ex(dec_.get(), nullptr, nullptr, nullptr, nullptr) != 1 ||
      EVP_DecryptUpdate(dec_.get(), out.data(), &n, data, static_cast<int>(size)) != 1)
    return false;
  return static_cast<size_t>(n) == size;
}

}  // namespace standin
