// The link cipher: AES-256 in ECB mode over 32-byte chunks, zero-filled at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QelLinkKey.h"

struct evp_cipher_ctx_st;

struct QelCipherContextFree {
  void operator()(evp_cipher_ctx_st* ctx) const;
};
using QelCipherContext = std::unique_ptr<evp_cipher_ctx_st, QelCipherContextFree>;

struct QELAES {
  static constexpr size_t kChunk = 32;

  QelCipherContext encryptSchedule;  // key schedule for encryption
  QelCipherContext decryptSchedule;  // key schedule for decryption
  int mode = 0;                      // 0: ECB, no initialisation vector
  std::string keyError;              // why no key schedule could be made (no key material)

  // Encrypts `size` bytes into `out`, sized up to a multiple of 32 and zero-filled.
  // Returns false for size 0 or on failure (out cleared).
  [[nodiscard]] bool Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  // Decrypts every whole 32-byte chunk of `size` bytes into `out` (size bytes; a trailing
  // partial chunk stays zero). `out` may equal `data`. Returns false for size 0 or on failure.
  [[nodiscard]] bool Decrypt(const uint8_t* data, size_t size, uint8_t* out);

  bool Ready() const { return encryptSchedule && decryptSchedule; }
};

// Loads the link key setting and makes both key schedules; false when that fails.
[[nodiscard]] bool QELAES_Init(QELAES* aes);
// The same with a given key.
[[nodiscard]] bool QELAES_InitWithKey(QELAES* aes, const QelLinkKey& key);
