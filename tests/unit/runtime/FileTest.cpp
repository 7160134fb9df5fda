/*
 * Exercises QelFile on real files and standard input, and the peer lookup on real sockets. The
 * logging tests tie a QelFile to a captured batch record and compare the whole message text, so
 * the order of the messages counts as much as their wording. The load test reads one file in
 * pieces through successive calls, and the socket test builds a loopback connection inside the
 * process.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FileLogCapture.h"
#include "Harness.h"
#include "QelDateRoutines.h"
#include "QelFile.h"
#include "QelUtilities.h"

namespace {

TEST(QelFile, OpenLogsKindSizeAndTimes) {
  vtest::TempDir dir;
  const std::string path = dir.File("in.txt");
  // A size above 999 makes the thousands separator show in the message: 1234 is logged as "1,234".
  vtest::WriteFile(path, std::string(1234, 'x'));
  FileLogCapture log;
  QelFile file;
  QELFILE_Init(file, &log.ctl);
  ASSERT_NE(file.fopen(path.c_str(), "r", "Import"), nullptr);
  EXPECT_STREQ(file.description, "Import");
  EXPECT_EQ(file.fopen(path.c_str(), "r", "Import"), file.stream);  // reopening closes first
  EXPECT_EQ(file.fclose(), 0);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(file.fclose(), 0);  // nothing left to close

  // fileStatus keeps its values after fclose, so the expected times can be taken from it here.
  // Nothing reads the file between the two opens, so one text serves for both blocks. The line
  // labelled created shows st_ctime.
  const std::string created = QelTimeAsString(file.fileStatus.st_ctime);
  const std::string accessed = QelTimeAsString(file.fileStatus.st_atime);
  const std::string opened = "QVM001N Opening Import file: " + path + "\n" +
                             "QVM001N File Information for: Import\n" +
                             "QVM001N \tFile Size: 1,234\n" + "QVM001N \tFile Created: " + created +
                             "\n" + "QVM001N \tFile Last Accessed: " + accessed + "\n";
  // The first closing line comes from the reopening and the second from the explicit fclose. The
  // last fclose, with no stream left, adds no line.
  EXPECT_EQ(log.Text(),
            opened + "QVM001N Closing file: Import\n" + opened + "QVM001N Closing file: Import\n");
}

TEST(QelFile, StandardInputAndFailures) {
  FileLogCapture log;
  QelFile file;
  QELFILE_Init(file, &log.ctl);
  // The name STDIN selects the process's own input stream instead of a file on disk. Its log has
  // no size or times, and no closing line because the stream stays open.
  EXPECT_EQ(file.fopen("STDIN", "r", "Scan"), stdin);
  EXPECT_EQ(file.fclose(), 0);
  EXPECT_EQ(file.stream, stdin);  // closing standard input does nothing
  EXPECT_EQ(log.Text(),
            "QVM001N Opening Scan file: STDIN\n"
            "QVM001N File Information for: Scan\n"
            "QVM001N \tFile is STDIN\n");

  FileLogCapture failed;
  QelFile missing;
  QELFILE_Init(missing, &failed.ctl);
  EXPECT_EQ(missing.fopen("/nonexistent/dir/file", "r", "Map"), nullptr);
  EXPECT_EQ(missing.stream, nullptr);
  // The reason follows the opening line as an error message, and no file information is logged
  // after it.
  EXPECT_EQ(failed.Text(),
            "QVM001N Opening Map file: /nonexistent/dir/file\n"
            "QVM001E Error opening file: No such file or directory\n");

  // Without a batch record nothing is logged.
  QelFile silent;
  QELFILE_Init(silent, nullptr);
  EXPECT_EQ(silent.fopen("/nonexistent", "r", "Map"), nullptr);
}

TEST(QelFile, LoadToStorageReturnsWhatWasRead) {
  vtest::TempDir dir;
  const std::string path = dir.File("data");
  vtest::WriteFile(path, "0123456789abcdefghij");  // 20 bytes

  // The size at open is known also to a silent record.
  FileLogCapture log;
  for (QelBatchControl* ctl : {static_cast<QelBatchControl*>(nullptr), &log.ctl}) {
    QelFile file;
    QELFILE_Init(file, ctl);
    ASSERT_NE(file.fopen(path.c_str(), "r", "Data"), nullptr);
    char buffer[64];
    // The filler makes a missing terminator visible: without one, the compared text would run on
    // into the letters z.
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(file.LoadToStorage(buffer, 8), 7u);  // size less one
    EXPECT_STREQ(buffer, "0123456");
    // 13 bytes are left although the size at open was 20.
    EXPECT_EQ(file.LoadToStorage(buffer, sizeof buffer), 13u);
    EXPECT_STREQ(buffer, "789abcdefghij");
    // At the end of the file the call returns 0 and still terminates the buffer, so the text of
    // the previous call does not remain.
    EXPECT_EQ(file.LoadToStorage(buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
  }
}

TEST(QelFile, PeerOfADescriptor) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The lookup returns text in every case here: empty for another kind of socket, the failed call
  // with its reason for a bad descriptor, and address:port for an internet peer.
  EXPECT_EQ(QELFILE_GetConnectionFromFile(pair[0]), "");  // not an internet socket
  close(pair[0]);
  close(pair[1]);
  EXPECT_EQ(QELFILE_GetConnectionFromFile(-1), "getpeername(Bad file descriptor)");

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  // The port was left 0 for bind, so the system chose a free one; this reads it back for the
  // connect below.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // The listening socket queues the connection, so connect can finish before accept is called and
  // one thread is enough.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int server = accept(listener, nullptr, nullptr);
  sockaddr_in local{};
  length = sizeof local;
  getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
  // Seen from the accepted end, the peer is the client's own local address. Its port is held in
  // network byte order and needs ntohs before it is printed.
  EXPECT_EQ(QELFILE_GetConnectionFromFile(server),
            "127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
  close(server);
  close(client);
  close(listener);
}

}  // namespace
