// KRVO10SFTP against a real OpenSSH server on loopback: download, upload, listing, host keys.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"

using namespace vtest;

namespace {

// sshd insists on being started by its full path, so a bare name looked up through PATH would not
// do here.
constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kUseradd = "/usr/sbin/useradd";
// Set on the throw-away account and written to the file pw. The download test also searches the
// program's messages for it, so it must be text that would not turn up there by chance.
constexpr const char* kPassword = "s3cret-Pw";

// Callers look at the exit code alone. The input goes to the tool's standard input, which is how
// chpasswd gets the password without it appearing in an argument list.
RunResult Tool(const std::string& program, const std::vector<std::string>& args,
               const std::string& input = "") {
  RunOptions o;
  o.args = args;
  o.stdinData = input;
  return RunProgram(program, o);
}

// Makes a full TCP connection and drops it at once. On loopback a port without a listener refuses
// immediately, so SetUp can poll with this without long waits.
bool PortOpen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

// Noon UTC of the day: the program runs with TZ=UTC, whatever zone the test runs in.
void SetModified(const std::string& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // timegm reads the fields as UTC where mktime would apply the local zone. The two entries are
  // access and modification time; 2021-09-18 arrives here as tm_year 121, tm_mon 8, tm_mday 18.
  const timeval times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
  utimes(path.c_str(), times);
}

// Today in UTC, the program's zone.
std::string Today(const char* format) {
  const time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// sshd with internal-sftp for a throw-away user whose home holds the folder "archive".
class SftpServer : public ::testing::Test {
 protected:
  // The steps depend on each other: the account must exist before it gets a password and owns its
  // home, sshd_config needs the host key and the port, and known hosts needs the port too. When a
  // step skips or fails, the test body is left out but TearDown still runs.
  void SetUp() override {
    if (access(kSshd, X_OK) != 0 || access(kUseradd, X_OK) != 0)
      GTEST_SKIP() << "OpenSSH sshd or useradd not installed; SFTP tests need both";
    if (geteuid() != 0) GTEST_SKIP() << "SFTP tests create a system user and need root";
    // The user's home lies inside this directory, and the SFTP session runs as that user, who
    // needs search permission here to reach the archive folder.
    chmod(dir_.path().c_str(), 0755);
    // sshd's directory for privilege separation, without which it does not start on systems that
    // use this path. The result is ignored because the directory may already be there.
    mkdir("/run/sshd", 0755);
    // The process id keeps the account names of test processes running at the same time apart.
    user_ = "vsftp" + std::to_string(getpid());
    home_ = dir_.File("home");
    // useradd may find the account files locked by a test running beside this one.
    bool added = false;
    // At most 100 tries with 100 ms between them, so about ten seconds plus the run time of
    // useradd. Every failure is tried again, whatever its cause.
    for (int attempt = 0; attempt < 100 && !added; ++attempt) {
      added = Tool(kUseradd, {"-m", "-d", home_, "-s", "/bin/bash", user_}).exitCode == 0;
      if (!added) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(added) << "useradd " << user_;
    // Set after the assertion, so that TearDown deletes an account only if this test created it.
    userAdded_ = true;
    bool passwordSet = false;
    for (int attempt = 0; attempt < 100 && !passwordSet; ++attempt) {
      passwordSet = Tool("/usr/sbin/chpasswd", {}, user_ + ":" + kPassword + "\n").exitCode == 0;
      if (!passwordSet) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(passwordSet);
    // The key that sshd presents. Its public half, hostkey.pub, is what TrustKey records for a
    // client that is to accept the server.
    ASSERT_EQ(
        Tool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", dir_.File("hostkey")})
            .exitCode,
        0);
    // A second key that sshd is not given. Recording otherkey.pub in known hosts makes the server
    // look as if its host key had changed.
    ASSERT_EQ(
        Tool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", dir_.File("otherkey")})
            .exitCode,
        0);
    archive_ = home_ + "/archive";
    mkdir(archive_.c_str(), 0755);
    // The archive folder was just made by root; without the change of owner the uploads, which run
    // as the throw-away user, could not create files in it.
    ASSERT_EQ(Tool("chown", {"-R", user_, home_}).exitCode, 0);

    // The same number has to reach sshd_config, the known hosts entry and QELSFTPPORT; if one
    // differs, the client misses the server or does not find its key.
    port_ = FreePort();
    // With PAM and keyboard-interactive logon off, sshd checks the plain password itself,
    // independent of the machine's PAM setup. internal-sftp runs within sshd, so no separate
    // server program is needed.
    WriteFile(dir_.File("sshd_config"),
              "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                  dir_.File("hostkey") + "\nPidFile " + dir_.File("sshd.pid") +
                  "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                  "PermitRootLogin no\nAllowUsers " +
                  user_ + "\nSubsystem sftp internal-sftp\n");
    RunOptions o;
    // -D keeps sshd in the foreground, so that sshd_ holds the real server process and can stop
    // it. -e sends its log to standard error, where the logon test reads it.
    o.args = {"-D", "-e", "-f", dir_.File("sshd_config")};
    ASSERT_TRUE(sshd_.Start(kSshd, o));
    bool listening = false;
    // sshd needs a moment between its start and its first accept. The wait ends as soon as a
    // connection succeeds, or after about five seconds.
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
      listening = PortOpen(port_);
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(listening) << sshd_.StandardError();

    // The client gets a HOME of its own, so the known hosts of whoever runs the tests are neither
    // read nor overwritten.
    clientHome_ = dir_.File("client");
    mkdir(clientHome_.c_str(), 0700);
    mkdir((clientHome_ + "/.ssh").c_str(), 0700);
    TrustKey("hostkey.pub");
    WriteFile(dir_.File("pw"), std::string(kPassword) + "\n");
    chmod(dir_.File("pw").c_str(), 0600);
    WriteFile(dir_.File("wrongpw"), "not-the-password\n");
  }

  void TearDown() override {
    // The server goes first, because userdel refuses an account that still has processes running.
    if (sshd_.Running()) sshd_.Stop();
    if (userAdded_) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        // Success and any failure other than the lock both end the loop, since waiting would not
        // change them. -r removes the home as well.
        if (Tool("/usr/sbin/userdel", {"-r", user_}).exitCode != 10) break;  // 10: files locked
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  // Records the named public key as the server's key in the client's known hosts.
  void TrustKey(const std::string& publicKeyFile) {
    std::string key = ReadFile(dir_.File(publicKeyFile));
    WriteFile(clientHome_ + "/.ssh/known_hosts",
              "[127.0.0.1]:" + std::to_string(port_) + " " + key);
  }

  void Put(const std::string& name, const std::string& content, int year, int month, int day) {
    WriteFile(archive_ + "/" + name, content);
    // The time is set after the write, which would otherwise reset it to now; the choice of the
    // newest file depends on it.
    SetModified(archive_ + "/" + name, year, month, day);
  }

  RunResult Sftp(std::vector<std::string> args, const std::string& input = "",
                 const std::string& passwordFile = "pw") {
    RunOptions o;
    o.args = {"-F", "127.0.0.1", "-u", user_, "-p", dir_.File(passwordFile)};
    // Added after the defaults, so a case can give an option a second time, as the logon case with
    // its own -p does.
    o.args.insert(o.args.end(), args.begin(), args.end());
    // TZ fixes the times in the listing and the date in a default upload name; SetModified and
    // Today work in UTC to match.
    o.env = {{"HOME", clientHome_}, {"QELSFTPPORT", std::to_string(port_)}, {"TZ", "UTC"}};
    o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "QELSFTPVERBOSITY"};
    o.stdinData = input;
    return RunProgram("KRVO10SFTP", o);
  }

  // Declared first and therefore destroyed last, after sshd_, whose configuration, keys and pid
  // file lie in it.
  TempDir dir_;
  std::string user_, home_, archive_, clientHome_;
  int port_ = 0;
  bool userAdded_ = false;
  BackgroundProcess sshd_;
};

// Without options the file of 2021-09-18 must win although other_20211001.txt is newer, which
// shows that a default pattern is at work. A date leads straight to a name, 2021-09-17 to
// inventory_20210917.txt, even when -P matches nothing.
TEST_F(SftpServer, DownloadsNewestOrDatedInventory) {
  Put("inventory_20210917.txt", "first\n", 2021, 9, 17);
  Put("inventory_20210918.txt", "second\nline two\n", 2021, 9, 18);
  Put("other_20211001.txt", "not an inventory\n", 2021, 10, 1);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    const char* message;
  } cases[] = {
      {"newest matching file",
       {},
       0,
       "second\nline two\n",
       "Downloading file 'archive/inventory_20210918.txt'"},
      {"dated file whatever the pattern",
       {"-D", "2021-09-17", "-P", "nothing*"},
       0,
       "first\n",
       "Downloading file 'archive/inventory_20210917.txt'"},
      {"pattern picks the other file",
       {"-P", "other_*"},
       0,
       "not an inventory\n",
       "Downloading file 'archive/other_20211001.txt'"},
      {"date that does not parse", {"-D", "2021-99-99x"}, 1, "", "Failed to parse date"},
      {"dated file that is missing",
       {"-D", "2020-01-01"},
       1,
       "",
       "Failed to pen file for reading: "},
      {"no file matches",
       {"-P", "nothing*"},
       1,
       "",
       "No file matching 'nothing*' found in folder 'archive'"},
      {"folder missing", {"-i", "nosuch", "-D", "2021-09-17"}, 1, "", "Directory listing failed"},
  };
  for (const Case& c : cases) {
    RunResult r = Sftp(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.Describe() << "\n" << r.err;
    // Standard output carries the file's bytes and nothing else, so it must stay empty when the
    // download fails; messages go to standard error.
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=" + std::to_string(c.exitCode) + ")")) << c.name;
    EXPECT_FALSE(Has(r.err, kPassword)) << c.name;
  }
}

TEST_F(SftpServer, DownloadsLargeFileUnchanged) {
  std::string content;
  // Numbered lines make a lost, repeated or swapped block visible. The zero byte and the last line
  // without a newline catch a copy that handles the data as C strings or as lines.
  for (int i = 0; content.size() < 100000; ++i) content += "line " + std::to_string(i) + "\n";
  content.push_back('\0');
  content += "tail";
  Put("inventory_20210918.txt", content, 2021, 9, 18);
  RunResult r = Sftp({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, content);
}

TEST_F(SftpServer, UploadsStandardInput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string remote;  // file expected in the folder, "" for none
    const char* message;
  } cases[] = {
      {"named upload",
       {"-U", "-f", "pick.txt"},
       "StartHeaderText~P~1~LTO1~EndHeaderText\n",
       "pick.txt",
       "Uploading file 'archive/pick.txt'"},
      {"dated name", {"-U"}, "rows\n", Today("upload_%Y%m%d.txt"), "bytes written"},
      {"empty input uploads an empty file",
       {"-U", "-f", "empty.txt"},
       "",
       "empty.txt",
       "Input file is empty"},
      {"empty input skipped with N",
       {"-U", "-N", "-f", "skipped.txt"},
       "",
       "",
       "Skipping upload due to empty file"},
  };
  for (const Case& c : cases) {
    RunResult r = Sftp(c.args, c.input);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
    if (!c.remote.empty()) {
      const std::string path = archive_ + "/" + c.remote;
      ASSERT_TRUE(FileExists(path)) << c.name;
      EXPECT_EQ(ReadFile(path), c.input) << c.name;
      // The test runs as root and could read the file whatever its mode, so the owner's read bit
      // has to be checked on its own.
      struct stat info {};
      stat(path.c_str(), &info);
      EXPECT_NE(info.st_mode & S_IRUSR, 0u) << c.name << ": uploaded file must be readable";
    }
  }
  EXPECT_FALSE(FileExists(archive_ + "/skipped.txt"));

  // A larger upload reports the running total and replaces an older file of that name.
  std::string big(25000, 'x');
  RunResult r = Sftp({"-U", "-f", "pick.txt"}, big);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(archive_ + "/pick.txt"), big);
  EXPECT_TRUE(Has(r.err, "-      25,000 bytes written")) << r.err;

  // An upload does not create a missing folder: opening the remote file fails and the run ends
  // with 1.
  RunResult refused = Sftp({"-U", "-i", "nosuch", "-f", "x.txt"}, "data\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Has(refused.err, "Failed to pen file for writing: ")) << refused.err;

  // Standard input that cannot be read (a directory) leaves the remote file as it was.
  RunOptions o;
  // The shell takes the program path as $0 and the rest as $@. Opening / for reading succeeds but
  // reading from it fails, and exec makes the exit code the program's own.
  o.args = {"-c",
            "exec \"$0\" \"$@\" < /",
            BinPath("KRVO10SFTP"),
            "-F",
            "127.0.0.1",
            "-u",
            user_,
            "-p",
            dir_.File("pw"),
            "-U",
            "-f",
            "pick.txt"};
  o.env = {{"HOME", clientHome_}, {"QELSFTPPORT", std::to_string(port_)}, {"TZ", "UTC"}};
  o.unsetEnv = {"KRVOSTDERRDIR", "KRVOSLACKURL", "QELSFTPVERBOSITY"};
  RunResult unreadable = RunProgram("/bin/sh", o);
  EXPECT_EQ(unreadable.exitCode, 1) << unreadable.err;
  EXPECT_TRUE(Has(unreadable.err, "Read of standard input failed: Is a directory"))
      << unreadable.err;
  // A read error must not pass for the end of the input: an empty input is a valid upload and
  // would have replaced pick.txt with an empty file.
  EXPECT_FALSE(Has(unreadable.err, "Input file is empty"));
  EXPECT_EQ(ReadFile(archive_ + "/pick.txt"), big);
}

TEST_F(SftpServer, ListsFolderOnly) {
  Put("inventory_20210918.txt", "x\n", 2021, 9, 18);
  mkdir((archive_ + "/old").c_str(), 0755);
  RunResult r = Sftp({"-O"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The listing is part of the messages on standard error; standard output stays reserved for file
  // content.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Has(r.err, "Type-------Size-------Date-------Time-------Name")) << r.err;
  // The size 2 is that of "x\n", and the time is the noon that SetModified gave the file.
  EXPECT_TRUE(Has(r.err, "File                2 2021-09-18 12:00:00   inventory_20210918.txt"))
      << r.err;
  EXPECT_TRUE(Has(r.err, "Folder     ")) << r.err;
  // Listing failures do not change the run code of O.
  RunResult missing = Sftp({"-O", "-i", "nosuch"});
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_TRUE(Has(missing.err, "Directory listing failed")) << missing.err;
}

TEST_F(SftpServer, RefusesUnknownHostKeysAndBadLogons) {
  Put("inventory_20210918.txt", "x\n", 2021, 9, 18);
  struct Case {
    const char* name;
    const char* trusted;  // public key written to known hosts, nullptr for an empty file
    const char* passwordFile;
    std::vector<std::string> extra;
    const char* message;
    // Whether sshd must have seen a password attempt. With an unknown or changed host key the
    // client has to stop before it sends the password.
    bool passwordSent;
  } cases[] = {
      {"host not in known hosts",
       nullptr,
       "pw",
       {},
       "Failed to open site: Host key for server is not in the known hosts file",
       false},
      {"host key changed",
       "otherkey.pub",
       "pw",
       {},
       "Failed to open site: Host key for server changed",
       false},
      {"wrong password", "hostkey.pub", "wrongpw", {}, "Failed to authenticate: ", true},
      {"password on the command line",
       "hostkey.pub",
       "pw",
       {"-p", "-secret"},
       "FTP Password must name a password file or be '+'",
       false},
  };
  for (const Case& c : cases) {
    if (c.trusted == nullptr) {
      WriteFile(clientHome_ + "/.ssh/known_hosts", "");
    } else {
      TrustKey(c.trusted);
    }
    // sshd_ collects the log of the whole test, so the length before the run marks where this
    // case's part begins.
    const size_t logBefore = sshd_.StandardError().size();
    RunResult r = Sftp(c.extra, "", c.passwordFile);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
    // The log comes from another process and may arrive after the client has ended; without the
    // pause an attempt could be missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string log = sshd_.StandardError().substr(logBefore);
    // sshd writes "password for" in its lines on accepted and on failed password logons alike.
    EXPECT_EQ(Has(log, "password for"), c.passwordSent) << c.name << "\n" << log;
  }
}

TEST_F(SftpServer, PortFromEnvironment) {
  Put("inventory_20210918.txt", "x\n", 2021, 9, 18);
  RunOptions o;
  o.args = {"-F", "127.0.0.1", "-u", user_, "-p", dir_.File("pw")};
  // 0x16 is 22 in hexadecimal. It must be refused as text that is not a decimal number, not read
  // as a port. The Sftp helper is not used here because it sets the variable itself.
  o.env = {{"HOME", clientHome_}, {"QELSFTPPORT", "0x16"}};
  RunResult bad = RunProgram("KRVO10SFTP", o);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(Has(bad.err, "QELSFTPPORT is not a valid port: 0x16")) << bad.err;
  // Without the variable the default port 22 is tried (nothing listens there on loopback, or
  // a server whose key is not trusted answers): the run fails.
  o.env = {{"HOME", clientHome_}};
  // Removed explicitly, since a value in the environment of the test run would otherwise reach the
  // program.
  o.unsetEnv = {"QELSFTPPORT"};
  RunResult defaultPort = RunProgram("KRVO10SFTP", o);
  EXPECT_EQ(defaultPort.exitCode, 1);
  EXPECT_TRUE(Has(defaultPort.err, "Failed to open site: ")) << defaultPort.err;
}

}  // namespace
