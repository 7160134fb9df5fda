/*
 * Opens and closes one password-authenticated SFTP connection through libssh and reports failures
 * to the batch log. QELSFTP_Helper_Init comes first: it supplies the batch, port and verbosity
 * that Connect uses. Connect then builds the SSH session, checks the host key, authenticates and
 * starts SFTP on top. Each failure after the session exists goes through Disconnect, so no
 * half-open session remains.
 */
#include "QelSFTP_Helper.h"

#include <cstdlib>
#include <string>

#include "QelBatch.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

// Why a host key was not accepted.
const char* HostKeyRefusal(QelSFTPHelper* helper, ssh_known_hosts_e state) {
  switch (state) {
    case SSH_KNOWN_HOSTS_CHANGED:
      return "Host key for server changed (possible attack); connection refused";
    case SSH_KNOWN_HOSTS_OTHER:
      return "Host key type for server differs from the known key; connection refused";
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      return "Known hosts file not found; host key cannot be verified";
    case SSH_KNOWN_HOSTS_UNKNOWN:
      return "Host key for server is not in the known hosts file; connection refused";
    default:
      // SSH_KNOWN_HOSTS_ERROR lands here, and the session's own error text explains it.
      return helper->Error();
  }
}

}  // namespace

bool QELSFTP_Helper_Init(QelSFTPHelper* helper, QelBatchControl* batch) {
  helper->Disconnect();
  helper->batch = batch;
  helper->connectStatus = -1;
  helper->verbosity = 0;
  helper->port = 22;
  if (const char* text = std::getenv("QELSFTPVERBOSITY")) {
    const long value = std::strtol(text, nullptr, 10);
    // Once the variable is set, the level is at least 4: "2" or text that is not a number gives 4,
    // "6" stays 6.
    helper->verbosity = value > 3 ? static_cast<int>(value) : 4;
  }
  if (const char* text = std::getenv("QELSFTPPORT")) {
    int64_t value;
    // A bad port fails the initialisation instead of falling back to 22.
    if (!QelParseDecimal(text, 1, 65535, value)) {
      batch->Print(QEL_ERROR, 0, "QELSFTPPORT is not a valid port: %s", QelLogSafe(text).c_str());
      return false;
    }
    helper->port = static_cast<int>(value);
  }
  return true;
}

const char* QelSFTPHelper::Error() const {
  return session ? ssh_get_error(session.get()) : "no session";
}

// Returns 1 when SFTP is ready, 0 after a logged failure. Error text belongs to the session, so it
// is printed before Disconnect frees it.
int QelSFTPHelper::Connect(const char* host, const char* user, const char* password) {
  Disconnect();
  session.reset(ssh_new());
  if (!session) {
    batch->Print(QEL_ERROR, 0, "Failed to initialize Internet connection");
    return 0;
  }
  ssh_session s = session.get();
  ssh_options_set(s, SSH_OPTIONS_HOST, host);
  ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, user);
  // The client's files (known hosts, configuration) live under $HOME/.ssh.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    const std::string directory = std::string(home) + "/.ssh";
    ssh_options_set(s, SSH_OPTIONS_SSH_DIR, directory.c_str());
  }

  batch->Print(QEL_NOTICE, 0, "Opening FTP site %s", host);
  // The result is kept because Disconnect calls ssh_disconnect only after a successful connect.
  connectStatus = ssh_connect(s);
  if (connectStatus != SSH_OK) {
    batch->Print(QEL_WARNING, 0, "Failed to open site: %s", Error());
    Disconnect();
    return 0;
  }
  const ssh_known_hosts_e known = ssh_session_is_known_server(s);
  if (known != SSH_KNOWN_HOSTS_OK) {
    batch->Print(QEL_WARNING, 0, "Failed to open site: %s", HostKeyRefusal(this, known));
    Disconnect();
    return 0;
  }
  // The password is sent only once the host key has matched. The null user name makes libssh use
  // SSH_OPTIONS_USER.
  if (ssh_userauth_password(s, nullptr, password) != SSH_AUTH_SUCCESS) {
    batch->Print(QEL_WARNING, 0, "Failed to authenticate: %s", Error());
    Disconnect();
    return 0;
  }
  sftp.reset(sftp_new(s));
  if (!sftp) {
    batch->Print(QEL_WARNING, 0, "Error allocating SFTP session: %s", Error());
    Disconnect();
    return 0;
  }
  if (sftp_init(sftp.get()) != SSH_OK) {
    batch->Print(QEL_WARNING, 0, "Error initializing SFTP session: %s", Error());
    Disconnect();
    return 0;
  }
  return 1;
}

void QelSFTPHelper::Disconnect() {
  // The SFTP session runs over the SSH session, so it goes first. Repeated calls are harmless.
  sftp.reset();
  if (session) {
    if (connectStatus == SSH_OK) ssh_disconnect(session.get());
    connectStatus = -1;
    session.reset();
  }
}
