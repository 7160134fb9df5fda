/*
 * Prepares one OpenSSL context per direction from the same key and reuses both for every buffer.
 * An init function must have succeeded first; without a schedule, Encrypt and Decrypt return
 * false. RunChunks serves both, since the direction is stored in the context. Each run changes the
 * context's state, so one QELAES must not be used by two threads at once.
 */
#include "QELAES.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

// Defined here because the header only forward-declares the OpenSSL type.
void QelCipherContextFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

namespace {

QelCipherContext MakeSchedule(const QelLinkKey& key, int encrypt) {
  QelCipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypt) != 1)
    return nullptr;
  // With padding on, EVP would add a block when encrypting and hold back the last one when
  // decrypting. RunChunks relies on output being as long as input.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  return ctx;
}

// Runs whole chunks through a prepared schedule; the key stays, only the operation restarts.
bool RunChunks(evp_cipher_ctx_st* ctx, const uint8_t* in, size_t size, uint8_t* out) {
  // The null arguments keep cipher and key, and -1 keeps the direction chosen in MakeSchedule.
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nullptr, -1) != 1) return false;
  size_t done = 0;
  while (done < size) {
    // EVP takes int lengths; keep each call well inside that range.
    size_t step = std::min<size_t>(size - done, size_t{1} << 30);
    int outLength = 0;
    // Callers pass multiples of 32 and 2^30 is one too, so each step holds whole AES blocks and
    // must come out at the same length.
    if (EVP_CipherUpdate(ctx, out + done, &outLength, in + done, static_cast<int>(step)) != 1 ||
        static_cast<size_t>(outLength) != step)
      return false;
    done += step;
  }
  int finalLength = 0;
  return EVP_CipherFinal_ex(ctx, out + done, &finalLength) == 1 && finalLength == 0;
}

}  // namespace

bool QELAES::Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size == 0 || !encryptSchedule) return false;
  // Rounds up to whole chunks: 33 becomes (33 + 31) / 32 * 32 = 64, while 32 stays 32.
  size_t padded = (size + kChunk - 1) / kChunk * kChunk;
  out.assign(padded, 0);
  std::memcpy(out.data(), data, size);
  // Encryption runs in place over the padded copy. On failure the buffer may still hold plain
  // text, so it is cleared.
  if (!RunChunks(encryptSchedule.get(), out.data(), padded, out.data())) {
    out.clear();
    return false;
  }
  return true;
}

bool QELAES::Decrypt(const uint8_t* data, size_t size, uint8_t* out) {
  if (size == 0 || !decryptSchedule) return false;
  // Rounds down: of 70 bytes 64 are decrypted and the last 6 are zeroed. Below 32 bytes nothing is
  // decrypted and the output is all zeros, still with a true result.
  size_t whole = size / kChunk * kChunk;
  if (!RunChunks(decryptSchedule.get(), data, whole, out)) return false;
  std::memset(out + whole, 0, size - whole);
  return true;
}

bool QELAES_InitWithKey(QELAES* aes, const QelLinkKey& key) {
  *aes = QELAES{};
  aes->encryptSchedule = MakeSchedule(key, 1);
  aes->decryptSchedule = MakeSchedule(key, 0);
  // If only one schedule could be made it is dropped too, so an object has either both or neither.
  if (!aes->Ready()) {
    aes->encryptSchedule.reset();
    aes->decryptSchedule.reset();
    aes->keyError = "the link cipher cannot be set up";
    return false;
  }
  return true;
}

bool QELAES_Init(QELAES* aes) {
  QelLinkKey key{};
  std::string error;
  if (!QelLinkKey_Load(key, error)) {
    *aes = QELAES{};
    // Set after the reset, which would otherwise erase the reason.
    aes->keyError = error;
    return false;
  }
  bool ok = QELAES_InitWithKey(aes, key);
  // The contexts hold their own expanded key, so the local copy can be wiped whether or not the
  // setup worked.
  OPENSSL_cleanse(key.data(), key.size());
  return ok;
}
