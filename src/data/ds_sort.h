// Sorting helpers of lists and grids: a merge sort that stays inside its arrays whatever the
// comparison answers (the value comparison is not a strict order for every mix of kinds).
#pragma once
#include <cstdint>

struct RValue;

// Sorts the indices 0 .. n-1 into `order`, stable: a left element stays before a right one unless
// rightFirst(left, right) says otherwise.
using DsRightFirstFn = bool (*)(int32_t left, int32_t right, void* context);
void Ds_MergeSortOrder(int32_t* order, int32_t n, DsRightFirstFn rightFirst, void* context);

// The order in which an element-by-element stable insertion sort by Value_Compare would leave
// the values (ascending), or the reverse-stable order (descending: the later of equal values
// first). Plain finite reals and plain strings take fast paths with the same result.
void Ds_SortValueOrder(const RValue* values, int32_t n, bool ascending, int32_t* order);

// Rearranges a block of n values so that slot i receives the old slot order[i] (raw moves).
void Ds_ApplyOrder(RValue* values, int32_t n, const int32_t* order);
