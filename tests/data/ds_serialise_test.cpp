#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "data/ds_test_support.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

using namespace dst;

namespace {

class DsSerialiseTest : public DsTest {
 protected:
  std::string Write(const char* kind, int32_t id) {
    return Call((std::string("ds_") + kind + "_write").c_str(), {N(id)}).Text();
  }
  void Read(const char* kind, int32_t id, const std::string& text) {
    Call((std::string("ds_") + kind + "_read").c_str(), {N(id), S(text.c_str())});
  }
  int32_t Create(const char* kind) {
    if (std::string(kind) == "grid") return Call("ds_grid_create", {N(0), N(0)}).Id();
    return Call((std::string("ds_") + kind + "_create").c_str()).Id();
  }
};

// Little-endian hexadecimal of an int32, as the texts hold it.
std::string Hex32(uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = static_cast<uint8_t>(v >> (8 * i));
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST_F(DsSerialiseTest, TextsOfTheFormAreExact) {
  const int32_t empty = Create("list");
  EXPECT_EQ(Write("list", empty), "2E01000000000000");
  EXPECT_EQ(Write("priority", Create("priority")), "F601000000000000");
  EXPECT_EQ(Write("queue", Create("queue")), "CA000000000000000000000000000000");
  EXPECT_EQ(Write("stack", Create("stack")), "6600000000000000");

  const int32_t one = Create("list");
  Call("ds_list_add", {N(one), N(1)});
  EXPECT_EQ(Write("list", one), "2E0100000100000000000000000000000000F03F");

  const int32_t ab = Create("list");
  Call("ds_list_add", {N(ab), S("ab")});
  EXPECT_EQ(Write("list", ab), "2E0100000100000001000000020000006162");

  const int32_t map = Create("map");
  Call("ds_map_add", {N(map), S("k"), N(5)});
  EXPECT_EQ(Write("map", map), "920100000100000001000000010000006B000000000000000000001440");

  const int32_t grid = Call("ds_grid_create", {N(1), N(2)}).Id();
  Call("ds_grid_set", {N(grid), N(0), N(1), S("a")});
  Call("ds_grid_set", {N(grid), N(0), N(0), N(1)});
  EXPECT_EQ(Write("grid", grid),
            "5A020000" "01000000" "02000000" "00000000" "000000000000F03F" "01000000" "01000000" "61");

  const int32_t q = Create("priority");
  Call("ds_priority_add", {N(q), S("v"), N(2)});
  // Priorities first, then values.
  EXPECT_EQ(Write("priority", q), "F601000001000000000000000000000000000040010000000100000076");

  const int32_t other = Create("list");
  Call("ds_list_add", {N(other), I32(-2), I64(int64_t{1} << 33), B(true), U()});
  EXPECT_EQ(Write("list", other),
            "2E01000004000000" "07000000FEFFFFFF" "0A0000000000000002000000" "0D000000000000000000F03F" "05000000");
}

TEST_F(DsSerialiseTest, MarkedValuesAreWrittenAsABareKindWord) {
  const int32_t map = Create("map");
  const int32_t list = Create("list");
  Call("ds_list_add", {N(list), N(map)});
  Call("ds_list_mark_as_map", {N(list), N(0)});
  std::string text;
  const std::string written = CaptureOutput([&] { text = Write("list", list); });
  EXPECT_EQ(text, "2E0100000100000000000080");
  EXPECT_NE(written.find("Attempting to WriteValue for unsupported type -2147483648"), std::string::npos);

  const int32_t back = Create("list");
  const std::string read = CaptureOutput([&] { Read("list", back, text); });
  EXPECT_NE(read.find("Attempting to ReadValue for unsupported type -2147483648"), std::string::npos);
  EXPECT_EQ(Call("ds_list_size", {N(back)}).Real(), 1);
  EXPECT_TRUE(Call("ds_list_find_value", {N(back), N(0)}).IsUndefined());
  // The read list owns nothing: clearing it leaves the map alive.
  Call("ds_list_clear", {N(back)});
  EXPECT_EQ(Call("ds_exists", {N(map), N(kDsKindMap)}).Real(), 1);
}

TEST_F(DsSerialiseTest, EveryKindReadsBackWhatItWrote) {
  RValue arr;
  Value_Clear(&arr);
  // A two-row array: [[1, "x"], [int32 7]].
  {
    RValue one = N(1), x = S("x"), seven = I32(7);
    Value_SetIndexed(&arr, &one, 0);
    Value_SetIndexed(&arr, &x, 1);
    Value_SetIndexed(&arr, &seven, 32000);
    Value_Free(&x);
  }
  auto values = [&] {
    RValue a;
    a.v64 = 0;
    Value_Copy(&a, &arr);
    return std::vector<RValue>{N(2.5), S("text"), I32(-9), I64(-(int64_t{1} << 40)), B(false), U(), a};
  };

  const int32_t list = Create("list");
  const int32_t stack = Create("stack");
  const int32_t queue = Create("queue");
  const int32_t map = Create("map");
  const int32_t prio = Create("priority");
  const int32_t grid = Call("ds_grid_create", {N(3), N(3)}).Id();
  {
    std::vector<RValue> args = values();
    args.insert(args.begin(), N(list));
    Call("ds_list_add", args);
  }
  {
    std::vector<RValue> args = values();
    args.insert(args.begin(), N(stack));
    Call("ds_stack_push", args);
  }
  {
    std::vector<RValue> args = values();
    args.insert(args.begin(), N(queue));
    Call("ds_queue_enqueue", args);
    Call("ds_queue_dequeue", {N(queue)});
  }
  {
    std::vector<RValue> vs = values();
    for (size_t i = 0; i < vs.size(); ++i) {
      Call("ds_map_add", {N(map), N(static_cast<double>(i)), vs[i]});
      RValue copy;
      copy.v64 = 0;
      Value_Copy(&copy, &vs[i]);
      Call("ds_priority_add", {N(prio), copy, N(static_cast<double>(i))});
      RValue cell;
      cell.v64 = 0;
      Value_Copy(&cell, &vs[i]);
      Call("ds_grid_set", {N(grid), N(static_cast<double>(i % 3)), N(static_cast<double>(i / 3)), cell});
    }
  }
  Value_Free(&arr);

  for (const char* kind : {"list", "stack", "queue", "map", "priority", "grid"}) {
    const int32_t ids[] = {list, stack, queue, map, prio, grid};
    const char* kinds[] = {"list", "stack", "queue", "map", "priority", "grid"};
    int32_t id = -1;
    for (int i = 0; i < 6; ++i) {
      if (std::string(kinds[i]) == kind) id = ids[i];
    }
    const std::string text = Write(kind, id);
    const int32_t copy = Create(kind);
    Read(kind, copy, text);
    EXPECT_EQ(Write(kind, copy), text) << kind;
    // Lower-case digits read the same.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int32_t third = Create(kind);
    Read(kind, third, lower);
    EXPECT_EQ(Write(kind, third), text) << kind;
  }
  Result value = Call("ds_list_find_value", {N(list), N(6)});
  ASSERT_EQ(value.Kind(), VALUE_ARRAY);
  EXPECT_EQ(value.v.arr->rowCount, 2);
}

TEST_F(DsSerialiseTest, AQueueTextKeepsItsArrayImage) {
  const int32_t q = Create("queue");
  for (int i = 0; i < 20; ++i) Call("ds_queue_enqueue", {N(q), N(i)});
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Call("ds_queue_dequeue", {N(q)}).Real(), i);
  const std::string text = Write("queue", q);
  // tail 3, head 0, capacity 32, then slots 0..2 hold 17..19 and the stale slots follow.
  EXPECT_EQ(text.substr(0, 32), "CA000000" + Hex32(3) + Hex32(0) + Hex32(32));
  EXPECT_EQ(text.size(), 32u + 32u * 24u);
  const int32_t back = Create("queue");
  Read("queue", back, text);
  EXPECT_EQ(Write("queue", back), text);
  EXPECT_EQ(Call("ds_queue_size", {N(back)}).Real(), 3);
  EXPECT_EQ(Call("ds_queue_head", {N(back)}).Real(), 17);
}

TEST_F(DsSerialiseTest, OlderHeadersAndTheLegacyFlagChooseTheReadingMode) {
  // 301: a kind-7 value has no payload there, so the next bytes are the next value.
  const int32_t older = Create("list");
  Read("list", older, "2D01000002000000" "07000000" "00000000000000000000F03F");
  ASSERT_EQ(Call("ds_list_size", {N(older)}).Real(), 2);
  Result first = Call("ds_list_find_value", {N(older), N(0)});
  EXPECT_EQ(first.Kind(), VALUE_INT32);
  EXPECT_EQ(first.v.v32, 0);
  EXPECT_EQ(Call("ds_list_find_value", {N(older), N(1)}).Real(), 1);

  // The legacy flag makes every value a string read from {kind, double, text}.
  const int32_t legacy = Create("list");
  Call("ds_list_read", {N(legacy), S("2E01000002000000" "00000000" "0000000000000040" "020000006869"
                                     "00000000" "0000000000000000" "00000000"),
                        N(1)});
  EXPECT_EQ(Call("ds_list_find_value", {N(legacy), N(0)}).Text(), "hi");
  EXPECT_EQ(Call("ds_list_find_value", {N(legacy), N(1)}).Text(), "");

  // A priority queue reads its flag as a bool (0.7 sets it); a list as an integer (0.7 does not).
  const int32_t p = Create("priority");
  Call("ds_priority_read", {N(p), S("F601000001000000" "00000000" "0000000000000000" "00000000"
                                     "00000000" "0000000000000000" "0100000061"),
                            N(0.7)});
  EXPECT_EQ(Call("ds_priority_find_min", {N(p)}).Text(), "a");
  const int32_t l = Create("list");
  Call("ds_list_read", {N(l), S("2E0100000100000000000000000000000000F03F"), N(0.7)});
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(0)}).Real(), 1);
}

TEST_F(DsSerialiseTest, ForeignHeadersLeaveTheStructureAlone) {
  const int32_t list = Create("list");
  Call("ds_list_add", {N(list), N(3)});
  const std::string before = Write("list", list);
  Read("list", list, "920100000000000000");  // a map text
  EXPECT_EQ(Write("list", list), before);

  const int32_t grid = Call("ds_grid_create", {N(2), N(1)}).Id();
  const std::string gridBefore = Write("grid", grid);
  Read("grid", grid, "F601000000000000");
  EXPECT_EQ(Write("grid", grid), gridBefore);

  // A map is cleared whatever the text holds.
  const int32_t map = Create("map");
  Call("ds_map_add", {N(map), S("k"), N(1)});
  Read("map", map, "2E01000000000000");
  EXPECT_EQ(Call("ds_map_size", {N(map)}).Real(), 0);
  EXPECT_EQ(TakeError(), "");
}

// Texts that lie about their sizes, or hold what must not be trusted, change nothing and allocate
// no more than their own length.
TEST_F(DsSerialiseTest, HostileTextsAreRefused) {
  std::string deep = "2E01000001000000";
  for (int i = 0; i < 1000; ++i) deep += "02000000" "01000000" "01000000";
  deep += "05000000";
  // Arrays 200 deep, each row naming 1000 cells, over 4 KiB of zeros: every count alone fits what
  // is left of the text, together they name 200,000 values from 6 KiB.
  std::string nested = "2E010000E8030000";
  for (int i = 0; i < 200; ++i) nested += "02000000" "E8030000" "E8030000";
  nested += std::string(8192, '0');
  struct Case {
    const char* kind;
    std::string text;
  };
  const Case cases[] = {
      {"list", "2E010000FFFFFF7F"},
      {"list", "2E010000FFFFFFFF"},
      {"list", "2E01000001000000" "01000000" "FFFFFF7F" "6162"},
      {"list", "2E01000001000000" "01000000" "FFFFFFFF"},
      {"list", "2E01000001000000" "02000000" "FFFFFF7F"},
      {"list", "2E01000001000000" "02000000" "01000000" "FFFFFF7F"},
      {"list", deep},
      {"list", nested},
      // Eight bytes whose count names 917,506 values.
      {"list", "2E010000" "02000E00"},
      {"stack", "66000000" "02000E00"},
      {"queue", "CA000000" "00000000" "00000000" "02000E00"},
      {"priority", "F6010000" "02000E00"},
      {"grid", "5A020000" "02000E00" "01000000"},
      {"list", "2D010000FFFFFF7F"},
      {"stack", "66000000FFFFFF7F"},
      {"queue", "CA000000" "05000000" "06000000" "08000000"},            // head beyond tail
      {"queue", "CA000000" "09000000" "00000000" "08000000"},            // tail beyond capacity
      {"queue", "CA000000" "00000000" "00000000" "FFFFFF7F"},            // capacity beyond the text
      {"queue", "CA000000" "00000000" "FFFFFFFF" "01000000" "05000000"},  // negative head
      {"priority", "F6010000FFFFFF7F"},
      {"priority", "F601000000002000"},  // two million entries from eight bytes: past the cap
      {"grid", "5A020000" "FFFFFF7F" "00000000"},  // no cells, but a side past the cap
      {"grid", "5A020000" "00000000" "FFFFFF7F"},
      {"grid", "5A020000" "00100000" "00100000"},  // each side allowed, the product not
      {"grid", "5A020000" "00000100" "00000100"},
      {"grid", "5A020000" "FFFFFFFF" "02000000"},
      {"grid", "5A020000" "FFFF0000" "FFFF0000" "05000000"},
  };
  for (const Case& c : cases) {
    const int32_t id = Create(c.kind);
    if (std::string(c.kind) == "list") Call("ds_list_add", {N(id), S("keep")});
    const std::string before = Write(c.kind, id);
    Read(c.kind, id, c.text);
    EXPECT_EQ(Write(c.kind, id), before) << c.kind << " " << c.text.substr(0, 48);
  }
  // A map is emptied first and stays empty.
  const int32_t map = Create("map");
  for (const char* text : {"92010000FFFFFF7F", "9201000001000000" "01000000FFFFFF7F", "92010000" "02000E00"}) {
    Call("ds_map_add", {N(map), S("k"), N(1)});
    Read("map", map, text);
    EXPECT_EQ(Call("ds_map_size", {N(map)}).Real(), 0) << text;
  }
  EXPECT_EQ(TakeError(), "");
}

// A text cut short keeps its reading: the missing tail reads as zeros, as long as what it implies
// stays under the cap.
TEST_F(DsSerialiseTest, ShortTextsReadTheirMissingTailAsZeros) {
  struct Case {
    const char* kind;
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      // Two priorities announced, one real written: the second priority and both values are 0.
      {"priority", "F601000002000000" "000000000000000000001440",
       "F601000002000000" "000000000000000000001440" "000000000000000000000000" "000000000000000000000000"
       "000000000000000000000000"},
      {"list", "2E01000003000000" "00000000000000000000F03F",
       "2E01000003000000" "00000000000000000000F03F" "000000000000000000000000" "000000000000000000000000"},
      {"stack", "6600000002000000", "6600000002000000" "000000000000000000000000" "000000000000000000000000"},
      // A text whose count runs past its bytes ends where they end.
      {"list", "2E01000001000000" "01000000" "05000000" "6162",
       "2E01000001000000" "01000000" "02000000" "6162"},
      {"grid", "5A020000" "02000000" "01000000", "5A020000" "02000000" "01000000" "000000000000000000000000"
       "000000000000000000000000"},
  };
  for (const Case& c : cases) {
    const int32_t id = Create(c.kind);
    Read(c.kind, id, c.text);
    EXPECT_EQ(Write(c.kind, id), c.written) << c.kind << " " << c.text;
  }
  // A text of more than a mebibyte, whole, reads back.
  {
    const int32_t list = Create("list");
    const std::string big(1536 * 1024, 'x');
    Call("ds_list_add", {N(list), S(big.c_str())});
    const std::string written = Write("list", list);
    const int32_t copy = Create("list");
    Read("list", copy, written);
    EXPECT_EQ(Write("list", copy), written);
  }
  // Short counts together may not pass the cap either: an array of 589824 rows whose first row has
  // 589824 cells, from 24 bytes.
  const std::string many = "2E01000001000000" "02000000" "00000900" "00000900";
  const int32_t list = Create("list");
  Call("ds_list_add", {N(list), S("keep")});
  const std::string before = Write("list", list);
  Read("list", list, many);
  EXPECT_EQ(Write("list", list), before);
  EXPECT_EQ(TakeError(), "");
}

// Every find of a priority queue scans its entries, so a text may name only a few more entries than
// its bytes hold: a few dozen bytes naming a million entries of string priorities (which no sorted
// index can serve) would take minutes to empty.
TEST_F(DsSerialiseTest, priority_read_EntriesFollowTheBytesPresent) {
  const std::string legacyString = "01000000" "0000000000000000" "00000000";  // kind, real, empty text
  const struct {
    const char* what;
    std::string text;
    bool legacy;
    double count;  // -1: refused, the queue kept as it was
  } cases[] = {
      {"a million legacy entries from 28 bytes", "F601000000001000" + legacyString + "00000000", true, -1},
      {"a million entries behind one string priority", "F601000000001000" "01000000" "00000000", false, -1},
      {"all the bytes hold and 64 more", "F6010000" + Hex32(65) + "00000000" "000000000000F03F", false, 65},
      {"one past that", "F6010000" + Hex32(66) + "00000000" "000000000000F03F", false, -1},
      {"legacy entries written whole", "F601000001000000" + legacyString + legacyString, true, 1},
  };
  for (const auto& c : cases) {
    const int32_t q = Create("priority");
    Call("ds_priority_add", {N(q), S("kept"), N(7)});
    Call("ds_priority_read", {N(q), S(c.text.c_str()), N(c.legacy ? 1 : 0)});
    if (c.count < 0) {
      EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), 1) << c.what;
      EXPECT_EQ(Call("ds_priority_find_min", {N(q)}).Text(), "kept") << c.what;
    } else {
      EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), c.count) << c.what;
    }
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsSerialiseTest, UntrustedKindsReadAsUndefined) {
  const int32_t map = Create("map");
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a stored pointer", "2E01000001000000" "03000000" "EFBEADDE00000000"},
      {"an object kind", "2E01000001000000" "06000000"},
      {"a marked real in the older form", "2D01000001000000" "00000080"},
      {"a pointer in the older form", "2D01000001000000" "03000000"},
  };
  for (const Case& c : cases) {
    const int32_t list = Create("list");
    CaptureOutput([&] { Read("list", list, c.text); });
    ASSERT_EQ(Call("ds_list_size", {N(list)}).Real(), 1) << c.what;
    Result v = Call("ds_list_find_value", {N(list), N(0)});
    EXPECT_TRUE(v.IsUndefined()) << c.what;
    Call("ds_list_destroy", {N(list)});
    EXPECT_EQ(Call("ds_exists", {N(map), N(kDsKindMap)}).Real(), 1) << c.what;
  }
}

TEST_F(DsSerialiseTest, AnArrayHoldingItselfIsWrittenOnce) {
  RValue self;
  Value_Clear(&self);
  RValue zero = N(0);
  Value_SetIndexed(&self, &zero, 0);
  // Close the cycle by hand: the cell holds the array itself.
  RValue* cell = Array_ElementPtr(&self, 0);
  ASSERT_NE(cell, nullptr);
  cell->kind = VALUE_ARRAY;
  cell->arr = self.arr;
  ++self.arr->refCount;

  ByteStream s;
  WriteValue(&s, &self);
  char* hex = s.ToHex();
  ASSERT_NE(hex, nullptr);
  EXPECT_STREQ(hex, "02000000" "01000000" "01000000" "05000000");
  Memory_Free(hex);

  // Break the cycle so both references can go.
  cell->kind = VALUE_REAL;
  cell->real = 0;
  --self.arr->refCount;
  Value_Free(&self);
}

TEST(DsByteStream, HexFollowsTheLeadingPairs) {
  ByteStream s;
  s.FromHex("2e010000");
  EXPECT_EQ(s.GetSize(), 4u);
  EXPECT_EQ(s.ReadInt(), 302);
  EXPECT_EQ(s.ReadInt(), 0);  // past the end
  ByteStream odd;
  odd.FromHex("ABC");
  EXPECT_EQ(odd.GetSize(), 1u);
  ByteStream bad;
  bad.FromHex("01zz02");  // two good pairs; the bytes come from the two leading pairs
  ASSERT_EQ(bad.GetSize(), 2u);
  EXPECT_EQ(bad.GetData()[0], 0x01);
  EXPECT_EQ(bad.GetData()[1], 0x33);
}

}  // namespace
