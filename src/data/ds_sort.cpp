#include "data/ds_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

struct TextKey {
  const char* text;
  int32_t index;
};

// Scratch for sorts on the main thread: blocks up to 4 MB are kept for the next sort, so that a
// game sorting the same list each step does not fault fresh pages in every time. Left
// uninitialised: every element is written before it is read.
char* SortScratch(size_t bytes) {
  constexpr size_t kKept = size_t{4} << 20;
  static thread_local std::unique_ptr<char[]> kept;
  static thread_local size_t keptBytes = 0;
  static thread_local std::unique_ptr<char[]> large;
  if (bytes > kKept) {
    large.reset(new char[bytes]);
    return large.get();
  }
  large.reset();
  if (bytes > keptBytes) {
    keptBytes = std::min(kKept, std::max(bytes, keptBytes * 2));
    kept.reset(new char[keptBytes]);
  }
  return kept.get();
}

// The merge sort of Ds_MergeSortOrder over reals with the comparison written out: the same
// merges in the same order, so the same result, close values included. Keys and indices move in
// two pairs of blocks, back and forth.
void MergeRealsOrder(const RValue* values, int32_t n, bool ascending, int32_t* order) {
  const auto count = static_cast<size_t>(n);
  char* scratch = SortScratch(count * 2 * (sizeof(double) + sizeof(int32_t)));
  auto* keyA = reinterpret_cast<double*>(scratch);
  double* keyB = keyA + count;
  auto* idxA = reinterpret_cast<int32_t*>(keyB + count);
  int32_t* idxB = idxA + count;
  for (int32_t i = 0; i < n; ++i) {
    keyA[i] = values[i].real;
    idxA[i] = i;
  }
  const double eps = DsPrecision;
  // Value_Compare (left, right) of two reals is 0 within the precision, else the sign of
  // d = left - right, and 1 for a NaN d. Ascending takes the right first when it is above 0, that
  // is when !(d <= eps); descending when it is not, that is when d <= eps.
  double* srcKey = keyA;
  double* dstKey = keyB;
  int32_t* srcIdx = idxA;
  int32_t* dstIdx = idxB;
  struct Run {
    int64_t i, mid, j, hi, k;
  };
  auto step = [&](Run& r) {
    const double left = srcKey[r.i];
    const double right = srcKey[r.j];
    const bool takeRight = (left - right <= eps) != ascending;
    dstKey[r.k] = takeRight ? right : left;
    dstIdx[r.k] = takeRight ? srcIdx[r.j] : srcIdx[r.i];
    ++r.k;
    r.j += takeRight;
    r.i += !takeRight;
  };
  auto live = [](const Run& r) { return r.i < r.mid && r.j < r.hi; };
  auto finish = [&](Run& r) {
    while (live(r)) step(r);
    for (; r.i < r.mid; ++r.i, ++r.k) {
      dstKey[r.k] = srcKey[r.i];
      dstIdx[r.k] = srcIdx[r.i];
    }
    for (; r.j < r.hi; ++r.j, ++r.k) {
      dstKey[r.k] = srcKey[r.j];
      dstIdx[r.k] = srcIdx[r.j];
    }
  };
  // Width 1: each pair in order, or swapped when the right one goes first.
  if (n >= 2) {
    int64_t lo = 0;
    for (; lo + 1 < n; lo += 2) {
      const double left = srcKey[lo];
      const double right = srcKey[lo + 1];
      const bool swap = (left - right <= eps) != ascending;
      const int32_t li = srcIdx[lo];
      const int32_t ri = srcIdx[lo + 1];
      dstKey[lo] = swap ? right : left;
      dstKey[lo + 1] = swap ? left : right;
      dstIdx[lo] = swap ? ri : li;
      dstIdx[lo + 1] = swap ? li : ri;
    }
    if (lo < n) {
      dstKey[lo] = srcKey[lo];
      dstIdx[lo] = srcIdx[lo];
    }
    std::swap(srcKey, dstKey);
    std::swap(srcIdx, dstIdx);
  }
  for (int64_t width = 2; width < n; width *= 2) {
    auto runAt = [&](int64_t lo) {
      return Run{lo, lo + width, lo + width, std::min<int64_t>(lo + 2 * width, n), lo};
    };
    int64_t lo = 0;
    // Two merges at a time: they are independent, so their steps overlap in the processor.
    for (; lo + 2 * width < n - width; lo += 4 * width) {
      Run a = runAt(lo);
      Run b = runAt(lo + 2 * width);
      while (live(a) && live(b)) {
        step(a);
        step(b);
      }
      finish(a);
      finish(b);
    }
    for (; lo < n - width; lo += 2 * width) {
      Run a = runAt(lo);
      finish(a);
    }
    // A last run without a partner stays as it is.
    if (lo < n) {
      std::copy(srcKey + lo, srcKey + n, dstKey + lo);
      std::copy(srcIdx + lo, srcIdx + n, dstIdx + lo);
    }
    std::swap(srcKey, dstKey);
    std::swap(srcIdx, dstIdx);
  }
  std::copy(srcIdx, srcIdx + n, order);
}

// Keys more than the precision apart compare under it as they do exactly, so any sort gives the
// merge's order for them: sorts the keys with std::sort and keeps the result when every neighbour is
// that far apart (no NaN, no ties). False leaves the order to the merge.
bool SortRealsApart(const RValue* values, int32_t n, bool ascending, int32_t* order) {
  struct Keyed {
    double key;
    int32_t index;
  };
  const double eps = DsPrecision;
  if (!(eps >= 0)) return false;
  // A spread sample with two keys that close says so for a fraction of the whole sort's cost.
  constexpr int32_t kSample = 1024;
  if (n > 4 * kSample) {
    double sample[kSample];
    for (int32_t i = 0; i < kSample; ++i) {
      sample[i] = values[static_cast<int64_t>(i) * n / kSample].real;
      if (std::isnan(sample[i])) return false;
    }
    std::sort(sample, sample + kSample);
    for (int32_t i = 1; i < kSample; ++i) {
      if (!(sample[i] - sample[i - 1] > eps)) return false;
    }
  }
  auto* keyed = reinterpret_cast<Keyed*>(SortScratch(static_cast<size_t>(n) * sizeof(Keyed)));
  for (int32_t i = 0; i < n; ++i) {
    if (std::isnan(values[i].real)) return false;
    keyed[i] = {values[i].real, i};
  }
  std::sort(keyed, keyed + n, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  for (int32_t i = 1; i < n; ++i) {
    if (!(keyed[i].key - keyed[i - 1].key > eps)) return false;
  }
  for (int32_t i = 0; i < n; ++i) order[ascending ? i : n - 1 - i] = keyed[i].index;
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
    // The merge of the general path, on the keys alone; with no two values within the precision
    // it is the stable order (reversed for descending), close values included it is the only one.
    if (!SortRealsApart(values, n, ascending, order)) MergeRealsOrder(values, n, ascending, order);
    return;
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
  auto* moved = reinterpret_cast<RValue*>(SortScratch(static_cast<size_t>(n) * sizeof(RValue)));
  for (int32_t i = 0; i < n; ++i) moved[i] = values[order[i]];
  std::memcpy(static_cast<void*>(values), moved, static_cast<size_t>(n) * sizeof(RValue));
}
