// CGI mode: header lines, Content-Length and streamed documents on standard output. The CGI
// form is read once per process, so every case runs in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "QelReport.h"
#include "ReportTestSupport.h"

namespace {

// Renders small reports the way a web server would start them and checks the bytes a browser would
// get. RunCgi forks a child for a body of report calls, sends the child's output to files and
// hands the parent the text of both streams with the names of the files left behind. The text
// formats are compared after their content type line; PDF and Excel responses also carry a length,
// which CheckedBody compares with the bytes that follow. MasterAndSub is the body shared by the
// tests in which two reports write one response, and its fixed production time makes the file
// names in the headers predictable.
constexpr time_t kProduction = 1616896799;  // 2021-03-28 01:59:59 UTC

struct CgiRun {
  std::string out;                 // standard output of the child
  std::string err;                 // standard error of the child
  std::vector<std::string> files;  // files left in its working directory
};

// Runs body in a child under a web server's variables with RPT=rpt; standard output and
// standard error go to files.
CgiRun RunCgi(const std::string& rpt, const std::function<void()>& body,
              const std::map<std::string, std::string>& extraEnv = {}) {
  vtest::TempDir dir;
  const std::string work = dir.File("work");
  mkdir(work.c_str(), 0700);
  // Text still buffered at the fork would exist in both processes, and the child's own flush would
  // write its copy into the captured file.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("REQUEST_URI", "/cgi-bin/report", 1);
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", ("RPT=" + rpt).c_str(), 1);
    setenv("TZ", "UTC", 1);
    for (const auto& [name, value] : extraEnv) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    // The C library takes up the new TZ here; the file names expected in the headers are in UTC.
    tzset();
    int out = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both capture files lie beside the work directory, not in it, so the later listing shows only
    // what body created. A failure here exits with 2, which the parent reports as a failed
    // expectation.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.c_str()) != 0) {
      _exit(2);
    }
    body();
    // _exit flushes no stdio buffers, so this has to be done by hand. _exit is used because a
    // plain exit or return would run the parent's exit handlers or its remaining tests in the
    // child.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Only the exit status comes back from the child. An expectation that failed inside body would
  // be recorded in the child's copy of the test and lost, so checks belong after RunCgi.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CgiRun run{vtest::ReadFile(dir.File("stdout")), vtest::ReadFile(dir.File("stderr")), {}};
  // With -A hidden files are listed too, but not the entries for the directory itself and its
  // parent. An empty directory gives an empty listing and no pass through the loop.
  std::string listing = rtest::Shell("ls -A '" + work + "'");
  for (size_t begin = 0, end; begin < listing.size(); begin = end + 1) {
    end = listing.find('\n', begin);
    run.files.push_back(listing.substr(begin, end - begin));
  }
  return run;
}

void Columns(QelReport& report) {
  report.AddColumn(10, "Volume", 0);
  report.AddColumn(10, "Bytes", QELCOLUMN_NUMERIC | QELCOLUMN_RIGHT);
}

// A master with rows and a sub-report that shares its document.
void MasterAndSub() {
  QelReport master;
  QelReport sub;
  QelReport_Init(&master, nullptr);
  QelReport_Init(&sub, nullptr);
  master.productionTime = kProduction;
  // The link has to stand before the sub-report prints its heading. The sub-report is also ended
  // first, since the master's Term completes the document they share.
  sub.master = &master;
  Columns(master);
  Columns(sub);
  master.PrintHeading(nullptr, "Volumes", nullptr);
  master.Print("VOL001|1000");
  master.PrintFooter();
  sub.PrintHeading(nullptr, "Moves", nullptr);
  sub.Print("MOV001|1");
  sub.Term();
  master.Term();
}

// Splits "headers" + "Content-Length: n\n\r\n" + body and checks that the body has n bytes.
std::string CheckedBody(const std::string& out, const std::string& headers) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind(headers, 0), 0u) << out.substr(0, 300);
  size_t at = headers.size();
  EXPECT_EQ(out.compare(at, 16, "Content-Length: "), 0) << out.substr(0, 300);
  // The first such sequence after the length ends the headers; a later one in a binary body does
  // no harm. The number runs from at + 16, the length of the field name with its colon and blank,
  // up to end, and the body starts 3 bytes after end.
  size_t end = out.find("\n\r\n", at);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no end of headers";
    return {};
  }
  unsigned long length = std::stoul(out.substr(at + 16, end - at - 16));
  std::string body = out.substr(end + 3);
  EXPECT_EQ(body.size(), length);
  return body;
}

TEST(ReportCgi, TextHeaderThenReport) {
  CgiRun run = RunCgi("text", [] {
    QelReport report;
    QelReport_Init(&report, nullptr);
    Columns(report);
    report.PrintHeading(nullptr, "Volumes", nullptr);
    report.Print("VOL001|1000");
    report.Term();
  });
  // The width of 22 is two columns of 10, each followed by a blank.
  EXPECT_EQ(rtest::MaskTimes(run.out),
            "Content-Type: text/plain;\n\r\n"
            "\n"
            "             System: Vellamorn\n"
            " Report Description: Volumes\n"
            "    Production Time: <TIME>\n"
            "       Report Width: 22 bytes\n"
            "\n"
            "Volume     Bytes      \n"
            "---------- ---------- \n"
            "VOL001          1,000 \n");
  EXPECT_TRUE(run.files.empty());
}

TEST(ReportCgi, FormatNamesFromTheFormField) {
  struct {
    const char* rpt;
    const char* start;
  } cases[] = {
      {"CSV", "Content-Type: text/plain;\n\r\nVolume,Bytes,\nVOL001,1000,\n"},
      {"html",
       "Content-Type: text/html;\n\r\n<html><head><meta charset=\"UTF-8\"></head><body><table "
       "width="},
      {"json", "Content-Type: application/json;\n\r\n[{"},
  };
  for (const auto& c : cases) {
    CgiRun run = RunCgi(c.rpt, [] {
      QelReport report;
      QelReport_Init(&report, nullptr);
      Columns(report);
      report.PrintHeading(nullptr, "Volumes", nullptr);
      report.Print("VOL001|1000");
      report.Term();
    });
    // Only the start is compared. The CSV row shows 1000 without the grouping comma that the text
    // format gives it.
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
  }
}

// A sub-report's rows join its master's response: one header in every format.
TEST(ReportCgi, SubReportSendsNoHeaderOfItsOwn) {
  for (const char* rpt : {"text", "csv", "html", "json"}) {
    CgiRun run = RunCgi(rpt, MasterAndSub);
    EXPECT_EQ(rtest::Count(run.out, "Content-Type"), 1u) << rpt << ":\n" << run.out;
    EXPECT_NE(run.out.find("MOV001"), std::string::npos) << rpt << ":\n" << run.out;
  }
}

TEST(ReportCgi, PdfStreamedWithLengthOnce) {
  // The logo path names no existing file. The child must still exit with 0 and send a complete
  // document, with the message on standard error, where it cannot upset the length.
  CgiRun run = RunCgi("pdf", MasterAndSub, {{"KRVOPDFLOGOPATH", "/nonexistent/logo.jpg"}});
  std::string body = CheckedBody(run.out,
                                 "Content-type: application/pdf\r\n"
                                 "Content-disposition: attachment; "
                                 "filename=\"Report-2021-03-28-01-59-59.pdf\"\r\n");
  EXPECT_EQ(body.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(rtest::Count(run.out, "Content-type"), 1u);
  EXPECT_NE(run.err.find("Error PDF Object: error_no=1017"), std::string::npos) << run.err;
  EXPECT_TRUE(run.files.empty());  // nothing saved in CGI mode
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("body.pdf"), body);
  EXPECT_NE(rtest::Shell("pdfinfo '" + dir.File("body.pdf") + "'").find("Pages:           2"),
            std::string::npos);
}

TEST(ReportCgi, ExcelStreamedWithLength) {
  CgiRun run = RunCgi("excel", MasterAndSub);
  std::string body = CheckedBody(
      run.out,
      "Content-type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n"
      "Content-disposition: attachment; filename=\"Sheet-2021-03-28-01-59-59.xlsx\"\r\n");
  // These four bytes open a zip archive, which is what an xlsx file is.
  EXPECT_EQ(body.rfind("PK\x03\x04", 0), 0u);
  EXPECT_TRUE(run.files.empty());
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("body.xlsx"), body);
  std::string listing = rtest::Shell("unzip -l '" + dir.File("body.xlsx") + "'");
  // A second sheet shows that the sub-report's rows went into the master's workbook.
  EXPECT_NE(listing.find("xl/worksheets/sheet2.xml"), std::string::npos) << listing;
}

}  // namespace
