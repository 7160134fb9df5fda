/*
 * Builds a number option's table entry whose listed text lives in a shared block that its callback
 * keeps alive, so sorting or copying the entry leaves its value pointer valid.
 */
#include "QelBatchArgsTyped.h"

#include <memory>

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
  // Taken only after the text has moved in: a short string keeps its characters inside the object.
  shown->text = shown->defaultText.c_str();
  QelBatchArgCallback parse = QELBATCH_NumberArg(low, high, std::move(store));
  return {letter,
          caption,
          &shown->text,
          0,
          [shown, parse = std::move(parse)](QelBatchControl* ctl, QelBatchArg* entry,
                                            const char* value) { parse(ctl, entry, value); },
          nullptr};
}
