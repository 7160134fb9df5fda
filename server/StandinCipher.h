// The link cipher of the stand-in: AES-256 in ECB mode over 32-byte chunks, zero-filled,
// with the installation's link key.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "StandinBytes.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace standin {

using LinkKey = std::array<uint8_t, 32>;

// Reads the link key from KRVOLINKKEY, else from the file named by KRVOLINKKEYFILE (default
// /etc/vellamorn/link.key). Empty when neither gives 64 hexadecimal digits; error names the cause
// (never the key).
std::optional<LinkKey> LoadLinkKey(std::string& error);
bool ParseLinkKey(std::string_view text, LinkKey& key);

class LinkCipher {
 public:
  explicit LinkCipher(const LinkKey& key);
  ~LinkCipher();
  LinkCipher(const LinkCipher&) = delete;
  LinkCipher& operator=(const LinkCipher&) = delete;

  bool ok() const { return ok_; }
  // The data zero-filled to a multiple of 32 bytes and encrypted; false when size is 0.
  bool Encrypt(const uint8_t* data, size_t size, Bytes& out);
  // Decrypts size bytes (a multiple of 32).
  bool Decrypt(const uint8_t* data, size_t size, Bytes& out);

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const;
  };
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> enc_, dec_;
  bool ok_ = false;
};

}  // namespace standin
