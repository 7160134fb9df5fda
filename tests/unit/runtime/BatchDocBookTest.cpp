/*
 * Checks the DocBook fragments that QelBatchControl::Set writes into the working directory when
 * DOCBOOK is set. The fixture moves into a temporary directory, Write calls Set with a given
 * argument table, and Read fetches a fragment for comparison with its exact text. xmllint then
 * confirms that the results parse as XML. Working directory and environment belong to the whole
 * process, so the fixture puts the directory back and removes the variable after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "BatchTestSupport.h"

namespace {

// Runs Set with DOCBOOK set, inside a temporary working directory.
class BatchDocBook : public ::testing::Test {
 protected:
  // The old directory must be noted before the move, because TearDown has nothing else to return
  // to.
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    saved = here;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("DOCBOOK", "1", 1);
  }
  // The dir member is destroyed only after this runs, so the process leaves the temporary
  // directory while it still exists.
  void TearDown() override {
    unsetenv("DOCBOOK");
    EXPECT_EQ(chdir(saved.c_str()), 0);
  }
  // The fragments are a side effect of Set. The control is gone when this returns, so the readers
  // depend on the files alone.
  void Write(QelBatchArg* table) {
    QelBatchControl ctl;
    ctl.argumentTable = table;
    ctl.Set("Sep 18 2021", "20:09:32", "V1", "KRVO10Demo", "QVM", "Lists zones & slots");
  }
  // The file name starts with the program name given to Set in Write, so the two must change
  // together.
  std::string Read(const char* suffix) {
    return vtest::ReadFile(dir.File(std::string("KRVO10Demo_") + suffix));
  }
  // Needs xmllint on the path: without it the shell returns a nonzero status and the test fails
  // instead of being skipped. Its messages are discarded and only the status counts.
  bool WellFormed(const char* suffix) {
    std::string command =
        "xmllint --noout '" + dir.File(std::string("KRVO10Demo_") + suffix) + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  vtest::TempDir dir;
  std::string saved;
};

TEST_F(BatchDocBook, FragmentsInTableOrder) {
  const char* volumes = "*.*.*";
  const char* server = "batch@127.0.0.1:5000";
  const char* config = "";
  const char* password = "secret";
  // The rows cover a plain value, a switch with no value pointer, and the server, file and hidden
  // flags. The zero row ends the table.
  QelBatchArg table[] = {
      {'V', "Volume Filter", &volumes, 0, nullptr, nullptr},
      {'x', "Extra Listing", nullptr, 0, nullptr, nullptr},
      {'S', "Server", &server, QELBATCHARG_SERVER, nullptr, nullptr},
      {'c', "Configuration File", &config, QELBATCHARG_FILE, nullptr, nullptr},
      {'p', "Proxy Password", &password, QELBATCHARG_HIDDEN, nullptr, nullptr},
      {0, nullptr, nullptr, 0, nullptr, nullptr},
  };
  Write(table);
  // The ampersand in the description is escaped, and a full stop is added.
  EXPECT_EQ(Read("refnamediv.xml"),
            "<refnamediv xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\">\n"
            "   <refname id=\"KRVO10Demo.title\">KRVO10Demo</refname>\n"
            "   <refpurpose>Lists zones &amp; slots.</refpurpose>\n"
            "</refnamediv>\n");
  // The placeholder depends on the row: V, S and c get descriptive names, p is named from its
  // letter as option-p, and x has none because it takes no value.
  EXPECT_EQ(Read("refsynopsisdiv.xml"),
            "<refsynopsisdiv xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\">\n"
            "   <cmdsynopsis>\n"
            "      <command>KRVO10Demo</command>\n"
            "      <arg>-V <replaceable>volumefilter</replaceable></arg>\n"
            "      <arg>-x</arg>\n"
            "      <arg>-S <replaceable>logonstring</replaceable></arg>\n"
            "      <arg>-c <replaceable>configfile</replaceable></arg>\n"
            "      <arg>-p <replaceable>option-p</replaceable></arg>\n"
            "</cmdsynopsis>\n"
            "</refsynopsisdiv>\n");
  std::string options = Read("options.xml");
  // V, S and c refer to shared reference pages, while x and p get an entry made from their own
  // description. Table order is kept across both kinds.
  EXPECT_EQ(options,
            "<refsect1 xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\">\n"
            "   <title>Options</title>\n"
            "   <para>The options which apply to the KRVO10Demo command are:</para>\n"
            "   <variablelist>\n"
            "      <xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
            "href=\"../common/reference_option_volumefilter.xml\"/>\n"
            "      <varlistentry>\n"
            "         <term><option>-x</option></term>\n"
            "         <listitem><para>Extra Listing.</para></listitem>\n"
            "      </varlistentry>\n"
            "      <xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
            "href=\"../common/reference_option_server.xml\"/>\n"
            "      <xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
            "href=\"../common/reference_option_config.xml\"/>\n"
            "      <varlistentry>\n"
            "         <term><option>-p</option></term>\n"
            "         <listitem><para>Proxy Password.</para></listitem>\n"
            "      </varlistentry>\n"
            "</variablelist>\n"
            "</refsect1>\n");
  // A current argument value, above all a hidden one, must not reach the documentation. This check
  // holds even if the expected text above is edited.
  EXPECT_EQ(options.find("secret"), std::string::npos);
  for (const char* file : {"refnamediv.xml", "refsynopsisdiv.xml", "options.xml"})
    EXPECT_TRUE(WellFormed(file)) << file;
}

// A null table still yields both fragments, with fixed sentences and without the namespace
// attributes.
TEST_F(BatchDocBook, NoTable) {
  Write(nullptr);
  EXPECT_EQ(Read("refsynopsisdiv.xml"),
            "<refsynopsisdiv>\n   <para>This program expects no arguments</para>\n"
            "</refsynopsisdiv>\n");
  EXPECT_EQ(Read("options.xml"),
            "<refsect1>\n   <title>Options</title>\n   <para>This program has no options.</para>\n"
            "</refsect1>\n");
  EXPECT_TRUE(WellFormed("refsynopsisdiv.xml"));
  EXPECT_TRUE(WellFormed("options.xml"));
}

}  // namespace
