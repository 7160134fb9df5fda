// SSH session and SFTP channel to a vault provider's file server.
#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <memory>

struct QelBatchControl;

struct QelSFTPSessionDeleter {
  void operator()(ssh_session session) const { ssh_free(session); }
};
struct QelSFTPChannelDeleter {
  void operator()(sftp_session sftp) const { sftp_free(sftp); }
};

struct QelSFTPHelper {
  QelSFTPHelper() = default;
  ~QelSFTPHelper() { Term(); }
  QelSFTPHelper(const QelSFTPHelper&) = delete;
  QelSFTPHelper& operator=(const QelSFTPHelper&) = delete;

  std::unique_ptr<ssh_session_struct, QelSFTPSessionDeleter> session;
  std::unique_ptr<sftp_session_struct, QelSFTPChannelDeleter> sftp;
  QelBatchControl* batch = nullptr;
  int connectStatus = -1;  // result of the SSH connect; -1 while not connected
  int verbosity = 0;       // log verbosity of the SSH library
  int port = 22;

  // 1 when the SFTP channel is ready; else 0 after logging why and disconnecting. The host
  // key must be recorded for this host in the known-hosts file before the password is sent.
  [[nodiscard]] int Connect(const char* host, const char* user, const char* password);
  void Disconnect();
  void Term() { Disconnect(); }

  // Error text of the SSH session.
  const char* Error() const;
};

// Resets the helper and reads QELSFTPVERBOSITY and QELSFTPPORT. False (after logging) when
// QELSFTPPORT is not a port number.
bool QELSFTP_Helper_Init(QelSFTPHelper* helper, QelBatchControl* batch);
