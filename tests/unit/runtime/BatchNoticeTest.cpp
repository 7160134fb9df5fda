/*
 * Covers the notice sent at the end of a run: its JSON text, built from the control block, return
 * code, elapsed seconds and environment, and the HTTP post that carries it. Body tests compare
 * exact text; the sending tests point KRVOSLACKURL at a local address, then check what arrived or
 * what was logged. The environment belongs to the whole process, so the fixture clears the notice
 * variables before and after each test. The last test reaches the notice through Exit, in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BatchTestSupport.h"
#include "HttpListener.h"
#include "QelBatchNotice.h"
#include "QelUtilities.h"

namespace {

class BatchNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"KRVOSLACKURL", "KRVOSLACKONERROR", "KRVOSLACKCHANNEL",
                             "KRVOSLACKUSER", "KRVOSLACKICON", "KRVOSLACKNOTES"})
      unsetenv(name);
    b.ctl.programName = "KRVO10ZoneList";
    b.ctl.buildDate = "Sep 18 2021";
  }
  void TearDown() override { SetUp(); }
  batchtest::LoggedBatch b;
};

TEST_F(BatchNotice, FullBodyInOrder) {
  setenv("KRVOSLACKCHANNEL", "#vault", 1);
  setenv("KRVOSLACKUSER", "vellamorn", 1);
  setenv("KRVOSLACKICON", "http://icons.invalid/v.png", 1);
  // The quotes inside this value must come out escaped, or the body would no longer be valid JSON.
  setenv("KRVOSLACKNOTES", "nightly \"run\"", 1);
  // The text set here becomes the footer; without one the footer gives the elapsed time, as the
  // minimal body shows.
  b.ctl.SetMessage("Volume update failed");
  EXPECT_EQ(QelBatchNotice_Body(&b.ctl, 2, 75),
            "{\n"
            "\t\"channel\":\t\"#vault\",\n"
            "\t\"username\":\t\"vellamorn\",\n"
            "\t\"icon_url\":\t\"http://icons.invalid/v.png\",\n"
            "\t\"attachments\":\t[{\n"
            "\t\t\t\"pretext\":\t\"Vellamorn *KRVO10ZoneList* (build Sep 18 2021)\",\n"
            "\t\t\t\"text\":\t\"Ended with RC=*2*\",\n"
            "\t\t\t\"color\":\t\"#D00000\",\n"
            "\t\t\t\"footer\":\t\"Volume update failed\",\n"
            "\t\t\t\"fields\":\t[{\n"
            "\t\t\t\t\t\"title\":\t\"Notes\",\n"
            "\t\t\t\t\t\"value\":\t\"nightly \\\"run\\\"\",\n"
            "\t\t\t\t\t\"short\":\tfalse\n"
            "\t\t\t\t}]\n"
            "\t\t}]\n"
            "}");
}

TEST_F(BatchNotice, MinimalBodyUsesElapsedTimeAndNoColour) {
  // Unset variables leave out their keys altogether instead of giving empty values, and return
  // code 0 leaves out the colour. The 75 seconds are split into 1 minute and 15 seconds.
  EXPECT_EQ(QelBatchNotice_Body(&b.ctl, 0, 75),
            "{\n"
            "\t\"attachments\":\t[{\n"
            "\t\t\t\"pretext\":\t\"Vellamorn *KRVO10ZoneList* (build Sep 18 2021)\",\n"
            "\t\t\t\"text\":\t\"Ended with RC=*0*\",\n"
            "\t\t\t\"footer\":\t\"Elapsed time 1 minutes and 15 seconds\"\n"
            "\t\t}]\n"
            "}");
}

TEST_F(BatchNotice, PostsTheBodyToTheWebhook) {
  vtest::HttpListener listener;
  setenv("KRVOSLACKURL", listener.Url().c_str(), 1);
  QelBatchNotice_Send(&b.ctl, 1, 5);
  std::string request = listener.Wait();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(request.rfind("POST /hook HTTP/1.1\r\n", 0), 0u) << request;
  // The expected text is built after the send, so the comparison also needs Send to leave the
  // inputs of the body unchanged.
  EXPECT_EQ(listener.Body(), QelBatchNotice_Body(&b.ctl, 1, 5));
  std::vector<std::string> texts = b.Texts();
  EXPECT_EQ(texts, std::vector<std::string>{"Sending program end message via Slack"});
}

TEST_F(BatchNotice, LatinOneBytesArePostedAsUtf8) {
  vtest::HttpListener listener;
  setenv("KRVOSLACKURL", listener.Url().c_str(), 1);
  setenv("KRVOSLACKNOTES", "caf\xe9 \x01", 1);
  // The literal is split before the d because a hex escape takes every hex digit that follows, and
  // \xfcd would be one escape.
  b.ctl.SetMessage(
      "Argument -t names a repository that the server does not know: S\xfc"
      "d");
  QelBatchNotice_Send(&b.ctl, 1, 5);
  (void)listener.Wait();
  const std::string body = listener.Body();
  // Text that is already UTF-8 comes back from QelStrUtf8 unchanged, so equality serves as the
  // validity check.
  EXPECT_EQ(QelStrUtf8(body), body) << "not valid UTF-8: " << body;
  EXPECT_NE(body.find("\"value\":\t\"caf\xc3\xa9 \\u0001\""), std::string::npos) << body;
  EXPECT_NE(body.find("server does not know: S\xc3\xbc"
                      "d\""),
            std::string::npos)
      << body;
}

TEST_F(BatchNotice, RefusedOrFailedPostIsLogged) {
  {
    // The first post gets a reply with status 500. The inner scope ends this listener before the
    // second send.
    vtest::HttpListener listener(500);
    setenv("KRVOSLACKURL", listener.Url().c_str(), 1);
    QelBatchNotice_Send(&b.ctl, 1, 5);
  }
  // The second address uses a free port where nothing should be listening, so here the connection
  // fails and not the reply.
  setenv("KRVOSLACKURL", ("http://127.0.0.1:" + std::to_string(vtest::FreePort()) + "/").c_str(),
         1);
  QelBatchNotice_Send(&b.ctl, 1, 5);
  std::vector<std::string> texts = b.Texts();
  // Each send logs two lines, the announcement and then the failure, which puts the failures at
  // indexes 1 and 3.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1].rfind("Slack send failed: ", 0), 0u) << texts[1];
  EXPECT_NE(texts[1].find("500"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[3].rfind("Slack send failed: ", 0), 0u) << texts[3];
  EXPECT_NE(b.Log().find("E-"), std::string::npos);
}

TEST_F(BatchNotice, ExitSendsTheNoticeForAFailedRun) {
  vtest::HttpListener listener;
  setenv("KRVOSLACKURL", listener.Url().c_str(), 1);
  setenv("KRVOSLACKONERROR", "1", 1);
  std::string path = b.dir.File("exit.log");
  // The whole run happens in the forked child, while the listener stays in the parent and receives
  // the post over loopback.
  auto run = [&] {
    std::unique_ptr<FILE, int (*)(FILE*)> keep(std::fopen(path.c_str(), "w"), &std::fclose);
    QelBatchControl ctl;
    ctl.messageStream = keep.release();
    ctl.programName = "KRVO10ZoneList";
    ctl.buildDate = "Sep 18 2021";
    std::strcpy(ctl.messagePrefix, "QVM");
    // The first error of a run becomes its summary, and the notice takes its footer from there.
    ctl.Print(QEL_ERROR, 0, "Logon failed");
    ctl.Exit(1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  std::string body = listener.Body();
  EXPECT_NE(body.find("\"text\":\t\"Ended with RC=*1*\""), std::string::npos) << body;
  EXPECT_NE(body.find("\"footer\":\t\"Logon failed\""), std::string::npos) << body;
  std::vector<std::string> texts = batchtest::LoggedBatch::TextsOf(vtest::ReadFile(path));
  EXPECT_TRUE(batchtest::Contains(texts, "Sending program end message via Slack"))
      << vtest::ReadFile(path);
}

}  // namespace
