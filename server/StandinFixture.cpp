/*
 * Turns a libconfig text into the State the server works on, and writes a State back in the same
 * form. Load checks the section names, fills a new State through LoadSections and LoadStatistics,
 * and hands it over only when all of it was accepted. Each list element passes through an Entry,
 * which reads typed settings and words the error. DumpState goes the other way and takes names and
 * numbers out of the map keys again, so it depends on the key layouts that LoadSections builds.
 */
#include "StandinFixture.h"

#include <arpa/inet.h>
#include <libconfig.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "StandinLayouts.h"
#include "StandinRecordConfig.h"

namespace standin {
namespace {

// config_destroy frees what the tree holds and has to come before delete frees the struct itself.
struct ConfigFree {
  void operator()(config_t* c) const {
    config_destroy(c);
    delete c;
  }
};
using ConfigPtr = std::unique_ptr<config_t, ConfigFree>;

// The tree is initialised at once, because the deleter runs config_destroy on it whatever happens
// later.
ConfigPtr NewConfig() {
  ConfigPtr c(new config_t);
  config_init(c.get());
  return c;
}

// Reads the settings of one list element; every error names the section and entry.
class Entry {
 public:
  // Keeps the pointers and a reference to error without copying, so an Entry must not outlive the
  // EachEntry round or the function that made it.
  Entry(const config_setting_t* s, const char* section, int index, std::string& error)
      : s_(s), section_(section), index_(index), error_(error) {}

  // Always returns false, so a check can end with "return e.Fail(...)". The index counts from 0
  // and the message from 1: the third user is reported as "users entry 3".
  bool Fail(const std::string& what) {
    error_ = std::string(section_) + " entry " + std::to_string(index_ + 1) + ": " + what;
    return false;
  }
  // An optional setting that is missing leaves out as it was, so a default set before the call
  // survives. A width of 0 means no limit; otherwise the width counts bytes, not characters.
  bool Text(const char* name, size_t width, std::string& out, bool required) {
    const config_setting_t* m = config_setting_get_member(s_, name);
    if (!m) return required ? Fail(std::string("\"") + name + "\" is missing") : true;
    // libconfig returns a null pointer here when the setting has another type, such as a number
    // without quotes.
    const char* v = config_setting_get_string(m);
    if (!v) return Fail(std::string("\"") + name + "\" must be a string");
    if (width && std::strlen(v) > width)
      return Fail(std::string("\"") + name + "\" is longer than " + std::to_string(width));
    out = v;
    return true;
  }
  // Treats a missing optional setting as Text does: out keeps its value. Callers pass a smaller
  // max where the number is later stored in a narrower type.
  bool Number(const char* name, uint32_t& out, bool required, uint64_t max = 0xFFFFFFFFu) {
    const config_setting_t* m = config_setting_get_member(s_, name);
    if (!m) return required ? Fail(std::string("\"") + name + "\" is missing") : true;
    if (!ReadUnsigned(m, max, out)) return Fail(std::string("\"") + name + "\" must be a number");
    return true;
  }
  bool Flag(const char* name, bool& out) {
    const config_setting_t* m = config_setting_get_member(s_, name);
    if (!m) return true;
    // The type is tested because libconfig keeps 0 and 1 as integers; only true and false are
    // accepted.
    if (config_setting_type(m) != CONFIG_TYPE_BOOL)
      return Fail(std::string("\"") + name + "\" must be true or false");
    out = config_setting_get_bool(m);
    return true;
  }
  // Unknown names are typing mistakes in a fixture: refuse them.
  bool Only(std::initializer_list<const char*> names) {
    for (int i = 0; i < config_setting_length(s_); ++i) {
      const char* n = config_setting_name(config_setting_get_elem(s_, i));
      bool known = false;
      for (const char* k : names) known = known || std::strcmp(k, n) == 0;
      if (!known) return Fail(std::string("unknown setting \"") + n + "\"");
    }
    return true;
  }
  const config_setting_t* setting() const { return s_; }
  // Reads the settings that the layout describes into rec. keys names the settings the caller
  // reads itself. Sections that use this do not call Only, which would refuse the layout's
  // settings.
  bool Record(const Layout& layout, Bytes& rec, std::initializer_list<const char*> keys) {
    // Clears the whole record, so a caller that stores key fields in rec has to do it after this
    // call.
    rec.assign(layout.size, 0);
    std::string why;
    // Fail returns false, so a refused record gives false with the reason in the message.
    return LoadRecord(s_, layout, rec.data(), keys, why) || Fail(why);
  }

 private:
  const config_setting_t* s_;
  const char* section_;
  int index_;
  std::string& error_;
};

// Calls fn for each element of a section and stops at the first that returns false; fn must have
// set the error through its Entry. A missing section counts as an empty one and succeeds.
template <typename Fn>
bool EachEntry(const config_t* c, const char* section, std::string& error, Fn fn) {
  const config_setting_t* list = config_lookup(c, section);
  if (!list) return true;
  if (!config_setting_is_list(list)) {
    error = std::string(section) + " must be a list ( {...}, ... )";
    return false;
  }
  for (int i = 0; i < config_setting_length(list); ++i) {
    const config_setting_t* s = config_setting_get_elem(list, i);
    Entry e(s, section, i, error);
    // Tested before fn runs, since the Entry methods look up members by name and only a group has
    // them.
    if (!config_setting_is_group(s)) return e.Fail("must be a group { ... }");
    if (!fn(e)) return false;
  }
  return true;
}

// inserted is the second part of what emplace returns: false when the key was already there. The
// first definition stays in the map, but the load fails.
bool Duplicate(Entry& e, bool inserted) { return inserted || e.Fail("is defined twice"); }

bool ParseAddress(const std::string& text, uint32_t& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

std::string AddressText(uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "0.0.0.0";
}

// The position of a name is its FaultAction value: the loader casts the index to the enumeration
// and DumpState uses the enumeration as index. "cut" is 3, for example. A new action needs the
// same place in both, and a place in the loader's error text.
const char* kActions[] = {"code",  "short",    "badlength", "cut",
                          "close", "truncate", "touch",     "delay"};

// The server section is a single group and not a list, so it does not go through EachEntry.
// Without it the values State starts with stay in force.
bool LoadServer(const config_t* c, State& st, std::string& error) {
  const config_setting_t* s = config_lookup(c, "server");
  if (!s) return true;
  Entry e(s, "server", 0, error);
  if (!config_setting_is_group(s)) return e.Fail("must be a group { ... }");
  // Starts from the present level, so a missing setting keeps it; that value then has to pass the
  // test for 3 or 4 as well.
  uint32_t level = static_cast<uint32_t>(st.server.level);
  // The chain stops at the first call that fails, so error holds the message of that one.
  if (!e.Only({"name", "level", "defaultCustomer", "defaultMedia", "nextIdentifier",
               "closeAfterRequests"}) ||
      !e.Text("name", 20, st.server.name, false) || !e.Number("level", level, false) ||
      !e.Text("defaultCustomer", 4, st.server.defaultCustomer, false) ||
      !e.Text("defaultMedia", 4, st.server.defaultMedia, false) ||
      !e.Number("nextIdentifier", st.server.nextIdentifier, false) ||
      !e.Number("closeAfterRequests", st.server.closeAfterRequests, false))
    return false;
  if (level != 3 && level != 4) return e.Fail("\"level\" must be 3 or 4");
  st.server.level = static_cast<int>(level);
  return true;
}

// Loads the sections one after the other, joined by "&&", so the first failure ends the load. Each
// function below reads into local values and stores them only after its checks. A failure still
// leaves earlier entries in st, which is why Load passes in a State it can throw away.
bool LoadSections(const config_t* c, State& st, std::string& error) {
  if (!LoadServer(c, st, error)) return false;
  bool ok =
      EachEntry(c, "users", error,
                [&](Entry& e) {
                  User u;
                  // The default makes ParseAddress succeed for a user without "lastAddress".
                  std::string digest, address = "127.0.0.1";
                  if (!e.Only({"id", "password", "digest", "inherit", "admin", "lastLogon",
                               "lastAddress"}) ||
                      !e.Text("id", 320, u.id, true) ||
                      !e.Text("password", 256, u.password, false) ||
                      !e.Text("digest", 32, digest, false) || !e.Flag("inherit", u.inherit) ||
                      !e.Flag("admin", u.admin) || !e.Number("lastLogon", u.lastLogon, false) ||
                      !e.Text("lastAddress", 15, address, false))
                    return false;
                  if (!ParseAddress(address, u.lastAddress))
                    return e.Fail("\"lastAddress\" must be an IPv4 address");
                  // A user is given by password or by digest. With a digest the password stays
                  // empty, which DumpState uses to decide which of the two to write.
                  if (!digest.empty()) {
                    if (!u.password.empty())
                      return e.Fail("give \"password\" or \"digest\", not both");
                    Bytes bytes;
                    // Text has already refused more than 32 characters, so the size test catches
                    // shorter ones. 32 digits make 16 bytes.
                    if (digest.size() != 32 || !ParseHex(digest, bytes))
                      return e.Fail("\"digest\" must be 32 hexadecimal digits");
                    std::copy(bytes.begin(), bytes.end(), u.digest.begin());
                  } else {
                    u.digest = Md5(u.password);
                  }
                  return Duplicate(e, st.users.emplace(u.id, u).second);
                }) &&
      EachEntry(c, "customers", error,
                [&](Entry& e) {
                  std::string id;
                  Bytes rec;
                  if (!e.Text("id", 4, id, true) || !e.Record(CustomerLayout(), rec, {"id"}))
                    return false;
                  // Comes after Record, which zeroes the record first. The identifier is held
                  // twice, here and in the map key.
                  PutText(rec.data(), 4, id);
                  return Duplicate(e, st.customers.emplace(CustomerKey(id), rec).second);
                }) &&
      EachEntry(c, "media", error,
                [&](Entry& e) {
                  std::string customer, id;
                  Bytes rec;
                  if (!e.Text("customer", 4, customer, true) || !e.Text("id", 4, id, true) ||
                      !e.Record(MediaLayout(), rec, {"customer", "id"}))
                    return false;
                  // A media record begins with both names, the customer at 0 and the media at 4;
                  // DumpState clears these 8 bytes again in its copy.
                  PutText(rec.data(), 4, customer);
                  PutText(rec.data() + 4, 4, id);
                  return Duplicate(e, st.media.emplace(MediaKey(customer, id), rec).second);
                }) &&
      EachEntry(
          c, "repositories", error,
          [&](Entry& e) {
            std::string customer, media, id;
            Bytes rec;
            // Customer and media may be left out here, unlike in the other sections keyed by them;
            // DumpState then leaves them out too.
            if (!e.Text("customer", 4, customer, false) || !e.Text("media", 4, media, false) ||
                !e.Text("id", 4, id, true) ||
                !e.Record(RepositoryLayout(), rec, {"customer", "media", "id"}))
              return false;
            // Only the identifier goes into the record. Customer and media are held in the key
            // alone, so DumpState has to read them from there.
            PutText(rec.data(), 4, id);
            return Duplicate(
                e, st.repositories.emplace(MediaKey(customer, media) + Padded(id, 4), rec).second);
          }) &&
      EachEntry(
          c, "zones", error,
          [&](Entry& e) {
            uint32_t id = 0;
            Zone z;
            z.record.assign(104, 0);
            // Plain repository slots are signed 32-bit values of 0 or more.
            if (!e.Number("id", id, true) ||
                !e.Number("firstSlot", z.repositorySlotFirst, false, 0x7FFFFFFF) ||
                !e.Number("lastSlot", z.repositorySlotLast, false, 0x7FFFFFFF) ||
                !e.Number("slotsPerLevel", z.slotsPerLevel, false, 32767) ||
                !e.Record(ZoneLayout(), z.record, {"id", "firstSlot", "lastSlot", "slotsPerLevel"}))
              return false;
            if (id == 0) return e.Fail("\"id\" must not be 0");
            // The range is tested only when a first slot other than 0 is given. First 100 with
            // last 99 is refused; first 100 with last 100 is accepted.
            if (z.repositorySlotFirst && z.repositorySlotLast < z.repositorySlotFirst)
              return e.Fail("\"lastSlot\" must not be below \"firstSlot\"");
            return Duplicate(e, st.zones.emplace(id, z).second);
          }) &&
      EachEntry(c, "volumes", error,
                [&](Entry& e) {
                  std::string customer, media, volume;
                  Bytes rec;
                  if (!e.Text("customer", 4, customer, true) || !e.Text("media", 4, media, true) ||
                      !e.Text("volume", 10, volume, true) ||
                      !e.Record(VolumeBodyLayout(), rec, {"customer", "media", "volume"}))
                    return false;
                  // The record holds the body only. Customer, media and volume are in the key, at
                  // offsets 0, 4 and 8.
                  return Duplicate(
                      e, st.volumes.emplace(VolumeKey(customer, media, volume), rec).second);
                }) &&
      EachEntry(c, "clusters", error,
                [&](Entry& e) {
                  std::string customer;
                  uint32_t number = 0;
                  Bytes rec;
                  if (!e.Text("customer", 4, customer, true) || !e.Number("number", number, true) ||
                      !e.Record(ClusterLayout(), rec, {"customer", "number"}))
                    return false;
                  // The number is stored in the record in little-endian order, from which
                  // DumpState reads it back; the key has its own copy.
                  PutLE32(rec.data(), number);
                  return Duplicate(
                      e,
                      st.clusters.emplace(CustomerKey(customer) + NumberKey(number), rec).second);
                }) &&
      EachEntry(
          c, "attributeTypes", error,
          [&](Entry& e) {
            std::string customer, name;
            uint32_t type = 0;
            if (!e.Only({"customer", "type", "name"}) || !e.Text("customer", 4, customer, true) ||
                !e.Number("type", type, true) || !e.Text("name", 40, name, true))
              return false;
            if (type < 1 || type > 200) return e.Fail("\"type\" must be 1-200");
            return Duplicate(
                e, st.attributeTypes.emplace(CustomerKey(customer) + NumberKey(type), name).second);
          }) &&
      EachEntry(
          c, "attributes", error,
          [&](Entry& e) {
            std::string customer, media, volume;
            uint32_t type = 0;
            Bytes rec;
            if (!e.Text("customer", 4, customer, true) || !e.Text("media", 4, media, true) ||
                !e.Text("volume", 10, volume, true) || !e.Number("type", type, true, 199) ||
                !e.Record(AttributeBodyLayout(), rec, {"customer", "media", "volume", "type"}))
              return false;
            // The parts are customer at 0, media at 4, type at 8 and volume at 12. Here the volume
            // comes after the type, while in a volume key it is at 8, so the two cannot be
            // exchanged. NumberKey's four bytes are read back in big-endian order, so keys that
            // differ only in the type compare in numeric order.
            std::string key = MediaKey(customer, media) + NumberKey(type) + Padded(volume, 10);
            return Duplicate(e, st.attributes.emplace(key, rec).second);
          }) &&
      EachEntry(c, "registrations", error,
                [&](Entry& e) {
                  Registration r;
                  Bytes machine;
                  if (!e.Only({"machine", "build", "user", "time"}) ||
                      !e.Text("machine", 16, r.machine, true) ||
                      !e.Text("build", 11, r.build, false) || !e.Text("user", 320, r.user, false) ||
                      !e.Number("time", r.time, false))
                    return false;
                  // The decoded bytes are only a check and are dropped: the text is stored as
                  // written, with upper or lower case digits.
                  if (r.machine.size() != 16 || !ParseHex(r.machine, machine))
                    return e.Fail("\"machine\" must be 16 hexadecimal digits");
                  // Registrations are a plain list, so the order of the file is kept and a machine
                  // may occur more than once.
                  st.registrations.push_back(r);
                  return true;
                }) &&
      EachEntry(c, "notes", error,
                [&](Entry& e) {
                  Note n;
                  if (!e.Only({"customer", "media", "volume", "text", "time"}) ||
                      !e.Text("customer", 4, n.customer, true) ||
                      !e.Text("media", 4, n.media, true) || !e.Text("volume", 10, n.volume, true) ||
                      !e.Text("text", 256, n.text, true) || !e.Number("time", n.time, false))
                    return false;
                  // Notes have no key either; several for one volume are all kept, in file order.
                  st.notes.push_back(n);
                  return true;
                }) &&
      EachEntry(
          c, "certificates", error,
          [&](Entry& e) {
            Certificate x;
            if (!e.Only({"number", "customer", "media", "repository", "description", "items",
                         "surplus", "deficit", "signature1", "signature2", "time"}) ||
                !e.Number("number", x.number, true) || !e.Text("customer", 4, x.customer, true) ||
                !e.Text("media", 4, x.media, true) ||
                !e.Text("repository", 4, x.repository, true) ||
                !e.Text("description", 40, x.description, false) ||
                !e.Number("items", x.items, false) || !e.Number("surplus", x.surplus, false) ||
                !e.Number("deficit", x.deficit, false) ||
                !e.Number("signature1", x.signature1, false) ||
                !e.Number("signature2", x.signature2, false) || !e.Number("time", x.time, false))
              return false;
            // Numbers are not compared with earlier entries, so two certificates with the same
            // number are both kept.
            st.certificates.push_back(x);
            return true;
          }) &&
      EachEntry(c, "badSlots", error,
                [&](Entry& e) {
                  std::string customer, media, repository;
                  if (!e.Only({"customer", "media", "repository", "slots"}) ||
                      !e.Text("customer", 4, customer, true) || !e.Text("media", 4, media, true) ||
                      !e.Text("repository", 4, repository, true))
                    return false;
                  std::vector<uint32_t> slots;
                  const config_setting_t* list = config_setting_get_member(e.setting(), "slots");
                  // Needs an array in square brackets, not a list in parentheses. A missing
                  // "slots" is refused, while an empty array is accepted.
                  if (!list || !config_setting_is_array(list))
                    return e.Fail("\"slots\" must be an array [ ... ]");
                  for (int i = 0; i < config_setting_length(list); ++i) {
                    uint32_t slot = 0;
                    // The limit is the largest signed 32-bit value, so DumpState can write each
                    // slot back as a libconfig integer.
                    if (!ReadUnsigned(config_setting_get_elem(list, i), 0x7FFFFFFFu, slot))
                      return e.Fail("\"slots\" must hold numbers up to 2147483647");
                    slots.push_back(slot);
                  }
                  // All bad slots of a repository belong in one entry: a second entry with the
                  // same names is refused, not merged.
                  return Duplicate(
                      e,
                      st.badSlots.emplace(MediaKey(customer, media) + Padded(repository, 4), slots)
                          .second);
                }) &&
      EachEntry(c, "dataSets", error,
                [&](Entry& e) {
                  std::string customer, media, volume, name;
                  if (!e.Only({"customer", "media", "volume", "name"}) ||
                      !e.Text("customer", 4, customer, true) || !e.Text("media", 4, media, true) ||
                      !e.Text("volume", 10, volume, true) || !e.Text("name", 256, name, true))
                    return false;
                  // Each entry holds one name, and entries for the same volume add to one list in
                  // file order. Repeated names are kept.
                  st.dataSets[VolumeKey(customer, media, volume)].push_back(name);
                  return true;
                }) &&
      EachEntry(c, "files", error,
                [&](Entry& e) {
                  StoredFile f;
                  // Number writes to a uint32_t, so both sizes are read into locals first; a
                  // fixture can give at most 4,294,967,295 bytes.
                  uint32_t size = 0, compressedSize = 0;
                  if (!e.Only({"id", "customer", "description", "name", "type", "expiry", "crc",
                               "sentCrc", "sections", "size", "compressedSize"}) ||
                      !e.Number("id", f.id, true) || !e.Text("customer", 4, f.customer, true) ||
                      !e.Text("description", 40, f.description, false) ||
                      !e.Text("name", 256, f.name, true) || !e.Number("type", f.type, false) ||
                      !e.Number("expiry", f.expiry, false) || !e.Number("crc", f.crc, false) ||
                      !e.Number("sentCrc", f.sentCrc, false) ||
                      !e.Number("sections", f.sections, false) || !e.Number("size", size, false) ||
                      !e.Number("compressedSize", compressedSize, false))
                    return false;
                  f.size = size;
                  f.compressedSize = compressedSize;
                  st.files.push_back(f);
                  return true;
                }) &&
      EachEntry(c, "faults", error, [&](Entry& e) {
        // A rule without "action" is a "code" rule. The action text has no width limit, because
        // the search in kActions below decides whether it is valid.
        FaultRule f;
        uint32_t function = 0, code = 0;
        std::string action = "code", flags;
        if (!e.Only({"function", "action", "code", "perform", "after", "times", "volume", "bytes",
                     "flags", "milliseconds", "target"}) ||
            !e.Text("flags", 32, flags, false) || !e.Text("target", 4, f.target, false) ||
            !e.Number("function", function, false, 255) || !e.Text("action", 0, action, false) ||
            !e.Number("code", code, false, 255) || !e.Flag("perform", f.perform) ||
            !e.Number("after", f.after, false) || !e.Number("times", f.times, false) ||
            !e.Text("volume", 10, f.volume, false) || !e.Number("bytes", f.bytes, false) ||
            !e.Number("milliseconds", f.milliseconds, false))
          return false;
        // Ends at the matching position, or at the array's size when no name matches; that case
        // has to be refused before the cast to FaultAction.
        size_t a = 0;
        while (a < std::size(kActions) && action != kActions[a]) ++a;
        if (a == std::size(kActions))
          return e.Fail(
              "\"action\" must be code, short, badlength, cut, close, truncate, touch or delay");
        f.action = static_cast<FaultAction>(a);
        if (!TextToFlags(flags, f.flags)) return e.Fail("\"flags\" must be volume flag letters");
        // Code 58 reports an update that was done: such a rule carries the request out.
        if (f.action == FaultAction::kCode && code == 58 &&
            !config_setting_get_member(e.setting(), "perform"))
          f.perform = true;
        // Both numbers were read with a maximum of 255, so the casts lose nothing.
        f.function = static_cast<uint8_t>(function);
        f.code = static_cast<uint8_t>(code);
        st.faults.push_back(f);
        return true;
      });
  return ok;
}

// The section names Load accepts besides the statistics ones. A section that LoadSections reads
// but that is not listed here would be refused as unknown. The order has no effect on loading.
const char* kSections[] = {
    "server",       "users",    "customers",      "media",      "repositories",  "zones",
    "volumes",      "clusters", "attributeTypes", "attributes", "registrations", "notes",
    "certificates", "dataSets", "files",          "badSlots",   "faults"};

// read is the result of the libconfig read that the caller has just done on c. Handling a failure
// here gives files and texts the same messages.
bool Load(config_t* c, bool read, State& state, std::string& error) {
  if (!read) {
    error = config_error_text(c) ? config_error_text(c) : "cannot read the fixture";
    if (config_error_line(c)) error += " at line " + std::to_string(config_error_line(c));
    if (config_error_file(c)) error = std::string(config_error_file(c)) + ": " + error;
    return false;
  }
  const config_setting_t* root = config_root_setting(c);
  // Done before loading, because EachEntry takes a missing section as empty: a misspelt section
  // name would otherwise be ignored without a message.
  for (int i = 0; i < config_setting_length(root); ++i) {
    const char* name = config_setting_name(config_setting_get_elem(root, i));
    bool known = false;
    for (const char* k : kSections) known = known || std::strcmp(k, name) == 0;
    // The statistics sections bring their own table of names, so they are not repeated in
    // kSections.
    for (const StatisticsSection& k : StatisticsSections())
      known = known || std::strcmp(k.name, name) == 0;
    if (!known) {
      error = std::string("unknown section \"") + name + "\"";
      return false;
    }
  }
  // Everything goes into a new State, so after an error the caller's state is as it was before. On
  // success it is replaced as a whole; nothing of the old contents is merged.
  State loaded;
  if (!LoadSections(c, loaded, error) || !LoadStatistics(c, loaded.statistics, error)) return false;
  state = std::move(loaded);
  return true;
}

config_setting_t* AddList(config_setting_t* root, const char* name) {
  return config_setting_add(root, name, CONFIG_TYPE_LIST);
}
// The name is null because elements of a libconfig list have none.
config_setting_t* AddGroup(config_setting_t* list) {
  return config_setting_add(list, nullptr, CONFIG_TYPE_GROUP);
}
// Writes nothing for false. Flag leaves its target alone when a setting is missing, so the reader
// depends on the value the target starts with.
void AddBool(config_setting_t* g, const char* name, bool value) {
  if (value) config_setting_set_bool(config_setting_add(g, name, CONFIG_TYPE_BOOL), 1);
}
// For settings the loader treats as optional. Those it requires go through AddString even when
// empty, as leaving them out would make the dump fail to load with "is missing".
void AddIf(config_setting_t* g, const char* name, const std::string& value) {
  if (!value.empty()) AddString(g, name, value);
}
// Cuts one fixed-width part out of a map key and drops its zero fill: a part holding "AB" and two
// zero bytes gives "AB". The key must have at least from + width bytes, since GetText reads
// through the pointer and does not know where the key ends.
std::string Trimmed(const std::string& key, size_t from, size_t width) {
  return GetText(reinterpret_cast<const uint8_t*>(key.data()) + from, width);
}

// Writes each section under the setting names that LoadSections reads. Lists are added even when
// they have no entries, which EachEntry accepts. Numbers that are 0 are left out in several
// places, where the loader treats the setting as optional.
void DumpState(const State& st, config_setting_t* root) {
  config_setting_t* server = config_setting_add(root, "server", CONFIG_TYPE_GROUP);
  AddString(server, "name", st.server.name);
  AddUnsigned(server, "level", static_cast<uint32_t>(st.server.level));
  AddIf(server, "defaultCustomer", st.server.defaultCustomer);
  AddIf(server, "defaultMedia", st.server.defaultMedia);
  AddUnsigned(server, "nextIdentifier", st.server.nextIdentifier);
  if (st.server.closeAfterRequests)
    AddUnsigned(server, "closeAfterRequests", st.server.closeAfterRequests);

  config_setting_t* list = AddList(root, "users");
  for (const auto& [id, u] : st.users) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "id", u.id);
    // The password is written only while it still matches the digest; otherwise the digest is the
    // value that counts. Only one of the two may appear, because the loader refuses a user with
    // both.
    if (!u.password.empty() && u.digest == Md5(u.password))
      AddString(g, "password", u.password);
    else
      AddString(g, "digest", HexOf(u.digest.data(), 16));
    AddBool(g, "inherit", u.inherit);
    AddBool(g, "admin", u.admin);
    if (u.lastLogon) AddUnsigned(g, "lastLogon", u.lastLogon);
    AddString(g, "lastAddress", AddressText(u.lastAddress));
  }
  list = AddList(root, "customers");
  for (const auto& [key, rec] : st.customers) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "id", Trimmed(key, 0, 4));
    // The state is const and the record begins with the identifier already written as "id".
    // Clearing it in a copy keeps it out of the record's own settings.
    Bytes copy = rec;
    std::memset(copy.data(), 0, 4);
    DumpRecord(g, CustomerLayout(), copy.data());
  }
  list = AddList(root, "media");
  for (const auto& [key, rec] : st.media) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    AddString(g, "id", Trimmed(key, 4, 4));
    // Clears 8 bytes here, since a media record carries the customer as well as its own
    // identifier.
    Bytes copy = rec;
    std::memset(copy.data(), 0, 8);
    DumpRecord(g, MediaLayout(), copy.data());
  }
  list = AddList(root, "repositories");
  for (const auto& [key, rec] : st.repositories) {
    config_setting_t* g = AddGroup(list);
    AddIf(g, "customer", Trimmed(key, 0, 4));
    AddIf(g, "media", Trimmed(key, 4, 4));
    AddString(g, "id", Trimmed(key, 8, 4));
    // Four bytes are enough: a repository record begins with its identifier only, and customer and
    // media come from the key.
    Bytes copy = rec;
    std::memset(copy.data(), 0, 4);
    DumpRecord(g, RepositoryLayout(), copy.data());
  }
  list = AddList(root, "zones");
  for (const auto& [id, z] : st.zones) {
    config_setting_t* g = AddGroup(list);
    AddUnsigned(g, "id", id);
    if (z.repositorySlotFirst) AddUnsigned(g, "firstSlot", z.repositorySlotFirst);
    if (z.repositorySlotLast) AddUnsigned(g, "lastSlot", z.repositorySlotLast);
    if (z.slotsPerLevel) AddUnsigned(g, "slotsPerLevel", z.slotsPerLevel);
    // No copy is needed, as the loader puts neither the identifier nor the slot settings into the
    // zone's record.
    DumpRecord(g, ZoneLayout(), z.record.data());
  }
  list = AddList(root, "volumes");
  for (const auto& [key, rec] : st.volumes) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    AddString(g, "media", Trimmed(key, 4, 4));
    AddString(g, "volume", Trimmed(key, 8, 10));
    // Written as it is, because a volume record repeats nothing of its key.
    DumpRecord(g, VolumeBodyLayout(), rec.data());
  }
  list = AddList(root, "clusters");
  for (const auto& [key, rec] : st.clusters) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    AddUnsigned(g, "number", GetLE32(rec.data()));
    // The number leading the record is already written as "number", so it is cleared in the copy.
    Bytes copy = rec;
    std::memset(copy.data(), 0, 4);
    DumpRecord(g, ClusterLayout(), copy.data());
  }
  list = AddList(root, "attributeTypes");
  for (const auto& [key, name] : st.attributeTypes) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    // The type follows the 4 bytes of the customer and is big-endian, unlike the numbers inside
    // records.
    AddUnsigned(g, "type", GetBE32(reinterpret_cast<const uint8_t*>(key.data()) + 4));
    AddString(g, "name", name);
  }
  list = AddList(root, "attributes");
  for (const auto& [key, rec] : st.attributes) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    AddString(g, "media", Trimmed(key, 4, 4));
    // The volume starts at 12 because the type takes bytes 8 to 11.
    AddString(g, "volume", Trimmed(key, 12, 10));
    AddUnsigned(g, "type", GetBE32(reinterpret_cast<const uint8_t*>(key.data()) + 8));
    DumpRecord(g, AttributeBodyLayout(), rec.data());
  }
  list = AddList(root, "registrations");
  // Written in stored order, which is the order they were loaded or added in.
  for (const Registration& r : st.registrations) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "machine", r.machine);
    AddIf(g, "build", r.build);
    AddIf(g, "user", r.user);
    AddUnsigned(g, "time", r.time);
  }
  list = AddList(root, "notes");
  for (const Note& n : st.notes) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", n.customer);
    AddString(g, "media", n.media);
    AddString(g, "volume", n.volume);
    AddString(g, "text", n.text);
    AddUnsigned(g, "time", n.time);
  }
  list = AddList(root, "badSlots");
  for (const auto& [key, slots] : st.badSlots) {
    config_setting_t* g = AddGroup(list);
    AddString(g, "customer", Trimmed(key, 0, 4));
    AddString(g, "media", Trimmed(key, 4, 4));
    AddString(g, "repository", Trimmed(key, 8, 4));
    config_setting_t* array = config_setting_add(g, "slots", CONFIG_TYPE_ARRAY);
    // Slots loaded from a fixture are at most 2,147,483,647, so they fit the signed integer used
    // here.
    for (uint32_t slot : slots)
      config_setting_set_int(config_setting_add(array, nullptr, CONFIG_TYPE_INT),
                             static_cast<int>(slot));
  }
  list = AddList(root, "certificates");
  for (const Certificate& x : st.certificates) {
    config_setting_t* g = AddGroup(list);
    AddUnsigned(g, "number", x.number);
    AddString(g, "customer", x.customer);
    AddString(g, "media", x.media);
    AddString(g, "repository", x.repository);
    AddIf(g, "description", x.description);
    AddUnsigned(g, "items", x.items);
    AddUnsigned(g, "surplus", x.surplus);
    AddUnsigned(g, "deficit", x.deficit);
    AddUnsigned(g, "signature1", x.signature1);
    AddUnsigned(g, "signature2", x.signature2);
    AddUnsigned(g, "time", x.time);
  }
  list = AddList(root, "dataSets");
  for (const auto& [key, names] : st.dataSets) {
    // Writes one entry per name: a volume with two names gives two entries with the same customer,
    // media and volume, which the loader gathers into one list again.
    for (const std::string& name : names) {
      config_setting_t* g = AddGroup(list);
      AddString(g, "customer", Trimmed(key, 0, 4));
      AddString(g, "media", Trimmed(key, 4, 4));
      AddString(g, "volume", Trimmed(key, 8, 10));
      AddString(g, "name", name);
    }
  }
  list = AddList(root, "files");
  for (const StoredFile& f : st.files) {
    config_setting_t* g = AddGroup(list);
    AddUnsigned(g, "id", f.id);
    AddString(g, "customer", f.customer);
    AddIf(g, "description", f.description);
    AddString(g, "name", f.name);
    AddUnsigned(g, "type", f.type);
    AddUnsigned(g, "expiry", f.expiry);
    AddUnsigned(g, "crc", f.crc);
    AddUnsigned(g, "sentCrc", f.sentCrc);
    AddUnsigned(g, "sections", f.sections);
    AddUnsigned(g, "size", static_cast<uint32_t>(f.size));
    AddUnsigned(g, "compressedSize", static_cast<uint32_t>(f.compressedSize));
  }
  list = AddList(root, "faults");
  for (const FaultRule& f : st.faults) {
    config_setting_t* g = AddGroup(list);
    if (f.function) AddUnsigned(g, "function", f.function);
    // Needs kActions in the order of FaultAction; a name out of place would load as a different
    // action.
    AddString(g, "action", kActions[static_cast<int>(f.action)]);
    // The code is written for "code" rules only, including a code of 0.
    if (f.action == FaultAction::kCode) AddUnsigned(g, "code", f.code);
    AddBool(g, "perform", f.perform);
    if (f.after) AddUnsigned(g, "after", f.after);
    if (f.times) AddUnsigned(g, "times", f.times);
    AddIf(g, "volume", f.volume);
    if (f.bytes) AddUnsigned(g, "bytes", f.bytes);
    if (f.milliseconds) AddUnsigned(g, "milliseconds", f.milliseconds);
    AddIf(g, "flags", FlagsToText(f.flags));
  }
  DumpStatistics(st.statistics, root);
}

}  // namespace

// The tree passes on to Load even when reading failed, because libconfig keeps the error text and
// line in it.
bool LoadFixture(const std::string& path, State& state, std::string& error) {
  ConfigPtr c = NewConfig();
  return Load(c.get(), config_read_file(c.get(), path.c_str()) == CONFIG_TRUE, state, error);
}

// Takes the fixture from memory and otherwise follows the same path as LoadFixture, with the same
// checks and the same all-or-nothing result.
bool LoadFixtureText(const std::string& text, State& state, std::string& error) {
  ConfigPtr c = NewConfig();
  return Load(c.get(), config_read_string(c.get(), text.c_str()) == CONFIG_TRUE, state, error);
}

// Writes to a second file and renames it over the target, so a reader of path finds the old
// contents or the complete new ones. The temporary name is in the same directory, which keeps the
// rename inside one file system. Two dumps to one path at the same time would share that name.
bool DumpFixture(const State& state, const std::string& path, std::string& error) {
  ConfigPtr c = NewConfig();
  DumpState(state, config_root_setting(c.get()));
  std::string temp = path + ".tmp";
  if (config_write_file(c.get(), temp.c_str()) != CONFIG_TRUE) {
    error = "cannot write " + temp;
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // The message is built before unlink runs, because unlink may change errno.
    error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace standin
