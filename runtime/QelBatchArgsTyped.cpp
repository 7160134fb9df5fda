#include "QelBatchArgsTyped.h"

#include <memory>

#include "QelUtilities.h"

namespace {

// The text an entry lists, kept apart from the table, whose entries the parse moves.
struct NumberText {
  std::string defaultText;
  const char* text = nullptr;
};

}  // namespace

QelBatchArg QelNumberEntryStoring(char letter, const char* caption, std::string defaultText,
                                  int64_t low, int64_t high, std::function<void(int64_t)> store) {
  auto shown = std::make_shared<NumberText>();
  shown->defaultText = std::move(defaultText);
  shown->text = shown->defaultText.c_str();
  QelBatchArgCallback check = QELBATCH_NumberArg(low, high);
  return {letter,
          caption,
          &shown->text,
          0,
          [shown, check = std::move(check), store = std::move(store), low, high](
              QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
            int64_t number;
            if (QelParseDecimal(value, low, high, number)) {
              store(number);
            } else {
              check(ctl, entry, value);  // logs and flags the error
            }
          },
          nullptr};
}
