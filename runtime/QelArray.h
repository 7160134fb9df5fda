// Growable block of fixed-size elements held by value, with key sort and binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Comparator of two element addresses (or probe and element for BSearch).
using QelArrayCompare = int (*)(const void* a, const void* b);

struct QelArray {
  static constexpr int kOwnedFields = 10;

  QelArray() = default;
  ~QelArray();  // Term
  QelArray(const QelArray&) = delete;
  QelArray& operator=(const QelArray&) = delete;
  QelArray(QelArray&&) = default;
  QelArray& operator=(QelArray&&) = default;

  uint32_t elementSize = 0;
  uint32_t capacity = 0;
  uint32_t count = 0;       // slots 0..count-1 hold elements (set, or zero when skipped)
  uint32_t growthStep = 1;  // storage grows in multiples of this many elements
  uint32_t keyOffset = 0;
  uint32_t keyLength = 0;
  std::vector<unsigned char> storage;  // capacity * elementSize bytes
  // Byte offsets of pointer fields freed (with free) at Term; -1 = none.
  int32_t ownedFields[kOwnedFields] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

  // Frees the owned pointer fields of the count elements and the storage. The count stays.
  // Safe to call twice.
  bool Term();
  // Address of the element at index; beyond the capacity the storage grows when grow is
  // set, else nullptr. Grown slots are zeroed.
  [[nodiscard]] void* Get(uint32_t index, bool grow);
  // Copies one element into the slot at index; the count becomes at least index + 1.
  [[nodiscard]] bool Set(uint32_t index, bool grow, const void* element);
  // Sorts the count elements by their key bytes (unsigned comparison).
  void Sort();
  void QSort(QelArrayCompare comparator);
  // Binary search with comparator(probe, element); without a comparator the probe is an
  // element-shaped record compared by key like Sort.
  [[nodiscard]] void* BSearch(const void* probe, QelArrayCompare comparator = nullptr);
  // Set at index count with growth. callerName and callerLine are for diagnostics only.
  [[nodiscard]] bool Append(const void* element, const char* callerName = nullptr,
                            int callerLine = 0);

  // Typed access to the element at index (below the capacity).
  template <typename T>
  T* At(uint32_t index) {
    return static_cast<T*>(Get(index, false));
  }
};

// Resets the record. Fails for an element size of 0, a key outside the element or when the
// initial storage cannot be had. A growth step of 0 becomes 1.
[[nodiscard]] bool QelArray_Init(QelArray& array, uint32_t elementSize, uint32_t initialCount,
                                 uint32_t growthStep, uint32_t keyOffset, uint32_t keyLength);
