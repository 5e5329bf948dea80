/*
 * Writes values into buffers with RValue_Serialise, reads them back with RValue_Deserialise and
 * checks both the exact bytes and the result. A value is a 4-byte kind word followed by its
 * payload; an array's payload is a row count and, for each row, a length and the cells as complete
 * values. Reading starts at the buffer's position, so the tests seek back to 0 between writing and
 * reading. A refused read must leave both the target value and the position as they were, which
 * the tests with damaged bytes check for each case.
 */
#include "data/value_serialise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_test_support.h"
#include "runtime/value.h"

namespace {

using dst::I32;
using dst::I64;
using dst::N;
using dst::OfKind;
using dst::S;

// Takes the bytes up to the current position, so it has to be called after writing and before any
// seek.
std::vector<uint8_t> Written(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.position); }

// Copies the words as they lie in memory, which gives little-endian bytes on a little-endian
// machine.
std::vector<uint8_t> Le32(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t w : words) {
    const auto* p = reinterpret_cast<const uint8_t*>(&w);
    out.insert(out.end(), p, p + 4);
  }
  return out;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A grow buffer holding exactly the bytes, at position 0.
std::unique_ptr<Buffer_Standard> Holding(const std::vector<uint8_t>& bytes) {
  auto b = std::make_unique<Buffer_Standard>();
  if (!bytes.empty()) b->WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()), 1);
  b->Seek(0, 0);
  return b;
}

// The value as a script could tell it apart.
std::string Describe(const RValue& v) {
  // The kind is part of the text, so an int32 7 and a real 7 differ, and parentheses around each
  // row make the array's shape count too. It follows arrays without a depth check, so an array
  // that holds itself must not be passed in.
  switch (v.Kind()) {
    case VALUE_REAL: return "real " + std::to_string(v.real);
    case VALUE_BOOL: return "bool " + std::to_string(v.real);
    case VALUE_STRING: return std::string("string ") + (Value_GetText(&v) != nullptr ? Value_GetText(&v) : "<none>");
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_ARRAY: {
      std::string out = "[";
      if (v.arr != nullptr) {
        for (int32_t r = 0; r < v.arr->rowCount; ++r) {
          out += "(";
          for (int32_t c = 0; c < v.arr->rows[r].length; ++c) out += Describe(v.arr->rows[r].cells[c]) + ",";
          out += ")";
        }
      }
      return out + "]";
    }
    default: return "kind " + std::to_string(v.kind);
  }
}

// Takes over the caller's value and releases it once it is stored. A variable passed in, such as
// innerCopy further down, must not be used or freed again.
void Set(RValue* array, int32_t row, int32_t column, RValue value) {
  Value_SetIndexed(array, &value, ArrayIndex_Make(row, column));
  Value_Free(&value);
}

TEST(ValueSerialise, ByteFormsOfTheBasicKinds) {
  Buffer_Standard b(0, kBufferGrow, 1);
  // The kind word takes 4 bytes and the double 8, with no padding at alignment 1, which gives
  // position 12.
  RValue real = N(2.5);
  ASSERT_TRUE(RValue_Serialise(&real, &b));
  EXPECT_EQ(b.position, 12);
  double d = 2.5;
  std::vector<uint8_t> twoAndAHalf(reinterpret_cast<uint8_t*>(&d), reinterpret_cast<uint8_t*>(&d) + 8);
  EXPECT_EQ(Written(b), Cat(Le32({0}), twoAndAHalf));

  Buffer_Standard text(0, kBufferGrow, 1);
  RValue hi = S("hi");
  RValue_Serialise(&hi, &text);
  Value_Free(&hi);
  EXPECT_EQ(Written(text), Cat(Le32({1}), {'h', 'i', 0}));

  Buffer_Standard array(0, kBufferGrow, 1);
  RValue a;
  Value_Clear(&a);
  // The expected words are the array kind 2, one row, a row length of 1, then the cell: kind 7 for
  // int32 and its value 7.
  Set(&a, 0, 0, I32(7));
  RValue_Serialise(&a, &array);
  Value_Free(&a);
  EXPECT_EQ(Written(array), Le32({2, 1, 1, 7, 7}));

  Buffer_Standard object(0, kBufferGrow, 1);
  // An object is written as its kind word alone, so it reads back as an object with a null
  // pointer.
  RValue o = OfKind(VALUE_OBJECT);
  RValue_Serialise(&o, &object);
  EXPECT_EQ(Written(object), Le32({6}));
  object.Seek(0, 0);
  RValue back = N(1);
  ASSERT_TRUE(RValue_Deserialise(&back, &object));
  EXPECT_EQ(back.kind, VALUE_OBJECT);
  EXPECT_EQ(back.obj, nullptr);
}

TEST(ValueSerialise, NestedValuesRoundTrip) {
  RValue inner;
  Value_Clear(&inner);
  Set(&inner, 0, 0, S("deep"));
  // The value needs more than 32 bits, so a shortened payload would show. Writing at row 1, column
  // 2 also leaves cells before it that were not set, and those have to survive the trip as well.
  Set(&inner, 1, 2, I64(-5000000000));
  RValue v;
  Value_Clear(&v);
  Set(&v, 0, 0, N(-0.125));
  Set(&v, 0, 1, S(""));
  Set(&v, 0, 2, dst::B(true));
  Set(&v, 1, 0, I32(-3));
  Set(&v, 2, 1, OfKind(VALUE_NULL));
  Set(&v, 2, 2, dst::U());
  RValue innerCopy;
  Value_Clear(&innerCopy);
  Value_Copy(&innerCopy, &inner);
  Set(&v, 2, 3, innerCopy);
  Value_Free(&inner);
  // Alignment 1 packs the bytes and 8 puts padding between them, which writer and reader must skip
  // alike. The one-byte start size makes the buffer grow while it is written.
  for (int32_t alignment : {1, 8}) {
    Buffer_Standard b(1, kBufferGrow, alignment);
    ASSERT_TRUE(RValue_Serialise(&v, &b));
    const int32_t end = b.position;
    b.Seek(0, 0);
    RValue back;
    Value_Clear(&back);
    back.flags = kValueFlagWritable;
    ASSERT_TRUE(RValue_Deserialise(&back, &b)) << alignment;
    // The reader has to end exactly where the writer did, or a value stored behind this one would
    // be read from the wrong place.
    EXPECT_EQ(b.position, end);
    EXPECT_EQ(Describe(back), Describe(v));
    EXPECT_EQ(back.flags, kValueFlagWritable);  // the flags are the reader's
    ASSERT_EQ(back.Kind(), VALUE_ARRAY);
    // The new array belongs to the variable it was read into and has that one holder, so the
    // Value_Free below can release it.
    EXPECT_EQ(back.arr->owner, &back);
    EXPECT_EQ(back.arr->refCount, 1);
    Value_Free(&back);
  }
  Value_Free(&v);
}

TEST(ValueSerialise, MarksAreNotPartOfTheKind) {
  // A map id taken out of a map keeps its number when written.
  RValue marked = N(3);
  // The mark is a bit in the kind field. Written as it is, it would be an unknown kind to the
  // reader, which refuses marked kinds, so the writer has to leave it out.
  marked.kind |= kDsMapMark;
  Buffer_Standard b(0, kBufferGrow, 1);
  RValue_Serialise(&marked, &b);
  EXPECT_EQ(b.position, 12);
  b.Seek(0, 0);
  RValue back = N(0);
  ASSERT_TRUE(RValue_Deserialise(&back, &b));
  EXPECT_EQ(back.kind, VALUE_REAL);
  EXPECT_EQ(back.real, 3);
}

TEST(ValueSerialise, PointersAndPayloadlessKindsReadBackWithoutAnAddress) {
  int target = 0;
  RValue p = OfKind(VALUE_PTR);
  p.ptr = &target;
  Buffer_Standard b(0, kBufferGrow, 1);
  RValue_Serialise(&p, &b);
  EXPECT_EQ(b.position, 12);
  for (uint32_t kind : {VALUE_VEC3, VALUE_ACCESSOR, VALUE_ITERATOR}) {
    RValue k = OfKind(kind, 0x1234);
    RValue_Serialise(&k, &b);
  }
  b.Seek(0, 0);
  // Four values were written: the pointer and the three kinds of the loop. Reading them in a row
  // also shows that each read consumes just its own bytes, or the next kind word would be misread.
  for (int i = 0; i < 4; ++i) {
    RValue back = N(1);
    ASSERT_TRUE(RValue_Deserialise(&back, &b));
    EXPECT_EQ(back.kind, VALUE_UNDEFINED) << i;
    EXPECT_EQ(back.v64, 0) << i;
  }
}

TEST(ValueSerialise, AnArrayHoldingItselfIsWrittenOnce) {
  RValue self;
  Value_Clear(&self);
  Set(&self, 0, 0, N(0));
  RValue* cell = Array_ElementPtr(&self, 0);
  ASSERT_NE(cell, nullptr);
  // Builds the loop by hand and raises the count for the second holder. The lines after the check
  // undo both, so that Value_Free meets an ordinary array with one reference.
  cell->kind = VALUE_ARRAY;
  cell->arr = self.arr;
  ++self.arr->refCount;
  Buffer_Standard b(0, kBufferGrow, 1);
  RValue_Serialise(&self, &b);
  // One array header is written, and the cell holding the array again becomes the bare kind word
  // 5, which ends the recursion.
  EXPECT_EQ(Written(b), Le32({2, 1, 1, 5}));
  cell->kind = VALUE_REAL;
  cell->real = 0;
  --self.arr->refCount;
  Value_Free(&self);
}

TEST(ValueSerialise, HostileBuffersChangeNothing) {
  std::vector<int32_t> deep;
  // Each level is three words: the array kind, one row and one cell, whose content is the next
  // level. That makes 12 bytes a level, so dropping the first 12 further down leaves exactly the
  // permitted depth.
  for (int i = 0; i < kSerialiseMaxDepth + 1; ++i) {
    deep.insert(deep.end(), {2, 1, 1});
  }
  deep.push_back(5);
  std::vector<uint8_t> deepBytes;
  for (int32_t w : deep) {
    const auto* p = reinterpret_cast<const uint8_t*>(&w);
    deepBytes.insert(deepBytes.end(), p, p + 4);
  }
  // The counts are larger than the remaining bytes could hold, or negative, so they must be
  // checked before memory is reserved for them. A length of 0x40000000 times 4 bytes is 2^32,
  // which a 32-bit product would turn into 0. In the row with the second cell cut short, the
  // string "a" has already been read when the real turns out to have 2 of its 8 bytes, so a
  // half-built array has to be dropped.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"empty", {}},
      {"short kind word", {0, 0}},
      {"real cut short", Cat(Le32({0}), {0, 0, 0, 0})},
      {"string without its terminator", Cat(Le32({1}), {'h', 'i'})},
      {"rows beyond the bytes", Le32({2, 0x7FFFFFFF})},
      {"negative rows", Le32({2, -1, 1, 7, 7})},
      {"row length beyond the bytes", Le32({2, 1, 0x40000000, 7, 1})},
      {"negative row length", Le32({2, 1, -4})},
      {"second cell cut short", Cat(Cat(Cat(Le32({2, 1, 2, 1}), {'a', 0}), Le32({0})), {0, 0})},
      {"nested deeper than the cap", deepBytes},
      {"unknown kind", Le32({99})},
      {"marked kind", Le32({static_cast<int32_t>(0x80000000u)})},
      {"int64 cut short", Cat(Le32({10}), {1, 2, 3})},
  };
  for (const auto& c : kCases) {
    auto b = Holding(c.bytes);
    RValue target;
    Value_Clear(&target);
    Value_SetString(&target, "keep");
    target.flags = kValueFlagEnumerable;
    // Keeps the address of the shared string, to show that the target holds the same object
    // afterwards and not a new string with equal text.
    SharedString* before = target.str;
    EXPECT_FALSE(RValue_Deserialise(&target, b.get())) << c.name;
    EXPECT_EQ(target.kind, VALUE_STRING) << c.name;
    EXPECT_EQ(target.str, before) << c.name;
    EXPECT_STREQ(Value_GetText(&target), "keep") << c.name;
    EXPECT_EQ(b->position, 0) << c.name;
    Value_Free(&target);
  }
  // The same bytes one level shallower are accepted.
  std::vector<uint8_t> fits(deepBytes.begin() + 12, deepBytes.end());
  auto ok = Holding(fits);
  RValue back;
  Value_Clear(&back);
  EXPECT_TRUE(RValue_Deserialise(&back, ok.get()));
  Value_Free(&back);
}

TEST(ValueSerialise, WritesReportAFullBufferAndReadsOfS32Follow) {
  // A real needs 12 bytes and a fixed buffer of 6 cannot grow, so the writer has to report
  // failure.
  Buffer_Standard fixed(6, kBufferFixed, 1);
  RValue real = N(1);
  EXPECT_FALSE(RValue_Serialise(&real, &fixed));
  Buffer_Standard b(8, kBufferFixed, 1);
  IBuffer_WriteS32(&b, -9);
  EXPECT_EQ(IBuffer_WriteU64(&b, 0, 0), kBufferNoRoom);  // 4 + 8 bytes do not fit in 8
  b.Seek(0, 0);
  EXPECT_EQ(IBuffer_ReadS32(&b), -9);
  // Position 8 is the end of the block, so no bytes are left and the read answers -3 instead of a
  // stored number.
  b.Seek(0, 8);
  EXPECT_EQ(IBuffer_ReadS32(&b), -3);  // ran out
}

}  // namespace

namespace {

// The alignment padding before each value counts against the bytes left: a text whose terminator
// is missing at the end of an aligned buffer is refused, the position and the target unchanged.
TEST(ValueSerialise, AlignedBuffersRefuseATextCutShort) {
  struct Case {
    const char* name;
    int32_t alignment;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  // At alignment 8 the kind word fills bytes 0 to 3, padding follows, and the payload starts at
  // byte 8. The real in the last row has 4 bytes left there, although 8 bytes follow its kind word
  // when the padding is not counted. At alignment 4 the text follows its kind word directly, so
  // that row tests the missing terminator without any padding.
  const Case kCases[] = {
      {"no terminator after padding", 8, Cat(Le32({1, 0}), {'h', 'i'}), false},
      {"no terminator, alignment 4", 4, Cat(Le32({1}), {'h', 'i', 'y'}), false},
      {"terminator last", 8, Cat(Le32({1, 0}), {'h', 'i', 0}), true},
      {"real after padding cut short", 8, Cat(Le32({0, 0}), {0, 0, 0, 0}), false},
  };
  for (const Case& c : kCases) {
    Buffer_Standard b(0, kBufferGrow, c.alignment);
    b.WriteBytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), 1);
    b.Seek(0, 0);
    RValue target;
    Value_Clear(&target);
    if (!c.accepted) Value_SetString(&target, "keep");  // a success overwrites the target as it is
    EXPECT_EQ(RValue_Deserialise(&target, &b), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_STREQ(Value_GetText(&target), "hi") << c.name;
      EXPECT_LE(b.position, b.usedSize) << c.name;
    } else {
      EXPECT_STREQ(Value_GetText(&target), "keep") << c.name;
      EXPECT_EQ(b.position, 0) << c.name;
    }
    Value_Free(&target);
  }
}

// Every kind of buffer charges the alignment padding to the bytes left and refuses a text whose
// terminator is missing; a wrap buffer too, which used to take both and leave its position past
// the end of its block.
TEST(ValueSerialise, deserialise_EveryBufferKindChargesPaddingAndWantsTheTerminator) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
  } kCases[] = {
      {"text without its terminator", Cat(Le32({1, 0}), {'h', 'i'}), false},
      {"real that fits only without its padding", Cat(Le32({0, 0}), {0, 0, 0, 0}), false},
      {"terminator last", Cat(Le32({1, 0}), {'h', 'i', 0}), true},
  };
  for (const int32_t type : {kBufferFixed, kBufferWrap, kBufferGrow}) {
    for (const auto& c : kCases) {
      const int32_t size = static_cast<int32_t>(c.bytes.size());
      // The block is exactly as long as the bytes, so the end of the data is also the end of the
      // block. A wrap buffer therefore cannot find a terminator in spare space behind the text.
      Buffer_Standard b(size, type, 8);
      b.WriteBytes(c.bytes.data(), size, 1);
      b.Seek(0, 0);
      RValue target;
      Value_Clear(&target);
      if (!c.accepted) Value_SetString(&target, "keep");
      EXPECT_EQ(RValue_Deserialise(&target, &b), c.accepted) << c.name << " in buffer type " << type;
      EXPECT_STREQ(Value_GetText(&target), c.accepted ? "hi" : "keep") << c.name << " in buffer type " << type;
      if (c.accepted) {
        EXPECT_LE(b.position, b.size) << c.name << " in buffer type " << type;
      } else {
        EXPECT_EQ(b.position, 0) << c.name << " in buffer type " << type;
      }
      Value_Free(&target);
    }
  }
}

// Writing nothing into a buffer without a block moves nothing (no copy from or to a null block).
TEST(ValueSerialise, EmptyWritesIntoABufferWithoutABlock) {
  Buffer_Standard b;
  ASSERT_EQ(b.data, nullptr);
  RValue empty;
  Value_Clear(&empty);
  Value_SetString(&empty, "");
  // A text write adds no terminator, so an empty string is zero bytes long. It must succeed
  // without needing a block, and the position stays at 0.
  EXPECT_EQ(b.Write(kBufferText, &empty), kBufferOk);
  EXPECT_EQ(b.position, 0);
  Value_Free(&empty);
}

}  // namespace
