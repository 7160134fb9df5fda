// The client's reading of a reply: framing, lengths, expansion and decryption. The first byte
// chooses whether the link is encrypted (with a test key); the rest is what the server sends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "QelTCPClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 128 * 1024) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  const int buffer = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // The whole reply is queued before the request goes out; the peer then ends its side.
  const uint8_t* reply = data + 1;
  size_t left = size - 1;
  while (left > 0) {
    const ssize_t n = write(ends[1], reply, left);
    if (n <= 0) break;
    reply += n;
    left -= static_cast<size_t>(n);
  }
  shutdown(ends[1], SHUT_WR);

  QelTCPClient client;
  QelTCPClient_Init(&client);
  if (data[0] & 1) {
    QelLinkKey key;
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    if (!QELAES_InitWithKey(&client.aes, key)) return 0;
    client.state |= kQelTCPStateEncrypt;
  }
  client.socket = ends[0];
  static const uint8_t kRequestData[8] = {'V', '0', '0', '1'};
  QelTCPRequest request;
  request.functionCode = 12;
  request.data = kRequestData;
  request.dataLength = sizeof kRequestData;
  QelTCPReply answer = client.Send(request);
  for (uint32_t i = 0; i < answer.RecordCount(); ++i) (void)answer.Record(i);
  client.Close();
  close(ends[1]);
  return 0;
}
