/*
 * Loads a program's configuration and applies the settings that act at once: system logging, a
 * text for standard output and the message filters. QelBatch_ReadConfig drives this and fills its
 * tree through QelConfig_ReadFile, which measures the lines of a regular file before libconfig
 * parses it. A failed load is logged, resets the configuration and returns 0 before a setting is
 * applied.
 */
#include <cstddef>

#define SYSLOG_NAMES
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "QelBatch.h"
#include "QelFormat.h"
#include "QelSafeText.h"

namespace {

// The number of the first line of a regular file longer than the limit, or 0. Other files
// (directories, devices, pipes) are left to the parser, which reports them or reads them once.
int OverlongLine(const char* fileName) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName, "rb"), &std::fclose);
  struct stat status {};
  if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  std::vector<char> block(1 << 16);
  // Carries over from one block to the next, so a line that straddles two blocks is measured
  // whole. A line of exactly the limit passes; one more byte returns its number, such as 2 when
  // one newline came before.
  size_t length = 0;
  int line = 1;
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        length = 0;
        ++line;
      } else if (++length > kQelConfigLineLimit) {
        return line;
      }
    }
  }
  return 0;
}

// The first setting that keeps "options.filters" from being a list of groups (the key itself,
// or an element that is no group), or null. Any other shape would filter nothing without a word.
config_setting_t* MisshapenFilters(config_setting_t* filters) {
  if (!config_setting_is_list(filters)) return filters;
  for (int i = 0; i < config_setting_length(filters); ++i) {
    config_setting_t* element = config_setting_get_elem(filters, static_cast<unsigned>(i));
    if (!config_setting_is_group(element)) return element;
  }
  return nullptr;
}

}  // namespace

bool QelConfig_ReadFile(config_t* tree, const char* fileName, std::string& error, int& line) {
  if (const int overlong = OverlongLine(fileName)) {
    error = QelFormat("line longer than %zu characters", kQelConfigLineLimit);
    line = overlong;
    return false;
  }
  if (config_read_file(tree, fileName) == CONFIG_TRUE) return true;
  // Copied because libconfig's text belongs to the tree, so error stays valid once the tree is
  // reset.
  error = config_error_text(tree) != nullptr ? config_error_text(tree) : "";
  line = config_error_line(tree);
  return false;
}

// Ignores case, and falls back to LOG_LOCAL0 for a null or unknown name. syslog.h defines the
// table only when SYSLOG_NAMES is set before the include.
int QelBatch_SyslogFacility(const char* name) {
  if (name != nullptr) {
    for (const CODE* facility = facilitynames; facility->c_name != nullptr; ++facility) {
      if (strcasecmp(facility->c_name, name) == 0) return facility->c_val;
    }
  }
  return LOG_LOCAL0;
}

// Each tilde becomes a line break and one more ends the text, so a~b prints two lines. The text
// must not be null.
void QelBatch_PrintTildeText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) std::fputc(*p == '~' ? '\n' : *p, stdout);
  std::fputc('\n', stdout);
}

int QelBatch_ReadConfig(QelBatchControl* ctl, const char* fileName) {
  // Having no file to read counts as success and leaves the control block untouched.
  if (fileName == nullptr || *fileName == '\0') return 1;
  ctl->Print(QEL_NOTICE, 0, "Reading Config File %s", QelLogSafe(fileName).c_str());
  config_t* config = ctl->configuration.get();
  std::string error;
  int line = 0;
  ctl->configurationLoaded = QelConfig_ReadFile(config, fileName, error, line) ? 1 : 0;
  if (!ctl->configurationLoaded) {
    ctl->Print(QEL_ERROR, 0, "Load of config file failed: Line(%u) - Error(%s)",
               static_cast<unsigned>(line), error.c_str());
    ctl->configuration.Reset();
    return 0;
  }
  if (config_lookup(config, "options") != nullptr) {
    int enable = 0;
    if (config_lookup_bool(config, "options.syslog.enable", &enable) == CONFIG_TRUE && enable) {
      const char* facility = nullptr;
      config_lookup_string(config, "options.syslog.facility", &facility);
      ctl->flags |= QELBATCH_SYSLOG;
      ctl->syslogFacility = QelBatch_SyslogFacility(facility);
      // openlog may keep this pointer instead of copying the name, so programName must stay valid
      // while logging goes on.
      openlog(ctl->programName, 0, ctl->syslogFacility);
    }
    const char* prefix = nullptr;
    if (config_lookup_string(config, "options.stdout.prefix", &prefix) == CONFIG_TRUE) {
      QelBatch_PrintTildeText(prefix);
    }
  }
  // Reached only after a successful load, so a failed one keeps the filters already set.
  ctl->messageFilters.clear();
  if (config_setting_t* filters = config_lookup(config, "options.filters")) {
    if (config_setting_t* misshapen = MisshapenFilters(filters)) {
      ctl->Print(QEL_WARNING, 0,
                 "options.filters at line %u is not a list of groups like ( { filter = "
                 "\"pattern\"; } ): it filters nothing",
                 static_cast<unsigned>(config_setting_source_line(misshapen)));
    }
    // Runs after the warning too: the proper groups of a list with one bad element still supply
    // their patterns.
    for (int i = 0; i < config_setting_length(filters); ++i) {
      const char* pattern = nullptr;
      config_setting_t* element = config_setting_get_elem(filters, static_cast<unsigned>(i));
      if (element != nullptr && config_setting_lookup_string(element, "filter", &pattern)) {
        ctl->messageFilters.emplace_back(pattern);
      }
    }
  }
  return 1;
}
