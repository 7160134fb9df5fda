#include "QelCgiForm.h"

#include <cgicc/Cgicc.h>

#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// cgicc reads the query string or the POST body once; later lookups reuse the parsed form.
// A request cgicc cannot parse reads as an empty form.
const cgicc::Cgicc* Form() {
  static const std::unique_ptr<cgicc::Cgicc> form = []() -> std::unique_ptr<cgicc::Cgicc> {
    try {
      return std::make_unique<cgicc::Cgicc>();
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return form.get();
}

}  // namespace

bool QelCgi_Active() { return std::getenv("REQUEST_URI") != nullptr; }

bool QelCgi_FormValue(const char* name, std::string& value) {
  if (name == nullptr) return false;
  const cgicc::Cgicc* form = Form();
  if (form == nullptr) return false;
  // cgicc's own lookup by name ignores case, so that "S=" would also set -s: names compare
  // exactly here. The first field of a name counts.
  for (const cgicc::FormEntry& element : form->getElements()) {
    if (element.getName() != name) continue;
    value = element.getValue();
    return true;
  }
  return false;
}
