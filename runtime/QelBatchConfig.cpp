#include <cstddef>

#define SYSLOG_NAMES
#include <strings.h>
#include <syslog.h>

#include <cstdio>

#include "QelBatch.h"
#include "QelSafeText.h"

int QelBatch_SyslogFacility(const char* name) {
  if (name != nullptr) {
    for (const CODE* facility = facilitynames; facility->c_name != nullptr; ++facility) {
      if (strcasecmp(facility->c_name, name) == 0) return facility->c_val;
    }
  }
  return LOG_LOCAL0;
}

void QelBatch_PrintTildeText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) std::fputc(*p == '~' ? '\n' : *p, stdout);
  std::fputc('\n', stdout);
}

int QelBatch_ReadConfig(QelBatchControl* ctl, const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return 1;
  ctl->Print(QEL_NOTICE, 0, "Reading Config File %s", QelLogSafe(fileName).c_str());
  config_t* config = ctl->configuration.get();
  ctl->configurationLoaded = config_read_file(config, fileName) == CONFIG_TRUE ? 1 : 0;
  if (!ctl->configurationLoaded) {
    const char* error = config_error_text(config);
    ctl->Print(QEL_ERROR, 0, "Load of config file failed: Line(%u) - Error(%s)",
               static_cast<unsigned>(config_error_line(config)), error ? error : "");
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
      openlog(ctl->programName, 0, ctl->syslogFacility);
    }
    const char* prefix = nullptr;
    if (config_lookup_string(config, "options.stdout.prefix", &prefix) == CONFIG_TRUE) {
      QelBatch_PrintTildeText(prefix);
    }
  }
  ctl->messageFilters.clear();
  if (config_setting_t* filters = config_lookup(config, "options.filters")) {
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
