/*
 * Keeps elements of one fixed size as raw bytes in a single growing block, copied in and out by
 * size alone. Append goes through Set, and Set through Get, where the block grows; so a pointer
 * into the array holds only until the next growth. Init must come first, since an element size of
 * zero makes Get refuse to grow. Sorting and searching share one key span, and BSearch relies on
 * the elements already being in the order of its comparison.
 */
#include "QelArray.h"

#include <cstdlib>
#include <cstring>

namespace {

struct KeySpan {
  uint32_t offset;
  uint32_t length;
};

int CompareKeys(const void* a, const void* b, const KeySpan& key) {
  const int result = memcmp(static_cast<const unsigned char*>(a) + key.offset,
                            static_cast<const unsigned char*>(b) + key.offset, key.length);
  return (result > 0) - (result < 0);
}

// The span travels as the argument of qsort_r, so sorting needs no global state.
int CompareKeysR(const void* a, const void* b, void* key) {
  return CompareKeys(a, b, *static_cast<const KeySpan*>(key));
}

}  // namespace

bool QelArray_Init(QelArray& array, uint32_t elementSize, uint32_t initialCount,
                   uint32_t growthStep, uint32_t keyOffset, uint32_t keyLength) {
  array = QelArray{};
  // The sum is taken in 64 bits so that a huge offset cannot wrap round and pass the check.
  if (elementSize == 0 || uint64_t{keyOffset} + keyLength > elementSize) return false;
  array.elementSize = elementSize;
  array.growthStep = growthStep == 0 ? 1 : growthStep;
  array.keyOffset = keyOffset;
  array.keyLength = keyLength;
  // Asks for the slot at initialCount itself, so capacity ends above it: a count of 10 with step
  // 10 gives 20 slots. The element count stays 0.
  return initialCount == 0 || array.Get(initialCount, true) != nullptr;
}

QelArray::~QelArray() { Term(); }

// Capacity grows to the next multiple of growthStep above index: index 25 with step 10 gives 30.
// The element count is left alone.
void* QelArray::Get(uint32_t index, bool grow) {
  if (index >= capacity) {
    if (!grow || elementSize == 0) return nullptr;
    // In 64 bits: at the largest index, index / growthStep + 1 would wrap to 0 in 32.
    const uint64_t wanted = uint64_t{growthStep} * (uint64_t{index} / growthStep + 1);
    if (wanted > UINT32_MAX) return nullptr;
    // Grown slots are zeroed; the vector's own growth keeps appends linear overall. Memory
    // that cannot be had ends the run (QelBatch_OnOutOfMemory).
    if (uint64_t{wanted} * elementSize > storage.max_size()) return nullptr;
    storage.resize(wanted * elementSize);
    capacity = static_cast<uint32_t>(wanted);
  }
  return storage.data() + size_t{index} * elementSize;
}

bool QelArray::Set(uint32_t index, bool grow, const void* element) {
  const auto* bytes = static_cast<const unsigned char*>(element);
  // An element taken from this array would move when the storage grows.
  std::vector<unsigned char> copy;
  if (!storage.empty() && bytes >= storage.data() && bytes < storage.data() + storage.size()) {
    copy.assign(bytes, bytes + elementSize);
    bytes = copy.data();
  }
  void* slot = Get(index, grow);
  if (slot == nullptr) return false;
  memcpy(slot, bytes, elementSize);
  // Writing past the end also counts the skipped slots as elements.
  if (index >= count) count = index + 1;
  return true;
}

bool QelArray::Append(const void* element, const char* /*callerName*/, int /*callerLine*/) {
  return Set(count, true, element);
}

void QelArray::Sort() {
  if (count < 2) return;
  KeySpan key{keyOffset, keyLength};
  qsort_r(storage.data(), count, elementSize, CompareKeysR, &key);
}

void QelArray::QSort(QelArrayCompare comparator) {
  if (comparator == nullptr) return Sort();
  if (count < 2) return;
  qsort(storage.data(), count, elementSize, comparator);
}

// With duplicates, whichever match is met first is returned. Without a comparator the probe must
// be laid out like an element, its key at keyOffset.
void* QelArray::BSearch(const void* probe, QelArrayCompare comparator) {
  const KeySpan key{keyOffset, keyLength};
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    unsigned char* element = storage.data() + size_t{middle} * elementSize;
    const int result = comparator ? comparator(probe, element) : CompareKeys(probe, element, key);
    if (result == 0) return element;
    if (result < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

bool QelArray::Term() {
  // Only slots that hold elements are visited, and each owned field is cleared once freed.
  size_t offsets[kOwnedFields];
  size_t owned = 0;
  for (int32_t offset : ownedFields) {
    // A negative offset marks an unused entry; the whole pointer must lie within the element.
    if (offset >= 0 && size_t(offset) + sizeof(void*) <= elementSize) offsets[owned++] = offset;
  }
  const size_t held = elementSize == 0 ? 0 : storage.size() / elementSize;
  const size_t n = owned == 0 ? 0 : (count < held ? count : held);
  for (size_t i = 0; i < n; ++i) {
    unsigned char* element = storage.data() + i * elementSize;
    for (size_t f = 0; f < owned; ++f) {
      void* field;
      // Copied bytewise because the field may not be aligned for a pointer.
      memcpy(&field, element + offsets[f], sizeof field);
      if (field == nullptr) continue;
      free(field);
      field = nullptr;
      memcpy(element + offsets[f], &field, sizeof field);
    }
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<unsigned char>().swap(storage);
  capacity = 0;
  return true;
}
