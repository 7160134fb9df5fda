/*
 * Starts the server program on a fixture, runs client programs against it and reads back what it
 * recorded. Start builds the command line and, when asked, gives the server a request log and a
 * dump file in the test's own directory. Run puts the logon and an optional fake clock in front of
 * a program's arguments and cleans its environment. The request queries parse the whole log file
 * again on each call, and those that look at recent traffic skip the entries before mark_. The
 * dump queries likewise read the file afresh, so they show its state at the time of the call.
 */
#include "Standin.h"

#include <libconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace vtest {
namespace {

// Settings that send a run elsewhere (proxy, log and notice targets, other keys) or change the
// form of what it writes; a test that wants one sets it.
const char* const kClearedSettings[] = {"KRVOSERVERPROXY",
                                        "KRVOSTDERRDIR",
                                        "KRVOSLACKURL",
                                        "KRVOAPILOGDIR",
                                        "KRVOPWPATH",
                                        "KRVOLINKKEY",
                                        "KRVOLINKKEYFILE",
                                        "KRVOUNQUALIFIEDVOLUME",
                                        "KRVOCSVNOHEADER",
                                        "KRVOREPORTCOLUMNDELETE",
                                        "KRVOVARFILE",
                                        "KRVOLEVELNAMES",
                                        "KRVONOLEVELSLOT",
                                        "KRVOCMDSTRING",
                                        "KRVOSCANFILENOPARSE",
                                        "KRVOCANFILEUNQUALIFIED",
                                        "QELDATERANGEOFFSETFILE"};

// Bools become "true" or "false" and integers decimal text, so tests compare plain strings.
// ReadDumpSection filters with Scalar first, so the "?" branch is not reached from there.
std::string ValueText(config_setting_t* s) {
  switch (config_setting_type(s)) {
    case CONFIG_TYPE_STRING:
      return config_setting_get_string(s);
    case CONFIG_TYPE_INT:
      return std::to_string(config_setting_get_int(s));
    case CONFIG_TYPE_INT64:
      return std::to_string(config_setting_get_int64(s));
    case CONFIG_TYPE_BOOL:
      return config_setting_get_bool(s) ? "true" : "false";
    default:
      return "?";
  }
}

// Must accept the same types that ValueText can turn into text. Floats, groups, arrays and lists
// are left out of a DumpGroup.
bool Scalar(config_setting_t* s) {
  const int type = config_setting_type(s);
  return type == CONFIG_TYPE_STRING || type == CONFIG_TYPE_INT || type == CONFIG_TYPE_INT64 ||
         type == CONFIG_TYPE_BOOL;
}

}  // namespace

// Each line yields one entry, even if it holds no known field, so indexes match line positions and
// Mark can count them. Words without '=' and unknown names are skipped, and fields not present
// keep their defaults. A known numeric field whose value is not a number makes std::stoul throw.
std::vector<LoggedRequest> ParseRequestLog(const std::string& log) {
  std::vector<LoggedRequest> requests;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    LoggedRequest r;
    r.line = line;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      // Splits at the first '=', so a value may itself contain one.
      const size_t eq = field.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
      if (name == "function") r.function = static_cast<unsigned>(std::stoul(value));
      // Flags are read as hexadecimal and the other numbers as decimal: "flags=10" gives 16, while
      // "argument=10" gives 10.
      if (name == "flags") r.flags = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
      if (name == "argument") r.argument = static_cast<uint32_t>(std::stoul(value));
      if (name == "rc") r.rc = static_cast<unsigned>(std::stoul(value));
      if (name == "data") {
        // Two hex digits make one byte, so "4142" becomes "AB"; a lone digit at the end is
        // dropped. strtoul turns the masked "xx" into 0, where stoul would throw.
        for (size_t i = 0; i + 1 < value.size(); i += 2)
          r.data.push_back(
              static_cast<char>(std::strtoul(value.substr(i, 2).c_str(), nullptr, 16)));
      }
    }
    requests.push_back(r);
  }
  return requests;
}

// Gives an empty list when the file can't be read or parsed, or when the section is absent, so a
// caller can't tell these cases apart. Values are copied into strings before config_destroy frees
// the tree they came from.
std::vector<DumpGroup> ReadDumpSection(const std::string& path, const std::string& section) {
  std::vector<DumpGroup> groups;
  config_t tree;
  config_init(&tree);
  if (config_read_file(&tree, path.c_str()) == CONFIG_TRUE) {
    config_setting_t* list = config_lookup(&tree, section.c_str());
    for (int i = 0; list != nullptr && i < config_setting_length(list); ++i) {
      config_setting_t* group = config_setting_get_elem(list, static_cast<unsigned>(i));
      DumpGroup values;
      for (int j = 0; j < config_setting_length(group); ++j) {
        config_setting_t* s = config_setting_get_elem(group, static_cast<unsigned>(j));
        if (Scalar(s)) values[config_setting_name(s)] = ValueText(s);
      }
      groups.push_back(values);
    }
  }
  config_destroy(&tree);
  return groups;
}

bool Standin::Start(const std::string& fixture, const StandinOptions& options) {
  std::string path = fixture.find('/') == std::string::npos ? FixturePath(fixture) : fixture;
  // The extra text goes into a copy in the test's directory, so the shared fixture file stays
  // unchanged.
  if (!options.extra.empty()) {
    const std::string copy = dir_.File("fixture.cfg");
    WriteFile(copy, ReadFile(path) + "\n" + options.extra + "\n");
    path = copy;
  }
  RunOptions o;
  o.args = {"--fixture", path, "--port", "0"};
  if (options.requestLog) {
    requestLog_ = dir_.File("requests.log");
    o.args.insert(o.args.end(), {"--request-log", requestLog_});
  }
  if (options.dump) {
    dump_ = dir_.File("dump.cfg");
    o.args.insert(o.args.end(), {"--dump", dump_});
  }
  o.args.push_back("--quiet");
  // The caller's arguments come after the standard ones.
  o.args.insert(o.args.end(), options.arguments.begin(), options.arguments.end());
  o.env = options.env;
  o.unsetEnv = options.unsetEnv;
  return server_.Start(BinPath("vellamorn-standin"), o);
}

// Shorthand that keeps the other defaults: the request log is on and the dump is off.
bool Standin::Start(const std::string& fixture, const std::string& extra,
                    const std::vector<std::string>& arguments) {
  StandinOptions options;
  options.extra = extra;
  options.arguments = arguments;
  return Start(fixture, options);
}

std::string Standin::Logon(const std::string& user, const std::string& password) const {
  return user + ":-" + password + "@127.0.0.1:" + std::to_string(port());
}

// The fake-time library, preloaded straight into the program: the faketime wrapper keeps a
// semaphore named by its pid, which a killed run leaves behind for the next run with that pid.
static const char* FakeTimeLibrary() {
  // The first readable path wins. A null result makes Run fall back to the faketime command.
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) return path;
  }
  return nullptr;
}

RunResult Standin::Run(const std::string& program, RunOptions options, const RunAs& as) const {
  std::vector<std::string> args;
  std::string runner = program;
  if (!as.faketime.empty()) {
    // The wrapper receives the program as an argument, so a bare name has to be turned into a full
    // path here.
    const std::string target = program.find('/') == std::string::npos ? BinPath(program) : program;
    // AddressSanitizer checks that its runtime is loaded first, and a preloaded library would fail
    // that check. emplace keeps a value the caller has already set.
    options.env.emplace("ASAN_OPTIONS", "verify_asan_link_order=0");
    if (const char* library = FakeTimeLibrary()) {
      options.env.emplace("LD_PRELOAD", library);
      options.env.emplace("FAKETIME", as.faketime);
      runner = target;
    } else {
      args = {"-f", as.faketime, target};
      runner = "faketime";
    }
  }
  // Added after the target, so with the wrapper the order is -f, time, program, -S, logon, then
  // the caller's arguments. The wrapper's options stay in front of the program and -S goes to the
  // program.
  if (as.logon) args.insert(args.end(), {"-S", Logon(as.user, as.password)});
  options.args.insert(options.args.begin(), args.begin(), args.end());
  for (const char* name : kClearedSettings) {
    // A setting the test put in env is kept; the others are removed so that the developer's own
    // environment can't change the result.
    if (options.env.count(name) == 0) options.unsetEnv.push_back(name);
  }
  return RunProgram(runner, options);
}

std::vector<LoggedRequest> Standin::Requests() const { return ParseRequestLog(RequestLog()); }

std::vector<unsigned> Standin::Functions() const {
  std::vector<unsigned> functions;
  for (const LoggedRequest& r : Requests()) functions.push_back(r.function);
  return functions;
}

// Counts over the whole log; Mark has no effect here, unlike in Sent.
size_t Standin::Count(unsigned function) const {
  const std::vector<unsigned> all = Functions();
  return static_cast<size_t>(std::count(all.begin(), all.end(), function));
}

std::vector<LoggedRequest> Standin::Sent(unsigned function) const {
  std::vector<LoggedRequest> all = Requests(), picked;
  // mark_ is the number of entries at the last Mark, which is also the index of the first newer
  // one. With a mark of 3 and 5 entries, entries 3 and 4 are examined.
  for (size_t i = mark_; i < all.size(); ++i) {
    if (all[i].function == function) picked.push_back(all[i]);
  }
  return picked;
}

std::vector<std::string> Standin::SentData(unsigned function) const {
  std::vector<std::string> data;
  for (const LoggedRequest& r : Sent(function)) data.push_back(r.data);
  return data;
}

std::vector<std::string> Standin::SentLines(unsigned function) const {
  std::vector<std::string> lines;
  for (const LoggedRequest& r : Sent(function)) lines.push_back(r.line);
  return lines;
}

std::vector<DumpGroup> Standin::DumpSection(const std::string& section) const {
  return ReadDumpSection(dump_, section);
}

std::optional<DumpGroup> Standin::DumpVolume(const std::string& customer, const std::string& media,
                                             const std::string& volume) const {
  std::optional<DumpGroup> found;
  // The reference is non-const because operator[] adds an empty value for a missing key. When
  // several groups match, the last one is returned.
  for (DumpGroup& group : DumpSection("volumes")) {
    if (group["customer"] == customer && group["media"] == media && group["volume"] == volume)
      found = group;
  }
  return found;
}

}  // namespace vtest
