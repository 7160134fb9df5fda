/*
 * Walks a configuration tree of customers, their media and the repositories of each media, and
 * adds or updates one server record per group. Each level looks the record up in a cache, starts
 * from the cached copy or an empty record, lays the configured settings over it, sends it and
 * reloads the cache before going down a level. A failure is counted and the walk continues. Server
 * records that the configuration does not mention are left alone.
 */
#include "KRVO10SetupLoad.h"

#include <string>
#include <string_view>

#include "KRVO10API.h"
#include "KRVO10Customer_Cache.h"
#include "KRVO10Media_Cache.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10ServerRecords.h"
#include "QelBatch.h"

namespace {

// Passed by reference through all levels, so that a failure at any depth raises the same total.
struct Load {
  KRVO10API* api;
  QelBatchControl* batch;
  uint32_t errors = 0;

  void Error(const char* text) {
    KRVO10Log(batch, QEL_ERROR, "%s", text);
    ++errors;
  }
  // A failed add or update was logged by the cache.
  void Sent(int rc) {
    if (rc != 0) ++errors;
  }
};

// A value of another type also gives null, so an unquoted id = 12 counts as a missing id. The text
// belongs to the configuration and must not be freed.
const char* StringOf(const config_setting_t* group, const char* name) {
  const char* text = nullptr;
  return config_setting_lookup_string(group, name, &text) == CONFIG_TRUE ? text : nullptr;
}

// The list of child groups, or null when absent; a setting that is no list is an error.
const config_setting_t* ChildList(Load& load, const config_setting_t* group, const char* name) {
  const config_setting_t* list = config_setting_get_member(group, name);
  // libconfig counts groups, arrays and lists as aggregates. Elements of the wrong kind get
  // through here and are caught by EachWithId, which finds no id in them.
  if (list == nullptr || config_setting_is_aggregate(list)) return list;
  KRVO10Log(load.batch, QEL_ERROR, "'%s' is not a list so skipping", name);
  ++load.errors;
  return nullptr;
}

// Writes every named option bit: set only for a key "option_<name>" that is true.
template <class Record>
void WriteOptions(const config_setting_t* group, const krvo::NamedOptionBit* names,
                  Record& record) {
  for (const krvo::NamedOptionBit* n = names; n->name != nullptr; ++n) {
    const std::string key = std::string("option_") + n->name;
    int on = 0;
    // Written for absent keys too, so an option left out of the configuration is cleared on an
    // existing record, unlike a description, which then stays.
    record.setOption(n->bit,
                     config_setting_lookup_bool(group, key.c_str(), &on) == CONFIG_TRUE && on != 0);
  }
}

// Calls fn(group, id) for each group of the list that has a string "id"; the others are
// skipped with the message.
template <class Fn>
void EachWithId(Load& load, const config_setting_t* list, const char* missing, Fn fn) {
  for (int i = 0; i < config_setting_length(list); ++i) {
    const config_setting_t* group = config_setting_get_elem(list, static_cast<unsigned>(i));
    if (const char* id = StringOf(group, "id")) {
      fn(group, id);
    } else {
      load.Error(missing);
    }
  }
}

template <class Record>
void CopyDescription(const config_setting_t* group, Record& record) {
  // Without a configured description the record keeps the text it came with.
  if (const char* text = StringOf(group, "description")) record.setDescription(text);
}

void LoadRepositories(Load& load, std::string_view customer, std::string_view media,
                      const config_setting_t* list) {
  KRVO10RepositoryCache cache;
  KRVO10RepositoryCache_Init(&cache, load.api);
  EachWithId(load, list, "Repository has no 'id' section so skipping",
             [&](const config_setting_t* group, const char* id) {
               KRVO10RepositoryRecord record{};
               record.setRepositoryId(id);
               const KRVO10RepositoryRecord* cached =
                   cache.Get(customer, media, std::string_view(id));
               const bool exists = cached != nullptr;
               // Replaces the whole record, identifier included, so that settings missing from the
               // configuration keep their cached values in the update.
               if (exists) record = *cached;
               CopyDescription(group, record);
               if (const char* next = StringOf(group, "next")) record.setNextRepository(next);
               long long type = 0;
               if (config_setting_lookup_int64(group, "type", &type) == CONFIG_TRUE) {
                 // Only the low byte is kept: a configured 258 is stored as 2.
                 record.setType(static_cast<uint8_t>(type & 0xFF));
               }
               WriteOptions(group, KRVO10RepositoryOptionNames, record);
               load.Sent(exists ? cache.Update(customer, media, record)
                                : cache.Add(customer, media, record));
               cache.Cache(customer, media);
             });
  cache.Term();
}

void LoadMedia(Load& load, std::string_view customer, const config_setting_t* list) {
  // A new cache holds no customer, so the first Get loads the list from the server.
  KRVO10MediaCache cache;
  KRVO10MediaCache_Init(&cache, load.api);
  EachWithId(load, list, "Media has no 'id' section so skipping",
             [&](const config_setting_t* group, const char* id) {
               KRVO10MediaRecord record{};
               record.setCustomerId(customer);
               record.setMediaId(id);
               const KRVO10MediaRecord* cached = cache.Get(customer, id);
               const bool exists = cached != nullptr;
               // A copy is needed because cached points into the cache's list, which the reload
               // below replaces.
               if (exists) record = *cached;
               CopyDescription(group, record);
               WriteOptions(group, KRVO10MediaOptionNames, record);
               load.Sent(exists ? cache.Update(record) : cache.Add(record));
               // Update and Add leave the list as it was. Reloading it lets a later group with the
               // same id be found and updated instead of being added twice.
               cache.Cache(customer);
               // Repositories come after their media record has been sent; a failed send is only
               // counted and does not hold them back.
               if (const config_setting_t* repositories = ChildList(load, group, "repositories")) {
                 LoadRepositories(load, customer, record.mediaId(), repositories);
               }
             });
  cache.Term();
}

}  // namespace

uint32_t KRVO10Setup_LoadCustomers(KRVO10API* api, const config_setting_t* customers) {
  // api must not be null, since its batch is read at once.
  Load load{api, api->batch};
  KRVO10CustomerCache cache;
  KRVO10CustomerCache_Init(&cache, api);
  EachWithId(load, customers, "Customer has no 'id' section so skipping",
             [&](const config_setting_t* group, const char* id) {
               KRVO10CustomerRecord record{};
               record.setCustomerId(id);
               const KRVO10CustomerRecord* cached = cache.Get(id);
               const bool exists = cached != nullptr;
               if (exists) record = *cached;
               CopyDescription(group, record);
               WriteOptions(group, KRVO10CustomerOptionNames, record);
               load.Sent(exists ? cache.Update(record) : cache.Add(record));
               cache.Cache();
               if (const config_setting_t* media = ChildList(load, group, "media")) {
                 // The identifier is taken from the local record, which outlives this call, and
                 // not from the cache's list.
                 LoadMedia(load, record.customerId(), media);
               }
             });
  cache.Term();
  // Counts failures, not groups: a customer whose send fails and whose "media" is a plain number
  // adds 2.
  return load.errors;
}
