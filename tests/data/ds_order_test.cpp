// Orders that the faster structures must keep: priority ties and precision, map walks by find_next
// and find_previous, the sort of close reals, grid walks, and the contents of grown lists and
// buffers. Each case runs the structure against a plain model of the defined behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sort.h"
#include "data/ds_test_support.h"

using namespace dst;

namespace {

class DsOrderTest : public DsTest {};

// ---------------------------------------------------------------------------------------------
// Priority queues: the model scans as the defined behaviour does.

struct ModelEntry {
  double value;
  bool textPriority;  // the string "x"
  double priority;
};

int32_t ModelCompare(const ModelEntry& a, const ModelEntry& b, double eps) {
  if (a.textPriority || b.textPriority) {
    if (a.textPriority && b.textPriority) return 0;
    return a.textPriority ? 1 : -1;
  }
  const double d = a.priority - b.priority;
  if (eps >= std::fabs(d)) return 0;
  return d < 0 ? -1 : 1;
}

int32_t ModelBest(const std::vector<ModelEntry>& q, int32_t sign, double eps) {
  if (q.empty()) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < static_cast<int32_t>(q.size()); ++i) {
    const int32_t c = ModelCompare(q[i], q[best], eps);
    if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
  }
  return best;
}

void ModelRemove(std::vector<ModelEntry>& q, int32_t i) {
  q[i] = q.back();
  q.pop_back();
}

RValue PriorityOf(const ModelEntry& e) { return e.textPriority ? S("x") : N(e.priority); }

// Runs random adds, finds, deletes and changes against the model. `spread` sets how often
// priorities tie; `close` adds priorities within the precision of others.
void RunPriorityAgainstModel(uint32_t seed, int32_t spread, bool close, bool text) {
  std::mt19937 rng(seed);
  const int32_t q = Call("ds_priority_create").Id();
  std::vector<ModelEntry> model;
  double nextValue = 0;
  for (int32_t step = 0; step < 1500; ++step) {
    const uint32_t op = rng() % 10;
    if (op < 5 || model.size() < 80) {
      ModelEntry e{nextValue++, false, static_cast<double>(rng() % static_cast<uint32_t>(spread))};
      if (close && rng() % 8 == 0) e.priority += 4e-9;
      if (text && rng() % 50 == 0) e.textPriority = true;
      model.push_back(e);
      Call("ds_priority_add", {N(q), N(e.value), PriorityOf(e)});
    } else if (op < 7) {
      const int32_t sign = op == 5 ? -1 : 1;
      const int32_t best = ModelBest(model, sign, DsPrecision);
      const Result r = Call(sign < 0 ? "ds_priority_delete_min" : "ds_priority_delete_max", {N(q)});
      ASSERT_EQ(r.Real(), model[best].value) << "step " << step;
      ModelRemove(model, best);
    } else if (op == 7) {
      const int32_t sign = rng() % 2 == 0 ? -1 : 1;
      const Result r = Call(sign < 0 ? "ds_priority_find_min" : "ds_priority_find_max", {N(q)});
      ASSERT_EQ(r.Real(), model[ModelBest(model, sign, DsPrecision)].value) << "step " << step;
    } else if (op == 8) {
      ModelEntry& e = model[rng() % model.size()];
      e.textPriority = false;
      e.priority = static_cast<double>(rng() % static_cast<uint32_t>(spread));
      Call("ds_priority_change_priority", {N(q), N(e.value), N(e.priority)});
    } else {
      const int32_t i = static_cast<int32_t>(rng() % model.size());
      Call("ds_priority_delete_value", {N(q), N(model[i].value)});
      ModelRemove(model, i);
    }
    if (step == 900) Ds_SetPrecision(0.5);  // every tie and near tie changes meaning
  }
  EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), static_cast<double>(model.size()));
}

TEST_F(DsOrderTest, PriorityQueuesKeepTheScansTieOrder) {
  RunPriorityAgainstModel(1, 20, false, false);    // many ties
  RunPriorityAgainstModel(2, 100000, false, false);  // few ties
  RunPriorityAgainstModel(3, 20, true, false);     // different priorities within the precision
  RunPriorityAgainstModel(4, 50, false, true);     // string priorities come and go
}

// ---------------------------------------------------------------------------------------------
// Maps: find_next and find_previous step from the first entry equal to the key, in bucket order.

DsMapEntry* FirstEqual(DsMap* map, const RValue* key) {
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    RValue k = e->key;
    k.kind &= kValueKindMask;
    if (Value_Compare(&k, key, DsPrecision) == 0) return e;
  }
  return nullptr;
}

void ExpectStepsMatch(DsMap* map, const std::vector<RValue>& probes, const char* label) {
  for (const RValue& key : probes) {
    DsMapEntry* at = FirstEqual(map, &key);
    EXPECT_EQ(map->FindNext(&key), at != nullptr ? map->Next(at) : nullptr) << label << " next of " << key.real;
    EXPECT_EQ(map->FindPrevious(&key), at != nullptr ? map->Previous(at) : nullptr)
        << label << " previous of " << key.real;
  }
}

TEST_F(DsOrderTest, MapStepsStartFromTheFirstEqualKey) {
  for (const int32_t buckets : {256, 3, 100000}) {
    DsMap map(buckets);
    std::vector<RValue> probes;
    const RValue one = N(1);
    const double keys[] = {1.0,  1.0 + 5e-9, 2.0, -0.0,   0.0, 1e20, 1e20 + 65536.0, 3.5, 2.0 + 2e-8, 7.0,
                           -3.0, 1e-9,       NAN, INFINITY, 12345678.875};
    for (double k : keys) {
      RValue key = N(k);
      map.Append(&key, &one);  // repeated keys too, as the colon text form makes them
      probes.push_back(key);
    }
    for (int i = 0; i < 300; ++i) {
      RValue key = N(i * 0.25);
      map.Add(&key, &one);
      probes.push_back(key);
    }
    RValue text = S("text");
    map.Add(&text, &one);
    probes.push_back(N(1.0 + 3e-9));
    probes.push_back(N(2.0 + 1e-8));
    probes.push_back(N(1e20 + 1.0));
    probes.push_back(B(true));
    ExpectStepsMatch(&map, probes, "default precision");
    for (int i = 0; i < 300; i += 7) {
      RValue key = N(i * 0.25);
      map.Delete(&key);
    }
    ExpectStepsMatch(&map, probes, "after deletes");
    Ds_SetPrecision(0);
    ExpectStepsMatch(&map, probes, "precision 0");
    Ds_SetPrecision(0.3);
    ExpectStepsMatch(&map, probes, "precision 0.3");
    RValue key = N(2.0);
    RValue replaced = I32(2);
    map.Set(&replaced, &one, nullptr);  // an int32 key: compared with reals in single precision
    ExpectStepsMatch(&map, probes, "with an int32 key");
    map.Delete(&key);
    ExpectStepsMatch(&map, probes, "int32 key deleted");
    Ds_SetPrecision(1e-8);
    Value_Free(&text);
    for (RValue& p : probes) Value_Free(&p);
  }
}

TEST_F(DsOrderTest, MapWalksVisitEveryEntryInBucketOrder) {
  const int32_t id = Call("ds_map_create").Id();
  std::vector<double> keys;
  for (int i = 0; i < 500; ++i) {
    keys.push_back(i * 1.5);
    Call("ds_map_add", {N(id), N(i * 1.5), N(i)});
  }
  DsMap* map = static_cast<DsMap*>(DsMapTable.Get(id));
  std::vector<double> order;
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) order.push_back(e->key.real);
  std::vector<double> walked;
  for (Result k = Call("ds_map_find_first", {N(id)}); !k.IsUndefined(); k = Call("ds_map_find_next", {N(id), N(k.Real())})) {
    walked.push_back(k.Real());
  }
  EXPECT_EQ(walked, order);
  std::vector<double> back;
  for (Result k = Call("ds_map_find_last", {N(id)}); !k.IsUndefined();
       k = Call("ds_map_find_previous", {N(id), N(k.Real())})) {
    back.insert(back.begin(), k.Real());
  }
  EXPECT_EQ(back, order);
}

// ---------------------------------------------------------------------------------------------
// Sorting: every list of reals sorts as the general merge with Value_Compare does.

struct SortCase {
  const RValue* values;
  bool ascending;
};

bool GeneralRightFirst(int32_t left, int32_t right, void* context) {
  const auto* c = static_cast<SortCase*>(context);
  const int32_t r = Value_Compare(&c->values[left], &c->values[right], DsPrecision);
  return c->ascending ? r > 0 : r <= 0;
}

TEST_F(DsOrderTest, RealSortsKeepTheGeneralMergeOrder) {
  std::mt19937 rng(9);
  std::vector<std::vector<RValue>> cases;
  for (int32_t n : {1, 2, 3, 17, 100, 1000, 4099}) {
    std::vector<RValue> close, spread, odd;
    for (int32_t i = 0; i < n; ++i) {
      close.push_back(N(static_cast<double>(rng() % 50) * 3e-9));
      spread.push_back(N(static_cast<double>(rng() % 20)));
      const uint32_t r = rng() % 40;
      odd.push_back(N(r == 0 ? NAN : r == 1 ? INFINITY : r == 2 ? -INFINITY : r * 1e-9));
    }
    cases.push_back(close);
    cases.push_back(spread);
    cases.push_back(odd);
    // Every key apart from the others (the quick path), and the same with one pair inside the
    // precision where a spread sample of a long list does not look.
    std::vector<RValue> apart;
    for (int32_t i = 0; i < n; ++i) apart.push_back(N(static_cast<double>(i) * 0.5 - 7.0));
    std::shuffle(apart.begin(), apart.end(), rng);
    cases.push_back(apart);
    if (n >= 3) {
      apart[2] = N(apart[1].real + 5e-9);
      cases.push_back(apart);
    }
  }
  for (const std::vector<RValue>& values : cases) {
    const auto n = static_cast<int32_t>(values.size());
    for (bool ascending : {true, false}) {
      std::vector<int32_t> got(values.size());
      std::vector<int32_t> want(values.size());
      Ds_SortValueOrder(values.data(), n, ascending, got.data());
      SortCase c{values.data(), ascending};
      Ds_MergeSortOrder(want.data(), n, GeneralRightFirst, &c);
      EXPECT_EQ(got, want) << "n " << n << (ascending ? " ascending" : " descending");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Grids: statistics and searches answer as the column walk does.

TEST_F(DsOrderTest, GridWalksAnswerAsTheColumnWalk) {
  std::mt19937 rng(4);
  DsGrid g(70, 45);
  for (int32_t y = 0; y < 45; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      RValue v = N(static_cast<double>(rng() % 30) + (rng() % 3) * 4e-9 + 0.1);
      DsGrid_SetCell(&g, x, y, &v);
    }
  }
  // Column walk models over the rectangle (3, 2) .. (60, 40).
  double sum = 0;
  int32_t maxX = -1, maxY = -1, minX = -1, minY = -1;
  for (int32_t x = 3; x <= 60; ++x) {
    for (int32_t y = 2; y <= 40; ++y) {
      sum += g.Cell(x, y)->real;
      if (maxX < 0 || Value_Compare(g.Cell(maxX, maxY), g.Cell(x, y), DsPrecision) < 0) maxX = x, maxY = y;
      if (minX < 0 || Value_Compare(g.Cell(minX, minY), g.Cell(x, y), DsPrecision) > 0) minX = x, minY = y;
    }
  }
  RValue r = N(0);
  g.GetSum(60, 40, 3, 2, &r);
  EXPECT_EQ(r.real, sum);  // the same additions in the same order
  g.GetMean(3, 2, 60, 40, &r);
  EXPECT_EQ(r.real, sum / (58.0 * 39.0));
  g.GetMax(3, 2, 60, 40, &r, nullptr);
  EXPECT_EQ(r.real, g.Cell(maxX, maxY)->real);
  g.GetMin(3, 2, 60, 40, &r, nullptr);
  EXPECT_EQ(r.real, g.Cell(minX, minY)->real);
  // The match in the lowest column, topmost there; precision ties count as matches.
  for (double sought : {7.1, 29.1, 0.1, 99.0}) {
    const RValue v = N(sought);
    int32_t fx = -1, fy = -1;
    for (int32_t x = 3; x <= 60 && fx < 0; ++x) {
      for (int32_t y = 2; y <= 40; ++y) {
        if (Value_Compare(g.Cell(x, y), &v, DsPrecision) == 0) {
          fx = x;
          fy = y;
          break;
        }
      }
    }
    g.ValueSearch(1, 3, 2, 60, 40, &v, &r);
    EXPECT_EQ(r.real, fx) << sought;
    g.ValueSearch(2, 3, 2, 60, 40, &v, &r);
    EXPECT_EQ(r.real, fy) << sought;
    g.ValueSearch(0, 3, 2, 60, 40, &v, &r);
    EXPECT_EQ(r.real, fx >= 0 ? 1.0 : 0.0) << sought;
  }
  const RValue text = S("t");
  g.Clear(&text);
  EXPECT_EQ(std::string(g.Cell(69, 44)->str->m_text), "t");
  Value_Free(const_cast<RValue*>(&text));
}

// ---------------------------------------------------------------------------------------------
// Lists built and changed at the end, and arrays held in them.

TEST_F(DsOrderTest, ListsGrownAtTheEndKeepValuesAndCapacities) {
  const int32_t l = Call("ds_list_create").Id();
  for (int32_t i = 0; i < 1000; ++i) Call("ds_list_insert", {N(l), N(i), N(i)});
  for (int32_t i = 0; i < 500; ++i) Call("ds_list_delete", {N(l), N(999 - i)});
  for (int32_t i = 500; i < 700; ++i) Call("ds_list_set", {N(l), N(i), N(-i)});
  EXPECT_EQ(Call("ds_list_size", {N(l)}).Real(), 700);
  for (int32_t i = 0; i < 700; i += 37) {
    EXPECT_EQ(Call("ds_list_find_value", {N(l), N(i)}).Real(), i < 500 ? i : -i);
  }
  // A copy taken out of a list and written must not reach the list, whatever moved around it.
  RValue array;
  Value_Clear(&array);
  RValue cell = N(5);
  Value_SetIndexed(&array, &cell, 0);
  Call("ds_list_insert", {N(l), N(3), array});  // Call releases its arguments
  Call("ds_list_insert", {N(l), N(0), N(1)});
  Call("ds_list_delete", {N(l), N(1)});
  Result held = Call("ds_list_find_value", {N(l), N(3)});
  RValue nine = N(9);
  Value_SetIndexed(&held.v, &nine, 0);
  Result again = Call("ds_list_find_value", {N(l), N(3)});
  RValue first;
  Value_Clear(&first);
  Value_GetIndexed(&first, &again.v, 0);
  EXPECT_EQ(first.real, 5);
}

// ---------------------------------------------------------------------------------------------
// Grow buffers: the reported size is the end of what was copied; new bytes read as 0.

TEST_F(DsOrderTest, GrowBuffersReportExactSizesAndZeroNewBytes) {
  Buffer_Standard source(100, kBufferFixed, 1);
  for (int32_t i = 0; i < 100; ++i) source.GetDataPtr()[i] = static_cast<uint8_t>(i + 1);
  Buffer_Standard target(1, kBufferGrow, 1);
  for (int32_t piece = 0; piece < 50; ++piece) {
    source.Copy(0, 100, &target, static_cast<int32_t>(piece * 100));
    EXPECT_EQ(target.size, (piece + 1) * 100);
  }
  EXPECT_EQ(target.GetDataPtr()[4999], 100);
  target.Resize(10);
  source.Copy(0, 100, &target, 20);
  EXPECT_EQ(target.size, 120);
  for (int32_t i = 10; i < 20; ++i) EXPECT_EQ(target.GetDataPtr()[i], 0) << i;
  EXPECT_EQ(target.GetDataPtr()[20], 1);
}

}  // namespace
