#include "QelTCPClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "QelBatch.h"
#include "QelUtilities.h"

int QelTCPClient_Init(QelTCPClient* client) {
  client->Close();
  client->resolverError = 0;
  std::memset(client->peerAddress, 0, sizeof client->peerAddress);
  client->osCode = static_cast<uint8_t>(GetOSVersion());
  client->state = 0;
  client->keyMissing = false;
  client->encryptionDropped = false;
  client->connectionTime = client->lastExchangeTime = 0;
  client->exchanges = client->bytesSent = client->bytesReceived = 0;
  client->bytesSaved = client->bytesGained = 0;
  client->failedExchanges = 0;
  client->owner = nullptr;
  client->replyHook = nullptr;
  (void)QELAES_Init(&client->aes);  // without a key, encryption stays unavailable
  return 1;
}

QelTCPClient::~QelTCPClient() { Close(); }

void QelTCPClient::Term() { Close(); }

void QelTCPClient::Shutdown() {
  DropInput();
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void QelTCPClient::Close() {
  DropInput();
  timedSocket_ = -1;  // a later socket may get the same number
  if (socket < 0) return;
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  socket = -1;
}

QelTCPReply QelTCPClient::Failed(uint8_t code) {
  // After a reply that did not arrive whole or does not add up, the stream cannot be framed
  // any more: later requests fail at once instead of reading stray bytes as a reply.
  if (code == kKRVO10ReceiveFailed) Shutdown();
  ++failedExchanges;
  return QelTCPReply::Made(code);
}

int QelTCPClient::ReceiveCounted(void* buffer, size_t n) {
  constexpr size_t kInputBlock = 16384;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t got = std::min(n, inputEnd_ - inputStart_);
  if (got) std::memcpy(out, input_.data() + inputStart_, got);
  inputStart_ += got;
  while (got < n) {
    const size_t want = n - got;
    if (want >= kInputBlock) {  // large data goes straight to its place
      long r = QELTCP_Receive(socket, out + got, want);
      if (r > 0) {
        bytesReceived += static_cast<uint64_t>(r);
        got += static_cast<size_t>(r);
      }
      break;
    }
    if (input_.size() < kInputBlock) input_.resize(kInputBlock);
    if (timedSocket_ != socket) {
      timedSocket_ = socket;
      timed_ = QELTCP_SetReceiveTimeout(socket);
    }
    const long r = timed_ ? QELTCP_RecvTimed(socket, input_.data(), input_.size())
                          : QELTCP_RecvSome(socket, input_.data(), input_.size());
    if (r <= 0) break;
    bytesReceived += static_cast<uint64_t>(r);
    const size_t take = std::min(want, static_cast<size_t>(r));
    std::memcpy(out + got, input_.data(), take);
    got += take;
    inputStart_ = take;
    inputEnd_ = static_cast<size_t>(r);
  }
  return got == n ? 1 : 0;
}

QelTCPReply QelTCPClient::Send(const QelTCPRequest& request) {
  QelBatch_SafePoint();  // every request is a point where the run may end
  QelTCPRequest out = request;
  out.flags |= kQelTCPFlagClient1 | kQelTCPFlagClient2;
  out.flags &= ~kQelTCPFlagEncrypted;
  out.compressionSaving = 0;
  out.padCount = 0;
  out.osCode = osCode;
  if (!out.data) out.dataLength = 0;

  const uint8_t* data = static_cast<const uint8_t*>(out.data);
  std::vector<uint8_t> compressed, encrypted;
  if (QelTCPClient_Shrink(deflater_, data, out.dataLength, compressed)) {
    out.compressionSaving = out.dataLength - static_cast<uint32_t>(compressed.size());
    out.dataLength = static_cast<uint32_t>(compressed.size());
    data = compressed.data();
  }
  if ((state & kQelTCPStateEncrypt) && out.dataLength != 0) {
    // The server demands encryption: without a working cipher nothing goes out in clear.
    if (!aes.Encrypt(data, out.dataLength, encrypted)) {
      keyMissing = !aes.Ready();
      return Failed(kKRVO10SendFailed);
    }
    out.flags |= kQelTCPFlagEncrypted;
    out.padCount = static_cast<uint8_t>(encrypted.size() - out.dataLength);
    data = encrypted.data();
  }

  size_t dataBytes = size_t{out.dataLength} + out.padCount;
  wire_.resize(kQelTCPRequestHeaderSize + dataBytes);
  QelTCPWire_PutRequestHeader(out, wire_.data());
  if (dataBytes) std::memcpy(wire_.data() + kQelTCPRequestHeaderSize, data, dataBytes);
  if (socket < 0 || !QELTCP_SendAll(socket, wire_.data(), wire_.size()))
    return Failed(kKRVO10SendFailed);
  bytesSent += wire_.size();
  bytesSaved += out.compressionSaving;

  uint8_t header[kQelTCPReplyHeaderSize];
  if (!ReceiveCounted(header, 4)) return Failed(kKRVO10ReceiveFailed);
  uint32_t total = QelGetBE32(header);
  if (total < kQelTCPReplyHeaderSize) return Failed(kKRVO10ReceiveFailed);
  if (!ReceiveCounted(header + 4, kQelTCPReplyHeaderSize - 4)) return Failed(kKRVO10ReceiveFailed);

  QelTCPReply reply;
  QelTCPWire_GetReplyHeader(header, reply);
  bool encrypt = reply.serverLevel >= 4;
  // The first reply decides; once the link is encrypted it never drops back to clear text
  // (a reply that says so is forged or a downgrade): the connection ends here.
  if (!encrypt && (state & kQelTCPStateEncrypt)) {
    encryptionDropped = true;
    return Failed(kKRVO10ReceiveFailed);
  }
  uint32_t wireData = total - static_cast<uint32_t>(kQelTCPReplyHeaderSize);
  // Nothing in the header is trusted.
  bool wellFormed = total <= kQelTCPReplyCap &&
                    uint64_t{reply.dataLength} + reply.padCount == wireData &&
                    uint64_t{reply.dataLength} + reply.compressionSaving <= kQelTCPReplyCap;
  if (wellFormed && encrypt && reply.dataLength != 0)
    wellFormed = wireData % QELAES::kChunk == 0 && reply.padCount < QELAES::kChunk;
  if (!wellFormed) return Failed(kKRVO10ReceiveFailed);
  if (wireData != 0) {
    reply.block = std::make_unique_for_overwrite<uint8_t[]>(wireData);
    if (!ReceiveCounted(reply.block.get(), wireData)) return Failed(kKRVO10ReceiveFailed);
  }
  // Without a usable link key the data cannot be read; it is not handed out as it came.
  if (encrypt && reply.dataLength != 0 &&
      !aes.Decrypt(reply.block.get(), wireData, reply.block.get())) {
    keyMissing = !aes.Ready();
    return Failed(kKRVO10ReceiveFailed);
  }
  if (reply.compressionSaving != 0) {
    uint32_t expanded = reply.dataLength + reply.compressionSaving;
    auto block = std::make_unique_for_overwrite<uint8_t[]>(expanded);
    if (!inflater_.Expand(reply.block.get(), reply.dataLength, block.get(), expanded))
      return Failed(kKRVO10ReceiveFailed);
    bytesGained += reply.compressionSaving;
    reply.block = std::move(block);
    reply.dataLength = expanded;
    reply.compressionSaving = 0;
    reply.padCount = 0;
    reply.totalLength = static_cast<uint32_t>(kQelTCPReplyHeaderSize) + expanded;
  }
  if (reply.dataLength == 0) reply.block.reset();

  if (encrypt) state |= kQelTCPStateEncrypt;
  ++exchanges;
  lastExchangeTime = time(nullptr);
  if (replyHook) replyHook(*this, reply);
  return reply;
}
