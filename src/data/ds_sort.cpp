#include "data/ds_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/ds_core.h"
#include "runtime/value.h"

namespace {

void MergeRuns(int32_t* order, int32_t* scratch, int32_t lo, int32_t mid, int32_t hi, DsRightFirstFn rightFirst,
               void* context) {
  int32_t i = lo;
  int32_t j = mid;
  int32_t k = lo;
  while (i < mid && j < hi) {
    if (rightFirst(order[i], order[j], context)) {
      scratch[k++] = order[j++];
    } else {
      scratch[k++] = order[i++];
    }
  }
  while (i < mid) scratch[k++] = order[i++];
  while (j < hi) scratch[k++] = order[j++];
  std::memcpy(order + lo, scratch + lo, static_cast<size_t>(hi - lo) * sizeof(int32_t));
}

struct ValueSortContext {
  const RValue* values;
};

bool AscendingRightFirst(int32_t left, int32_t right, void* context) {
  const auto* c = static_cast<ValueSortContext*>(context);
  return Value_Compare(&c->values[left], &c->values[right], DsPrecision) > 0;
}

bool DescendingRightFirst(int32_t left, int32_t right, void* context) {
  const auto* c = static_cast<ValueSortContext*>(context);
  return Value_Compare(&c->values[left], &c->values[right], DsPrecision) <= 0;
}

struct RealKey {
  double key;
  int32_t index;
};

struct TextKey {
  const char* text;
  int32_t index;
};

// Stable order by exact value; false when two distinct values lie within the precision, where
// the comparison is no longer transitive and only the general path gives the defined answer.
bool SortPlainReals(const RValue* values, int32_t n, int32_t* order) {
  std::vector<RealKey> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double d = values[i].real;
    if (!std::isfinite(d)) return false;
    keys[static_cast<size_t>(i)] = {d, i};
  }
  std::sort(keys.begin(), keys.end(), [](const RealKey& a, const RealKey& b) {
    return a.key < b.key || (a.key == b.key && a.index < b.index);
  });
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double lo = keys[static_cast<size_t>(i)].key;
    const double hi = keys[static_cast<size_t>(i) + 1].key;
    if (lo != hi && DsPrecision >= std::fabs(lo - hi)) return false;
  }
  for (int32_t i = 0; i < n; ++i) order[i] = keys[static_cast<size_t>(i)].index;
  return true;
}

void SortPlainStrings(const RValue* values, int32_t n, int32_t* order) {
  std::vector<TextKey> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = {values[i].str->m_text, i};
  std::sort(keys.begin(), keys.end(), [](const TextKey& a, const TextKey& b) {
    const int c = std::strcmp(a.text, b.text);
    return c < 0 || (c == 0 && a.index < b.index);
  });
  for (int32_t i = 0; i < n; ++i) order[i] = keys[static_cast<size_t>(i)].index;
}

}  // namespace

void Ds_MergeSortOrder(int32_t* order, int32_t n, DsRightFirstFn rightFirst, void* context) {
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  if (n < 2) return;
  std::vector<int32_t> scratch(static_cast<size_t>(n));
  for (int64_t width = 1; width < n; width *= 2) {
    for (int64_t lo = 0; lo < n - width; lo += 2 * width) {
      const int64_t hi = std::min<int64_t>(lo + 2 * width, n);
      MergeRuns(order, scratch.data(), static_cast<int32_t>(lo), static_cast<int32_t>(lo + width),
                static_cast<int32_t>(hi), rightFirst, context);
    }
  }
}

void Ds_SortValueOrder(const RValue* values, int32_t n, bool ascending, int32_t* order) {
  bool allReals = true;
  bool allTexts = true;
  for (int32_t i = 0; i < n && (allReals || allTexts); ++i) {
    const RValue& v = values[i];
    const uint32_t k = v.Kind();
    if (k != VALUE_REAL) allReals = false;
    if (k != VALUE_STRING || v.str == nullptr || v.str->m_text == nullptr) allTexts = false;
  }
  bool done = false;
  if (allReals) {
    done = SortPlainReals(values, n, order);
  } else if (allTexts) {
    SortPlainStrings(values, n, order);
    done = true;
  }
  if (done) {
    // Descending with equal values in reverse order is the ascending stable order reversed.
    if (!ascending) std::reverse(order, order + n);
    return;
  }
  ValueSortContext context{values};
  Ds_MergeSortOrder(order, n, ascending ? AscendingRightFirst : DescendingRightFirst, &context);
}

void Ds_ApplyOrder(RValue* values, int32_t n, const int32_t* order) {
  if (n < 2) return;
  std::vector<RValue> moved(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) moved[static_cast<size_t>(i)] = values[order[i]];
  std::memcpy(static_cast<void*>(values), moved.data(), static_cast<size_t>(n) * sizeof(RValue));
}
