/*
 * Checks the debugger's wire format byte by byte: tests lay out a request, pass a DebugReader over
 * it and a DebugWriter to a Debug_ function, then read the written bytes back in order. Some tests
 * skip the request and call a writer or setter such as Debug_WriteDataStructure or Debug_SetCell
 * directly. A closing check that nothing is left over catches fields that were added or dropped.
 * The code works on process-wide state (slot tables, handles, the room, input hooks, draw state),
 * so the fixture clears data structures and handles after a test, and tests that replace other
 * globals put them back themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "devtools/debug_callstack_builtins.h"
#include "devtools/debug_dumps.h"
#include "devtools/debug_instance_record.h"
#include "devtools/debug_server.h"
#include "devtools/debug_values.h"
#include "draw/draw_state.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/input_interface.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "vm/vm_debug_run.h"
#include "world/instance.h"
#include "world/world_room.h"

namespace {

// A request as the debugger lays it out.
class Request {
 public:
  Request& U32(uint32_t v) { return Raw(&v, 4); }
  Request& S32(int32_t v) { return Raw(&v, 4); }
  Request& U64(uint64_t v) { return Raw(&v, 8); }
  Request& F64(double v) { return Raw(&v, 8); }
  // The length counts the terminating zero, which is sent too: "abc" becomes 4, 0, 0, 0, 'a', 'b',
  // 'c', 0.
  Request& Text(const std::string& t) {
    U32(static_cast<uint32_t>(t.size() + 1));
    Raw(t.c_str(), t.size() + 1);
    return *this;
  }
  // Gives out a pointer into bytes_, so finish appending first: a later append can move the
  // vector's storage.
  DebugReader Reader() const { return DebugReader(bytes_.data(), bytes_.size()); }

 private:
  // Copies the value's bytes as they lie in memory, with no padding or alignment between fields,
  // so a 64-bit handle may follow directly after a 32-bit count.
  Request& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// Reads a reply back.
class Reply {
 public:
  explicit Reply(const DebugWriter& w) : bytes_(w.Bytes()) {}
  uint32_t U32() { return Take<uint32_t>(); }
  int32_t S32() { return Take<int32_t>(); }
  uint64_t U64() { return Take<uint64_t>(); }
  float F32() { return Take<float>(); }
  double F64() { return Take<double>(); }
  std::string Text() {
    // The sent length includes the terminating zero, so the string takes n - 1 characters, the
    // zero is checked separately, and the position moves by the full n.
    const uint32_t n = U32();
    std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n - 1);
    EXPECT_EQ(bytes_[at_ + n - 1], 0);
    at_ += n;
    return s;
  }
  // A value as Debug_WriteValue wrote it, shown as text.
  std::string Value() {
    const uint32_t kind = U32();
    // The mask drops the top four bits, so a real carrying the 0x80000000 mark still reads as a
    // real. The default case prints the unmasked word.
    switch (kind & 0x0FFFFFFF) {
      case VALUE_REAL:
      case VALUE_BOOL:
        return Number(F64());
      case VALUE_STRING:
        return "'" + Text() + "'";
      default:
        return "kind " + std::to_string(kind);
    }
  }
  size_t Left() const { return bytes_.size() - at_; }
  const uint8_t* Here() const { return bytes_.data() + at_; }
  void Skip(size_t n) { at_ += n; }
  // Expected and received numbers both go through this, so comparing the texts works; %g keeps six
  // significant digits, enough for the small values used here.
  static std::string Number(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
  }

 private:
  template <typename T>
  T Take() {
    T v{};
    // A reply that is too short fails the test here but yields zero instead of reading past the
    // vector. The position still advances, so Left() then wraps to a huge number and cannot pass
    // for 0.
    EXPECT_LE(at_ + sizeof v, bytes_.size());
    if (at_ + sizeof v <= bytes_.size()) std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

template <typename T>
int32_t Make(DsSlotTable& table) {
  // The table keeps the pointer and callers keep only the id, fetching the structure back from
  // slots with a cast to its concrete type.
  const int32_t id = table.TakeSlot();
  table.slots[id] = new T();
  return id;
}

// Objects must be initialised before a test creates any. Teardown empties the slot tables and
// handles because they outlive the test, and would otherwise carry over to the next one.
class debugger_values : public testing::Test {
 protected:
  void SetUp() override { Objects_Init(); }
  void TearDown() override {
    FreeAllDataStructures();
    DebugHandles_Release();
  }
};

}  // namespace

TEST_F(debugger_values, ValuesByKind) {
  // Builds a string value whose record exists but whose text pointer is null. The real text is set
  // aside in own so that it can be put back before the value is freed.
  SharedString* noText = SharedString_New("x");
  char* own = noText->m_text;
  noText->m_text = nullptr;
  RValue textless;
  textless.str = noText;
  textless.flags = 0;
  textless.kind = VALUE_STRING;

  RValue str;
  str.v64 = 0;
  Value_CreateString(&str, "hi");
  RValue real = Value_Real(2.5);
  RValue marked = Value_Real(4);
  // The mark is or-ed into the kind rather than replacing it; the expected bytes 0, 0, 0, 0x80
  // show a real (kind 0) with the top bit set.
  marked.kind |= kDsMapMark;
  RValue i32;
  i32.v32 = -5;
  i32.flags = 0;
  i32.kind = VALUE_INT32;
  RValue i64;
  i64.v64 = -2;
  i64.flags = 0;
  i64.kind = VALUE_INT64;
  RValue boolean = Value_Real(1);
  boolean.kind = VALUE_BOOL;
  RValue undefined;
  Value_Clear(&undefined);
  RValue unset = Value_Real(0);
  unset.kind = VALUE_UNSET;

  // Expected bytes are the 32-bit kind, low byte first, then a payload whose size depends on that
  // kind: eight bytes for real, bool and int64, four for int32, length and text for strings. For
  // example 2.5 is 0x4004000000000000, hence six zeros, 0x04, 0x40.
  struct Case {
    const char* what;
    const RValue* value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"real", &real, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
      {"string", &str, {1, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0}},
      {"string record without text", &textless, {1, 0, 0, 0, 7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}},
      {"int32", &i32, {7, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}},
      {"int64", &i64, {10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"undefined: the kind alone", &undefined, {5, 0, 0, 0}},
      {"unset: the kind alone", &unset, {0xFF, 0xFF, 0xFF, 0}},
      {"a real marked as an owned map keeps its mark", &marked, {0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x10, 0x40}},
      {"bool", &boolean, {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
  };
  for (const Case& c : cases) {
    DebugWriter w;
    Debug_WriteValue(w, c.value);
    EXPECT_EQ(w.Bytes(), c.bytes) << c.what;
  }
  // Restored before the free, so that the text goes with its string record.
  noText->m_text = own;
  Value_Free(&textless);
  Value_Free(&str);
}

TEST_F(debugger_values, RequestsReadZerosPastTheirEndAndCountsStayInsideThem) {
  Request r;
  r.U32(7).Text("abc");
  DebugReader in = r.Reader();
  EXPECT_EQ(in.U32(), 7u);
  EXPECT_EQ(in.String(), "abc");
  // The request's 12 bytes are used up by now: four for the number, four for the length, four for
  // "abc" and its zero.
  EXPECT_EQ(in.U32(), 0u);
  EXPECT_EQ(in.F64(), 0.0);

  // A string longer than the request is cut to what is there.
  Request cut;
  // Claims a million characters but supplies four bytes, each 0x41 or 'A', with no terminating
  // zero.
  cut.U32(1000000).U32(0x41414141);
  DebugReader cin = cut.Reader();
  EXPECT_EQ(cin.String(), "AAAA");

  // A count of four thousand million over an empty request answers none, at once.
  Request huge;
  huge.U32(0xFFFFFFFFu);
  DebugReader hin = huge.Reader();
  DebugWriter out;
  Debug_SendDataStructures(hin, out);
  // The reply's count is what was really answered, not the count that was asked for: four bytes
  // holding 0.
  EXPECT_EQ(out.Size(), 4u);
  EXPECT_EQ(Reply(out).U32(), 0u);
}

TEST_F(debugger_values, ObjectHandlesAreCheckedAndAStaleOneAnswersZero) {
  KWObjectBase* o = KWObjectBase_Allocate(0, VALUE_UNSET, false);
  RValue v;
  v.obj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  // Issuing a handle does not keep the object alive, unlike the array handles in the paging test:
  // after the release below the same handle finds nothing.
  const uint64_t handle = DebugHandles_Issue(&v);
  EXPECT_EQ(DebugHandles_Object(handle), o);
  EXPECT_NE(handle, reinterpret_cast<uintptr_t>(o)) << "a handle is never the address";

  // Asks for one handle and returns the word after its echo, 1 for a live object and 0 otherwise.
  // Whatever follows that word for a live object is left unread.
  auto ask = [&](uint64_t h) {
    Request r;
    r.U32(1).U64(h);
    DebugReader in = r.Reader();
    DebugWriter out;
    Debug_SendObjectsByHandle(in, out);
    Reply reply(out);
    EXPECT_EQ(reply.U32(), 1u);
    EXPECT_EQ(reply.U64(), h);
    return reply.U32();
  };
  EXPECT_EQ(ask(handle), 1u);
  KWObjectBase::Release(o);
  EXPECT_EQ(DebugHandles_Object(handle), nullptr);
  EXPECT_EQ(ask(handle), 0u);
  EXPECT_EQ(ask(reinterpret_cast<uintptr_t>(&v)), 0u) << "an address is no handle";
}

TEST_F(debugger_values, ArrayRowsPageByTenAndHeldArraysOutliveTheirValue) {
  RValue array;
  Value_Clear(&array);
  array.kind = VALUE_ARRAY;
  array.arr = Array_Create(&array);
  // Eleven rows are one more than a page holds, so the cases can tell a full page from a partial
  // one. Row n holds the single value n * 10.
  for (int32_t row = 0; row < 11; ++row) {
    RValue cell = Value_Real(row * 10);
    Array_SetElement(&array, &cell, ArrayIndex_Make(row, 0));
  }
  DebugWriter w;
  Debug_WriteValue(w, &array);
  Reply named(w);
  EXPECT_EQ(named.U32(), static_cast<uint32_t>(VALUE_ARRAY));
  // An array travels as its kind and a 64-bit handle; its rows are fetched separately with that
  // handle.
  const uint64_t handle = named.U64();
  // The game lets go of its array; the debugger's handle still reads it until the handles go.
  Value_Free(&array);

  // A page is at most ten rows: from 5 there are 11 - 5 = 6 left, from 10 just one. Asking from -1
  // reports the total of 11 but sends no rows, and echoes 0 as the first. The largest int32 is
  // there because adding a page size to it would overflow.
  struct Case {
    int32_t first;
    uint32_t sentFirst;
    uint32_t sent;
  } cases[] = {{-1, 0, 0}, {5, 5, 6}, {0, 0, 10}, {10, 10, 1}, {11, 11, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0}};
  for (const Case& c : cases) {
    Request r;
    r.U32(1).U64(handle).S32(c.first);
    DebugReader in = r.Reader();
    DebugWriter out;
    Debug_SendArrayRows(in, out);
    Reply reply(out);
    EXPECT_EQ(reply.U32(), 1u);
    EXPECT_EQ(reply.U64(), handle);
    EXPECT_EQ(reply.U32(), 11u) << c.first;
    EXPECT_EQ(reply.U32(), c.sentFirst) << c.first;
    // An assertion rather than an expectation, since the loop below trusts this count to know how
    // much to read.
    ASSERT_EQ(reply.U32(), c.sent) << c.first;
    for (uint32_t k = 0; k < c.sent; ++k) {
      // A row starts with its own cell count, which is 1 here, followed by the cells.
      EXPECT_EQ(reply.U32(), 1u);
      EXPECT_EQ(reply.Value(), Reply::Number((c.sentFirst + k) * 10.0));
    }
    EXPECT_EQ(reply.Left(), 0u);
  }

  // Drops the hold that kept the array readable after Value_Free, so the same request now reports
  // a row count of 0.
  DebugHandles_Release();
  Request r;
  r.U32(1).U64(handle).S32(0);
  DebugReader in = r.Reader();
  DebugWriter out;
  Debug_SendArrayRows(in, out);
  Reply stale(out);
  stale.U32();
  stale.U64();
  EXPECT_EQ(stale.U32(), 0u) << "a released handle names no rows";
}

TEST_F(debugger_values, ListPagesAndBadIds) {
  const int32_t id = Make<CDS_List>(DsListTable);
  auto* list = static_cast<CDS_List*>(DsListTable.slots[id]);
  for (int32_t i = 0; i < 120; ++i) {
    RValue v = Value_Real(i);
    list->Add(&v);
  }
  // The reply holds kind, id, start, total and number sent, then the values. A page is 50
  // elements, so from 100 the remaining 20 are sent, and from 130 none, while the total stays 120.
  // From -1 the start comes back as 0, and a list this long sends nothing until a page is asked
  // for.
  struct Case {
    int32_t start;
    uint32_t echoed;
    uint32_t sent;
  } cases[] = {{-1, 0, 0}, {100, 100, 20}, {130, 130, 0}, {0, 0, 50}, {119, 119, 1}};
  for (const Case& c : cases) {
    DebugWriter w;
    Debug_WriteDataStructure(w, kDebugDsList, id, c.start);
    Reply r(w);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(id));
    EXPECT_EQ(r.U32(), c.echoed);
    EXPECT_EQ(r.U32(), 120u);
    ASSERT_EQ(r.U32(), c.sent) << c.start;
    for (uint32_t k = 0; k < c.sent; ++k) EXPECT_EQ(r.Value(), Reply::Number(c.echoed + k));
    EXPECT_EQ(r.Left(), 0u);
  }
  // A small structure asked from -1 comes whole; ids that name nothing answer 0xFFFFFFFF.
  const int32_t small = Make<CDS_List>(DsListTable);
  for (int32_t i = 0; i < 3; ++i) {
    RValue v = Value_Real(i);
    static_cast<CDS_List*>(DsListTable.slots[small])->Add(&v);
  }
  DebugWriter w;
  Debug_WriteDataStructure(w, kDebugDsList, small, -1);
  Reply r(w);
  // Passes over the three request words: kind, id and start. The next two are the total and the
  // number sent.
  r.Skip(12);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 3u);
  for (int32_t bad : {-1, 9999}) {
    DebugWriter b;
    Debug_WriteDataStructure(b, kDebugDsStack, bad, 0);
    Reply br(b);
    br.Skip(12);
    // The marker stands where the total would be and ends the reply; no number sent follows it.
    EXPECT_EQ(br.U32(), 0xFFFFFFFFu) << bad;
    EXPECT_EQ(br.Left(), 0u);
  }
  DebugWriter other;
  // The id is a live list, so it is the kind alone that stops the reply after three words.
  Debug_WriteDataStructure(other, 9, id, 0);
  EXPECT_EQ(other.Size(), 12u) << "an unknown kind writes only the request words";
}

TEST_F(debugger_values, GridColumns) {
  // From -1 a 20 by 20 grid comes whole, while 21 by 20 reports its size and sends no columns.
  // From 0 upwards just the one named column is sent: 19 is the last of 20, and 20 is past the end
  // and gives none.
  struct Case {
    int32_t width;
    int32_t height;
    int32_t start;
    uint32_t columns;
    int32_t firstColumn;
  } cases[] = {
      {20, 20, -1, 20, 0}, {21, 20, -1, 0, 0}, {20, 20, 3, 1, 3}, {20, 20, 20, 0, 0}, {20, 20, 19, 1, 19},
  };
  for (const Case& c : cases) {
    const int32_t id = CreateDsGrid(c.width, c.height);
    auto* grid = static_cast<DsGrid*>(DsGridTable.slots[id]);
    for (int32_t x = 0; x < c.width; ++x) {
      for (int32_t y = 0; y < c.height; ++y) {
        // Encodes both coordinates, so swapped axes would show: column 3, row 5 holds 305 and
        // column 5, row 3 holds 503.
        RValue v = Value_Real(x * 100 + y);
        DsGrid_SetCell(grid, x, y, &v);
      }
    }
    DebugWriter w;
    Debug_WriteDataStructure(w, kDebugDsGrid, id, c.start);
    Reply r(w);
    r.Skip(12);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.width));
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.height));
    ASSERT_EQ(r.U32(), c.columns) << c.width << "x" << c.height << " from " << c.start;
    // Cells arrive column by column, with y running fastest.
    for (uint32_t k = 0; k < c.columns; ++k) {
      for (int32_t y = 0; y < c.height; ++y) EXPECT_EQ(r.Value(), Reply::Number((c.firstColumn + k) * 100.0 + y));
    }
    EXPECT_EQ(r.Left(), 0u);
  }
}

TEST_F(debugger_values, MapsDumpPairsInBucketOrderAndSetTheNthValue) {
  const int32_t id = DsMapCreate();
  const char* keys[] = {"zeta", "alpha", "mid", "k9", "k10"};
  for (int32_t i = 0; i < 5; ++i) DsMapAddReal(id, keys[i], i);
  DsMap* map = DsMap_GetByIndex(id);
  // The order depends on the map's buckets, not on insertion, so the expected pairs come from
  // walking the map itself. Changing the map between this walk and the dump could make the two
  // disagree.
  std::vector<std::string> expected;
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    expected.push_back(std::string("'") + Value_GetText(&e->key) + "'=" + Reply::Number(e->value.real));
  }
  DebugWriter w;
  Debug_WriteDataStructure(w, kDebugDsMap, id, 1);
  Reply r(w);
  r.Skip(12);
  EXPECT_EQ(r.U32(), 5u);
  // Starting at 1 skips the first pair of the walk, leaving 5 - 1 = 4.
  ASSERT_EQ(r.U32(), 4u);
  for (size_t k = 1; k < 5; ++k) {
    // The key is read in its own statement because C++ does not fix which of two reads in one
    // expression runs first, and swapped reads would take the value for the key.
    const std::string key = r.Value();
    EXPECT_EQ(key + "=" + r.Value(), expected[k]);
  }

  RValue nine = Value_Real(9);
  // Places count from 0 in the same walk order, so 2 is the third pair. With five pairs, 5 is the
  // first place refused.
  EXPECT_TRUE(Debug_SetCell(kDebugDsMap, id, 2, 0, &nine));
  int32_t n = 0;
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e), ++n) {
    if (n == 2) {
      EXPECT_EQ(e->value.real, 9.0);
    }
  }
  EXPECT_FALSE(Debug_SetCell(kDebugDsMap, id, 5, 0, &nine));
}

TEST_F(debugger_values, StacksQueuesAndPriorities) {
  const int32_t stackId = Make<CDS_Stack>(DsStackTable);
  const int32_t queueId = Make<CDS_Queue>(DsQueueTable);
  const int32_t priorityId = Make<CDS_Priority>(DsPriorityTable);
  auto* stack = static_cast<CDS_Stack*>(DsStackTable.slots[stackId]);
  auto* queue = static_cast<CDS_Queue*>(DsQueueTable.slots[queueId]);
  auto* priority = static_cast<CDS_Priority*>(DsPriorityTable.slots[priorityId]);
  // The three structures receive 0 to 4 in the same order, so the dumps differ just by how each
  // one orders its elements. Priorities are half the value: 3 goes in at 1.5.
  for (int32_t i = 0; i < 5; ++i) {
    RValue v = Value_Real(i);
    RValue p = Value_Real(i * 0.5);
    stack->Push(&v);
    queue->Enqueue(&v);
    priority->Add(&v, &p);
  }
  // Moves the queue's head away from its first stored element, so the checks below prove that
  // places count from the current head: 0 is now the value 2.
  queue->Dequeue();
  queue->Dequeue();

  // Returns the values sent, in order. Priority entries carry a bare double after the value,
  // without a kind word, and show as value@priority.
  auto dump = [](int32_t kind, int32_t id, int32_t start) {
    DebugWriter w;
    Debug_WriteDataStructure(w, kind, id, start);
    Reply r(w);
    r.Skip(12);
    r.U32();
    std::vector<std::string> out;
    const uint32_t sent = r.U32();
    for (uint32_t k = 0; k < sent; ++k) {
      out.push_back(r.Value());
      if (kind == kDebugDsPriority) out.back() += "@" + Reply::Number(r.F64());
    }
    EXPECT_EQ(r.Left(), 0u);
    return out;
  };
  // From the top the stack reads 4, 3, 2, 1, 0, so starting at 1 leaves out the 4.
  EXPECT_EQ(dump(kDebugDsStack, stackId, 1), (std::vector<std::string>{"3", "2", "1", "0"}));
  EXPECT_EQ(dump(kDebugDsQueue, queueId, -1), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(dump(kDebugDsQueue, queueId, 2), (std::vector<std::string>{"4"}));
  EXPECT_EQ(dump(kDebugDsPriority, priorityId, 3), (std::vector<std::string>{"3@1.5", "4@2"}));

  // Set-cell places count from the top, the head and the first entry.
  struct Case {
    const char* what;
    int32_t kind;
    int32_t id;
    int64_t index;
    bool written;
  } cases[] = {
      {"queue head", kDebugDsQueue, queueId, 0, true},     {"past the queue's tail", kDebugDsQueue, queueId, 3, false},
      {"stack top", kDebugDsStack, stackId, 0, true},      {"below the stack", kDebugDsStack, stackId, 5, false},
      {"priority entry", kDebugDsPriority, priorityId, 4, true},
      {"a negative place", kDebugDsStack, stackId, -1, false},
      {"a huge unsigned place", kDebugDsQueue, queueId, 0xFFFFFFFFll, false},
      {"a kind that does not exist", 6, stackId, 0, false},
  };
  for (const Case& c : cases) {
    RValue v = Value_Real(77);
    EXPECT_EQ(Debug_SetCell(c.kind, c.id, c.index, 0, &v), c.written) << c.what;
  }
  EXPECT_EQ(queue->Head()->real, 77.0);
  EXPECT_EQ(stack->Top()->real, 77.0);
  // The write replaced the head in place; the queue keeps its length and the other two elements.
  EXPECT_EQ(dump(kDebugDsQueue, queueId, -1), (std::vector<std::string>{"77", "3", "4"}));
}

TEST_F(debugger_values, SetVariableReadsItsValueAndAnswersWhetherItWrote) {
  const int32_t grid = CreateDsGrid(4, 3);
  const int32_t list = Make<CDS_List>(DsListTable);
  RValue zero = Value_Real(0);
  static_cast<CDS_List*>(DsListTable.slots[list])->Add(&zero);
  // The request is kind, id, index and y, then a value: 0 and a double for a real, or 1 and a text
  // for a string. In the 4 by 3 grid the cell at 3, 2 is the last one, and 4 and 3 are the first
  // positions out of range. The list has one element, so index 1 is past its end.
  struct Case {
    const char* what;
    uint32_t kind, id, index, y;
    bool text;
    uint32_t answer;
  } cases[] = {
      {"a grid cell", kDebugDsGrid, static_cast<uint32_t>(grid), 3, 2, false, 1},
      {"a grid cell past the width", kDebugDsGrid, static_cast<uint32_t>(grid), 4, 0, false, 0},
      {"a grid cell past the height", kDebugDsGrid, static_cast<uint32_t>(grid), 0, 3, false, 0},
      {"a list element as text", kDebugDsList, static_cast<uint32_t>(list), 0, 0, true, 1},
      {"a list element past the end", kDebugDsList, static_cast<uint32_t>(list), 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    Request r;
    r.U32(c.kind).U32(c.id).U32(c.index).U32(c.y);
    if (c.text) {
      r.U32(1).Text("set");
    } else {
      r.U32(0).F64(2.5);
    }
    DebugReader in = r.Reader();
    DebugWriter out;
    Debug_SetVariable(in, out);
    EXPECT_EQ(Reply(out).U32(), c.answer) << c.what;
  }
  // The answer alone does not prove the write, so both accepted values are read back from the
  // structures.
  EXPECT_EQ(DsGridGetCell(grid, 3, 2)->real, 2.5);
  EXPECT_STREQ(Value_GetText(static_cast<CDS_List*>(DsListTable.slots[list])->GetItem(0)), "set");
}

TEST_F(debugger_values, BufferPages) {
  const int32_t id = Buffer_Create(3000, kBufferFixed, 1);
  IBuffer* b = Buffer_Get(id);
  for (int32_t i = 0; i < 3000; ++i) b->GetDataPtr()[i] = static_cast<uint8_t>(i * 7);
  const int32_t empty = Buffer_Create(0, kBufferGrow, 1);
  // Pages are 1024 bytes and a page past the end falls back to the last: 3000 - 2048 = 952. Page
  // 0x00400001 times 1024 is 0x100000400, which would wrap to 1024 in 32 bits and wrongly answer
  // page 1. An offset of 0xFFFFFFFF in this table means that no buffer is to be reported, which
  // includes the buffer passed in as the request's own.
  struct Case {
    const char* what;
    int32_t id;
    uint32_t page;
    int32_t requestBuffer;
    uint32_t offset;
    uint32_t length;
  } cases[] = {
      {"page 7 of 3000 bytes is the last one", id, 7, -1, 2048, 952},
      {"page 1", id, 1, -1, 1024, 1024},
      {"a page number that would wrap in 32 bits", id, 0x00400001u, -1, 2048, 952},
      {"an empty buffer", empty, 3, -1, 0, 0},
      {"the request's own buffer", id, 0, id, 0xFFFFFFFFu, 0},
      {"no buffer", 999, 0, -1, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    Request r;
    r.S32(1).S32(c.id).U32(c.page);
    DebugReader in = r.Reader();
    DebugWriter out;
    Debug_SendBufferPages(in, out, c.requestBuffer);
    Reply reply(out);
    EXPECT_EQ(reply.U32(), 1u);
    EXPECT_EQ(reply.U32(), static_cast<uint32_t>(c.id));
    const uint32_t size = reply.U32();
    // For such a buffer the reply ends at the size word, so there is no header to read.
    if (c.offset == 0xFFFFFFFFu) {
      EXPECT_EQ(size, 0xFFFFFFFFu) << c.what;
      EXPECT_EQ(reply.Left(), 0u);
      continue;
    }
    reply.U32();  // type
    reply.U32();  // alignment
    reply.U32();  // position
    EXPECT_EQ(reply.U32(), c.offset) << c.what;
    ASSERT_EQ(reply.U32(), c.length) << c.what;
    ASSERT_EQ(reply.Left(), c.length);
    if (c.length > 0) {
      EXPECT_EQ(std::memcmp(reply.Here(), b->GetDataPtr() + c.offset, c.length), 0) << c.what;
    }
  }
  // The fixture's teardown names data structures and handles, not buffers, so these are deleted
  // here.
  Buffer_DeleteIndex(id);
  Buffer_DeleteIndex(empty);
}

TEST_F(debugger_values, TheInstanceRecord) {
  auto* i = new CInstance(12.5f, -3, 100123, -1, false);
  i->m_alarm[2] = 40;
  i->m_spriteIndex = -1;
  i->m_solid = true;
  RValue seven = Value_Real(7);
  // Slot 3 has to come out under key 100003, as variable keys start at 100000.
  Value_Copy(i->GetSlot(3), &seven);
  const bool savedVersion2 = Version2Mode;
  // The record is read once in both styles; the one difference checked is the layer field between
  // the timeline and the variables. The mode is global, hence the save and restore around the
  // loop.
  for (bool newStyle : {false, true}) {
    Version2Mode = newStyle;
    DebugWriter w;
    Debug_WriteInstance(w, i);
    Reply r(w);
    EXPECT_EQ(r.U32(), 100123u);
    r.U32();  // object_index
    EXPECT_EQ(r.F32(), 12.5f);
    EXPECT_EQ(r.F32(), -3.0f);
    // Skipped runs are counted in four-byte fields, so adding or moving a field in the record
    // means adjusting these counts and the total of 79 below.
    r.Skip(4 * 9);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no sprite
    r.Skip(4 * 8);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // alarm[0]
    r.U32();
    EXPECT_EQ(r.U32(), 40u);          // alarm[2]
    r.Skip(4 * 9);
    r.Skip(4 * 14);                   // path_index to solid
    r.Skip(4 * 4);                    // the box
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(r.F32(), 0.0f) << "sprite size " << k;
    for (int32_t k = 0; k < 18; ++k) EXPECT_EQ(r.U32(), 0u) << "physics value " << k;
    r.Skip(4 * 5);                    // timeline
    if (newStyle) {
      EXPECT_EQ(r.F32(), -1.0f);  // layer
    }
    const uint32_t variables = r.U32();
    bool found = false;
    // Other variables may be listed as well, so the loop reads through the whole list and looks
    // for the one key. Reading to the end also makes the check for leftover bytes meaningful.
    for (uint32_t k = 0; k < variables; ++k) {
      const int32_t key = r.S32();
      const std::string value = r.Value();
      if (key == 100003) found = value == "7";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(r.Left(), 0u) << (newStyle ? "new style" : "old style");
  }
  Version2Mode = savedVersion2;
  // 79 fields of four bytes before the layer.
  DebugWriter w;
  Debug_WriteInstance(w, i);
  // The variables are written once more on their own to learn their size, which leaves the fixed
  // part of the record to be checked exactly.
  DebugWriter vars;
  Debug_WriteInstanceVariables(vars, i, true, 100000);
  EXPECT_EQ(w.Size(), 79u * 4 + (Version2Mode ? 4 : 0) + vars.Size());
  delete i;
}

TEST_F(debugger_values, InstancesByIdAnswerZeroForMissingOnes) {
  Request r;
  // Neither id exists, and 0xFFFFFFFF is -1 as a signed id. The reply echoes each id with a 0
  // after it and no record, so the entries stay in step.
  r.U32(2).U32(55555).U32(0xFFFFFFFFu);
  DebugReader in = r.Reader();
  DebugWriter out;
  Debug_SendInstancesById(in, out);
  Reply reply(out);
  EXPECT_EQ(reply.U32(), 2u);
  EXPECT_EQ(reply.U32(), 55555u);
  EXPECT_EQ(reply.U32(), 0u);
  EXPECT_EQ(reply.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(reply.U32(), 0u);
}

TEST_F(debugger_values, TheCallstackBuiltin) {
  // Frames form a chain from the innermost outwards and live on this function's stack. The number
  // is a zero-based line: 4 shows as "inner:5", while -1 shows the name alone.
  StackTraceFrame outer{g_StackTraceHead, "outer", -1};
  StackTraceFrame inner{&outer, "inner", 4};
  StackTraceFrame* saved = g_StackTraceHead;
  g_StackTraceHead = &inner;
  RValue result;
  Value_Clear(&result);
  F_DebugGetCallstack(result, nullptr, nullptr, 0, nullptr);
  // Restored before the first assertion, since a failing one returns at once and would leave the
  // global pointing at dead frames.
  g_StackTraceHead = saved;
  ASSERT_EQ(result.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(result.arr->rowCount, 1);
  const ArrayRow& row = result.arr->rows[0];
  ASSERT_EQ(row.length, 3);
  EXPECT_STREQ(Value_GetText(&row.cells[0]), "inner:5");
  EXPECT_STREQ(Value_GetText(&row.cells[1]), "outer");
  // The list of frames ends with a real 0 rather than a string.
  EXPECT_EQ(row.cells[2].Kind(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(row.cells[2].real, 0.0);
  Value_Free(&result);
}

TEST_F(debugger_values, PickingWhilePaused) {
  WorldRoom room;
  WorldRoom* saved = g_WorldRoom;
  g_WorldRoom = &room;
  auto* first = new CInstance(0, 0, 100001, -1, false);
  auto* second = new CInstance(0, 0, 100002, -1, false);
  auto* gone = new CInstance(0, 0, 100003, -1, false);
  // The destroyed instance heads the list and its box covers both others, so it would win every
  // press in the steps below if it were not passed over.
  struct Box {
    CInstance* i;
    int32_t l, t, r, b;
  } boxes[] = {{gone, 0, 0, 100, 100}, {first, 10, 10, 50, 50}, {second, 30, 30, 80, 80}};
  for (const Box& b : boxes) {
    b.i->m_bboxLeft = b.l;
    b.i->m_bboxTop = b.t;
    b.i->m_bboxRight = b.r;
    b.i->m_bboxBottom = b.b;
    // Marked as up to date so that the boxes set here are used; the replaced computeBoundingBox
    // hook likewise clears the flag without touching the box.
    b.i->m_bboxDirty = false;
  }
  gone->m_destroyed = true;
  room.m_active.head = gone;
  gone->m_roomNext = first;
  first->m_roomNext = second;
  second->m_roomNext = nullptr;
  g_VMDebug = VMDebugState{};
  // One plain sprite for every instance: the boxes alone decide.
  const InstanceHooks savedHooks = g_InstanceHooks;
  g_InstanceHooks.spriteExists = [](int32_t) { return true; };
  g_InstanceHooks.spriteFrameCount = [](int32_t) { return 1; };
  g_InstanceHooks.spriteGeometry = [](int32_t, SpriteGeometry* g) {
    *g = SpriteGeometry{0, 0, 9, 9, 0, 0, 10, 10, false};
    return true;
  };
  g_InstanceHooks.computeBoundingBox = [](CInstance* i) { i->m_bboxDirty = false; };

  // The steps run in order and depend on one another: a pick happens when the button goes down,
  // not while it stays down. At 70, 70 the second instance is chosen just after a release in
  // between. The point 95, 5 lies inside the destroyed instance's box alone, so the choice becomes
  // -1.
  struct Step {
    const char* what;
    bool down;
    float x, y;
    int32_t selected;
  } steps[] = {
      {"a press where two overlap takes the first in the list", true, 40, 40, 100001},
      {"holding the button picks nothing new", true, 70, 70, 100001},
      {"the release changes nothing", false, 70, 70, 100001},
      {"a press on the second alone", true, 70, 70, 100002},
      {"released", false, 0, 0, 100002},
      {"a press on empty space clears the choice", true, 95, 5, -1},
  };
  // Through the link's picking, which reads the window's pointer from the input library.
  static const Step* current = nullptr;
  const InputInterface savedInput = g_Input;
  g_Input.debugPointer = [](float* x, float* y) {
    *x = current->x;
    *y = current->y;
    return current->down;
  };
  for (const Step& s : steps) {
    current = &s;
    Debug_PickInstance();
    EXPECT_EQ(g_VMDebug.selectedInstance, s.selected) << s.what;
  }
  // The hooks, input and room are globals, and the room is a local of this test, so they are put
  // back before it goes out of scope.
  g_Input = savedInput;
  g_VMDebug = VMDebugState{};
  g_InstanceHooks = savedHooks;
  g_WorldRoom = saved;
  for (CInstance* i : {first, second, gone}) {
    // Cleared before the delete because the neighbour may be freed already: the destroyed instance
    // points at the first one, which goes earlier in this loop.
    i->m_roomNext = nullptr;
    delete i;
  }
}

TEST_F(debugger_values, PixelsOfMissingSurfacesAndTexturesAnswerMinusOne) {
  Request r;
  // Three pairs of an id and a word that is 0 or 1. A missing one answers a single -1 with no size
  // or pixels after it, which keeps the answers one word apart.
  r.S32(3).U32(12345).U32(0).U32(12345).U32(1).U32(0xFFFFFFFFu).U32(1);
  DebugReader in = r.Reader();
  DebugWriter out;
  Debug_SendSurfacePixels(in, out);
  Reply reply(out);
  EXPECT_EQ(reply.U32(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reply.S32(), -1) << k;
  EXPECT_EQ(reply.Left(), 0u);
}

TEST_F(debugger_values, TheDrawStateSection) {
  DebugWriter none;
  // Without the section the writer still puts out one word, so a reader can go on to whatever
  // follows.
  Debug_WriteDrawState(none, false);
  EXPECT_EQ(none.Size(), 4u);
  const DrawState saved = g_DrawState;
  g_DrawState.colour = 0x80102030u;
  g_DrawState.alpha = 128;
  DebugWriter w;
  Debug_WriteDrawState(w, true);
  // The writer already holds its bytes, so the globals can be restored before any assertion has a
  // chance to leave the test.
  g_DrawState = saved;
  Reply r(w);
  // 35 render states, then colour, alpha and the 3D mode flag make 38 words.
  ASSERT_EQ(r.U32(), 38u);
  for (int32_t id = 1; id <= 35; ++id) EXPECT_EQ(r.U32(), GPUState::GetRenderState(id)) << id;
  EXPECT_EQ(r.U32(), 0x80102030u);
  EXPECT_EQ(r.U32(), 128u);
  EXPECT_EQ(r.U32(), g_Graphics3D.mode3D ? 1u : 0u);
  EXPECT_EQ(r.Left(), 0u);
}

TEST_F(debugger_values, TheSurfacesSectionWithoutTextures) {
  // The texture table is shared by the process and this fixture does not clear it, so the check
  // for an empty section holds only when the count is 0.
  if (Texture_Count() != 0) GTEST_SKIP() << "textures left by another test";
  DebugWriter w;
  Debug_WriteSurfaces(w, true);
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
}
