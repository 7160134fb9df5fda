#include <unistd.h>

#include <cstdlib>
#include <new>

#include "QelBatch.h"
#include "QelOwnFile.h"

namespace {

// Freed when memory runs out, so that the end of the run (its message, the closers, the closing
// lines) can still allocate what it needs.
constexpr size_t kReserveBytes = 1 << 20;
void* reserve = nullptr;
bool outOfMemory = false;

void OutOfMemory() {
  if (outOfMemory) {  // the end itself found none: nothing more can be done in order
    QelOwnFile_RemoveAll();
    _exit(1);
  }
  outOfMemory = true;
  std::free(reserve);
  reserve = nullptr;
  QelBatch_EndOnOutOfMemory();
  // No run to end: operator new throws std::bad_alloc on its next try.
  outOfMemory = false;
  std::set_new_handler(nullptr);
}

}  // namespace

void QelBatch_OnOutOfMemory() {
  if (reserve == nullptr && !outOfMemory) reserve = std::malloc(kReserveBytes);
  std::set_new_handler(OutOfMemory);
}
