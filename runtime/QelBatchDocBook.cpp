/*
 * Writes three DocBook fragments for a program's reference page from its name, description and
 * option table. QELBATCH_WriteDocBook escapes the name once and hands it to one writer per
 * fragment. Each writer holds a File for the length of its scope: the constructor opens the
 * output, and leaving the scope commits it under the final name. The table is walked up to the
 * entry with letter 0, so the writers don't depend on argumentCount, which is set by parsing.
 */
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "QelBatch.h"
#include "QelFormat.h"
#include "QelOutput.h"
#include "QelOutputFile.h"

namespace {

constexpr const char* kDocBookNamespace = "http://docbook.org/ns/docbook";
constexpr const char* kXIncludeNamespace = "http://www.w3.org/2001/XInclude";

// A fragment file: written under a new temporary name and renamed over the fragment's name, so
// that whatever was planted there (a link, a FIFO) is replaced, never followed or opened.
class File {
 public:
  // The suffix carries the extension, so a program named backup and the suffix options.xml give
  // backup_options.xml.
  File(const char* programName, const char* suffix)
      : name_(QelFormat("%s_%s", programName, suffix)) {
    std::string error;
    if (!file_.Open(name_, 0644, QELOUTPUT_OWN_NAME, error)) QelOutput_Fail(name_.c_str(), errno);
  }
  // Runs on every way out of a writer, including the early return for a program without options. A
  // file that failed to open is skipped, since its error was reported by the constructor.
  ~File() {
    std::string error;
    if (file_.isOpen() && !file_.Commit(error)) QelOutput_Fail(name_.c_str(), errno);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  explicit operator bool() const { return file_.isOpen(); }
  FILE* get() const { return file_.stream(); }

 private:
  std::string name_;
  QelOutputFile file_;
};

// Program texts go into XML element content.
std::string Xml(const char* text) {
  std::string escaped;
  // A null text gives an empty string. Input is read once and output is never rescanned, so R&D
  // becomes R&amp;D and the added ampersand is not escaped again.
  for (const char* p = text ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += *p;
    }
  }
  return escaped;
}

// Names the value of an option in the synopsis. Null makes the caller build a name from the
// letter, such as option-n for -n.
const char* ReplaceableName(char letter) {
  switch (letter) {
    case 'V':
      return "volumefilter";
    case 'c':
      return "configfile";
    case 'S':
      return "logonstring";
    default:
      return nullptr;
  }
}

// Options described by a shared text. Null makes WriteOptions use the entry's own caption; for the
// letters here that caption does not reach the page. The paths are relative, so they resolve from
// where the fragment lies.
const char* CommonInclude(char letter) {
  switch (letter) {
    case 'V':
      return "../common/reference_option_volumefilter.xml";
    case 'c':
      return "../common/reference_option_config.xml";
    case 'S':
      return "../common/reference_option_server.xml";
    default:
      return nullptr;
  }
}

void WriteNameDiv(const QelBatchControl* ctl, const std::string& program) {
  // The file name takes the raw program name, while program is the escaped form for use inside the
  // XML.
  File file(ctl->programName, "refnamediv.xml");
  if (!file) return;
  std::fprintf(file.get(), "<refnamediv xmlns=\"%s\" version=\"5.0\">\n", kDocBookNamespace);
  std::fprintf(file.get(), "   <refname id=\"%s.title\">%s</refname>\n", program.c_str(),
               program.c_str());
  // The full stop is added here, so a description should come without one.
  std::fprintf(file.get(), "   <refpurpose>%s.</refpurpose>\n", Xml(ctl->description).c_str());
  std::fputs("</refnamediv>\n", file.get());
}

void WriteSynopsisDiv(const QelBatchControl* ctl, const std::string& program) {
  File file(ctl->programName, "refsynopsisdiv.xml");
  if (!file) return;
  if (ctl->argumentTable == nullptr) {
    std::fputs(
        "<refsynopsisdiv>\n   <para>This program expects no arguments</para>\n"
        "</refsynopsisdiv>\n",
        file.get());
    return;
  }
  std::fprintf(file.get(), "<refsynopsisdiv xmlns=\"%s\" version=\"5.0\">\n", kDocBookNamespace);
  std::fputs("   <cmdsynopsis>\n", file.get());
  std::fprintf(file.get(), "      <command>%s</command>\n", program.c_str());
  for (const QelBatchArg* entry = ctl->argumentTable; entry->letter != 0; ++entry) {
    // An entry without a value pointer is a switch, so no placeholder follows its letter. The same
    // test decides in QELBATCH_ParseArgs whether getopt expects a value.
    if (entry->value == nullptr) {
      std::fprintf(file.get(), "      <arg>-%c</arg>\n", entry->letter);
      continue;
    }
    const char* known = ReplaceableName(entry->letter);
    std::string replaceable = known ? known : QelFormat("option-%c", entry->letter);
    std::fprintf(file.get(), "      <arg>-%c <replaceable>%s</replaceable></arg>\n", entry->letter,
                 replaceable.c_str());
  }
  std::fputs("</cmdsynopsis>\n", file.get());
  std::fputs("</refsynopsisdiv>\n", file.get());
}

void WriteOptions(const QelBatchControl* ctl, const std::string& program) {
  File file(ctl->programName, "options.xml");
  if (!file) return;
  if (ctl->argumentTable == nullptr) {
    std::fputs(
        "<refsect1>\n   <title>Options</title>\n   <para>This program has no options.</para>\n"
        "</refsect1>\n",
        file.get());
    return;
  }
  std::fprintf(file.get(), "<refsect1 xmlns=\"%s\" version=\"5.0\">\n", kDocBookNamespace);
  std::fputs("   <title>Options</title>\n", file.get());
  std::fprintf(file.get(), "   <para>The options which apply to the %s command are:</para>\n",
               program.c_str());
  std::fputs("   <variablelist>\n", file.get());
  // Entries appear in table order, which is by letter once QELBATCH_ParseArgs has sorted the table
  // and as declared before that.
  for (const QelBatchArg* entry = ctl->argumentTable; entry->letter != 0; ++entry) {
    if (const char* include = CommonInclude(entry->letter)) {
      std::fprintf(file.get(), "      <xi:include xmlns:xi=\"%s\" href=\"%s\"/>\n",
                   kXIncludeNamespace, include);
      continue;
    }
    std::fprintf(file.get(),
                 "      <varlistentry>\n         <term><option>-%c</option></term>\n"
                 "         <listitem><para>%s.</para></listitem>\n      </varlistentry>\n",
                 entry->letter, Xml(entry->caption).c_str());
  }
  std::fputs("</variablelist>\n", file.get());
  std::fputs("</refsect1>\n", file.get());
}

}  // namespace

void QELBATCH_WriteDocBook(QelBatchControl* ctl) {
  // Both the file names and the texts are built from the program name, so without one nothing is
  // written.
  if (ctl->programName == nullptr) return;
  // Already escaped for the writers, which must not pass it through Xml again.
  const std::string program = Xml(ctl->programName);
  WriteNameDiv(ctl, program);
  WriteSynopsisDiv(ctl, program);
  WriteOptions(ctl, program);
}
