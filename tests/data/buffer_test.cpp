#include "data/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer_file.h"
#include "data/buffer_file_double.h"
#include "runtime/gfx_interface.h"
#include "data/checksum.h"
#include "data/ds_test_support.h"
#include "runtime/memory_manager.h"

namespace {

using dst::N;
using dst::S;

std::unique_ptr<IBuffer> Make(int32_t size, int32_t type, int32_t alignment = 1) {
  if (type == kBufferFast) return std::make_unique<Buffer_Fast>(size, type, alignment);
  return std::make_unique<Buffer_Standard>(size, type, alignment);
}

int32_t WriteN(IBuffer* b, int32_t type, double d) {
  RValue v = N(d);
  return b->Write(type, &v);
}

int32_t WriteS(IBuffer* b, int32_t type, const char* text) {
  RValue v = S(text);
  const int32_t r = b->Write(type, &v);
  Value_Free(&v);
  return r;
}

// A read result, released when it goes.
struct Got {
  RValue v;
  int32_t status = 0;
  Got() { Value_Clear(&v); }
  ~Got() { Value_Free(&v); }
  std::string Text() const { return Value_GetText(&v) != nullptr ? Value_GetText(&v) : "<none>"; }
};

void ReadInto(IBuffer* b, int32_t type, Got* g) { g->status = b->Read(type, &g->v); }

std::vector<uint8_t> Bytes(const IBuffer* b) { return std::vector<uint8_t>(b->data, b->data + b->size); }

void FillWith(IBuffer* b, uint8_t value) { std::memset(b->data, value, static_cast<size_t>(b->size)); }

TEST(Buffer, AlignmentIsAPowerOfTwoOfTheLowNineBits) {
  const struct {
    int32_t requested;
    int32_t alignment;
  } kCases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {300, 512}, {511, 512}, {512, 1}, {513, 1}, {1024, 1}};
  for (const auto& c : kCases) {
    Buffer_Standard b(16, kBufferFixed, c.requested);
    EXPECT_EQ(b.alignment, c.alignment) << c.requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(b.alignment), 0u) << c.requested;
    EXPECT_EQ(b.usedSize, 16);
  }
}

TEST(Buffer, EveryDataTypeRoundTrips) {
  const struct {
    int32_t type;
    double written;
    uint32_t kind;
    double read;  // as a double; int64 results compared through it too
  } kCases[] = {
      {kBufferU8, 300, VALUE_INT32, 44},
      {kBufferS8, -1, VALUE_INT32, -1},
      {kBufferU16, 70000, VALUE_INT32, 4464},
      {kBufferS16, -2, VALUE_INT32, -2},
      {kBufferU32, 4294967295.0, VALUE_INT64, 4294967295.0},  // the top bit set reads positive
      {kBufferS32, -123456, VALUE_INT32, -123456},
      {kBufferF32, 0.1, VALUE_REAL, static_cast<double>(0.1f)},
      {kBufferF64, 0.1, VALUE_REAL, 0.1},
      {kBufferBool, 0.75, VALUE_INT32, 1},
      {kBufferU64, 9007199254740993.0, VALUE_INT64, 9007199254740992.0},
  };
  for (const auto& c : kCases) {
    auto b = Make(16, kBufferFixed);
    ASSERT_EQ(WriteN(b.get(), c.type, c.written), kBufferOk) << c.type;
    EXPECT_EQ(b->position, Buffer_SizeOfType(c.type));
    b->Seek(0, 0);
    Got g;
    ReadInto(b.get(), c.type, &g);
    ASSERT_EQ(g.status, kBufferOk) << c.type;
    ASSERT_EQ(g.v.Kind(), c.kind) << c.type;
    const double got =
        c.kind == VALUE_INT32 ? g.v.v32 : c.kind == VALUE_INT64 ? static_cast<double>(g.v.v64) : g.v.real;
    EXPECT_EQ(got, c.read) << c.type;
  }
  // A stored bool byte reads back whole.
  auto b = Make(4, kBufferFixed);
  RValue seven = N(7);
  b->Poke(0, kBufferU8, &seven);
  Got g;
  ReadInto(b.get(), kBufferBool, &g);
  EXPECT_EQ(g.v.v32, 7);
  // Unsupported types fail without writing; a read of them moves over their size only.
  auto u = Make(8, kBufferFixed);
  EXPECT_EQ(WriteN(u.get(), kBufferF16, 1), kBufferFailed);
  EXPECT_EQ(WriteN(u.get(), 99, 1), kBufferFailed);
  EXPECT_EQ(u->position, 0);
  Got f16;
  ReadInto(u.get(), kBufferF16, &f16);
  EXPECT_EQ(f16.status, kBufferFailed);
  EXPECT_EQ(f16.v.real, 0);
  EXPECT_EQ(u->position, 2);
}

TEST(Buffer, TextsWithAndWithoutTerminator) {
  auto b = Make(10, kBufferFixed);
  ASSERT_EQ(WriteS(b.get(), kBufferText, "abc"), kBufferOk);
  EXPECT_EQ(b->position, 3);
  b->Seek(0, 0);
  Got text;
  ReadInto(b.get(), kBufferText, &text);
  EXPECT_EQ(text.Text(), "abc");
  EXPECT_EQ(b->position, 4);  // the byte after the text is skipped
  b->Seek(0, 0);
  ASSERT_EQ(WriteS(b.get(), kBufferString, "hello"), kBufferOk);
  EXPECT_EQ(b->position, 6);
  b->Seek(0, 0);
  char* copy = b->ReadString();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello");
  Memory_Free(copy);
  // A text that does not fit a fixed buffer writes nothing.
  b->Seek(0, 0);
  EXPECT_EQ(WriteS(b.get(), kBufferString, "0123456789"), kBufferNoRoom);
  EXPECT_EQ(b->data[0], 'h');
  // A null text goes in as the byte 4.
  b->Seek(0, 0);
  EXPECT_EQ(b->WriteString(nullptr), kBufferOk);
  EXPECT_EQ(b->data[0], 4);
  EXPECT_EQ(b->data[1], 0);
}

TEST(Buffer, FixedAndVertexBuffersStopAtTheEnd) {
  for (int32_t type : {kBufferFixed, kBufferVertex}) {
    auto b = Make(4, type);
    EXPECT_EQ(WriteN(b.get(), kBufferU32, 0xDEADBEEF), kBufferOk);
    EXPECT_EQ(WriteN(b.get(), kBufferU8, 1), kBufferNoRoom);
    EXPECT_EQ(b->position, 4);
    b->Seek(0, 0);
    Got a;
    ReadInto(b.get(), kBufferU32, &a);
    EXPECT_EQ(a.status, kBufferOk);
    EXPECT_EQ(a.v.v64, 0xDEADBEEFll);
    Got past;
    ReadInto(b.get(), kBufferU8, &past);
    EXPECT_EQ(past.status, kBufferFailed);
    EXPECT_EQ(past.v.real, kBufferOutside);
    // Seek has no upper bound, and a read from there fails.
    EXPECT_EQ(b->Seek(0, 20), 20);
    Got far;
    ReadInto(b.get(), kBufferU8, &far);
    EXPECT_EQ(far.status, kBufferFailed);
  }
}

TEST(Buffer, GrowBuffersDoubleAndStopAtTheLargestSize) {
  auto b = Make(4, kBufferGrow);
  b->Seek(0, 4);
  ASSERT_EQ(WriteS(b.get(), kBufferString, "12345678"), kBufferOk);  // 9 bytes at 4
  EXPECT_EQ(b->size, 16);
  EXPECT_EQ(b->usedSize, 13);
  // An empty grow buffer grows to a size that holds the value.
  Buffer_Standard empty;
  ASSERT_EQ(WriteN(&empty, kBufferF64, 2.5), kBufferOk);
  EXPECT_GE(empty.size, 8);
  // A position near the largest size never makes a write overflow or allocate.
  auto far = Make(4, kBufferGrow);
  far->Seek(0, INT32_MAX - 2);
  EXPECT_EQ(WriteN(far.get(), kBufferU32, 1), kBufferNoRoom);
  EXPECT_EQ(far->size, 4);
}

// A grow buffer built piece by piece keeps every piece, its data on the alignment and the bytes
// it skipped zero, while its block grows in place, moves (the alignment's offset changing with it)
// and passes the size from which the heap keeps large blocks on pages of their own. Blocks the
// buffer was handed grow the same way; memory it does not own stays with its owner.
TEST(Buffer, GrowthByPiecesKeepsTheBytesTheAlignmentAndZeroGaps) {
  constexpr int32_t kPiece = 4096, kGap = 100;
  const struct {
    const char* name;
    int32_t alignment;
    int32_t total;
    int source;  // 0 its own block, 1 a handed block it owns, 2 memory it does not own
  } kCases[] = {
      {"bytes", 1, 36 << 20, 0},       {"words", 8, 2 << 20, 0},           {"lines", 64, 2 << 20, 0},
      {"pages of 256", 256, 36 << 20, 0}, {"handed and owned", 16, 1 << 20, 1}, {"not owned", 32, 1 << 20, 2},
  };
  std::vector<uint8_t> notOwned(64, 0xEE);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<IBuffer> b;
    if (c.source == 0) {
      b = Make(64, kBufferGrow, c.alignment);
      std::memset(b->data, 0xEE, 64);
    } else if (c.source == 1) {
      auto* owned = static_cast<uint8_t*>(MemoryManager::Allocate(64, __FILE__, __LINE__, false));
      std::memset(owned, 0xEE, 64);
      b = std::make_unique<Buffer_Standard>(owned, 64, kBufferGrow, c.alignment, true);
    } else {
      b = std::make_unique<Buffer_Standard>(notOwned.data(), 64, kBufferGrow, c.alignment, false);
    }
    auto piece = Make(kPiece, kBufferFixed);
    int32_t end = 64;
    for (int i = 0; end + kGap + kPiece <= c.total; ++i) {
      std::memset(piece->data, (i * 13 + 1) & 0xFF, kPiece);
      piece->Copy(0, kPiece, b.get(), end + kGap);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(b->data) % static_cast<uintptr_t>(b->alignment), 0u) << i;
      end += kGap + kPiece;
      ASSERT_EQ(b->size, end) << i;
    }
    EXPECT_GE(b->size, c.total - kGap - kPiece);
    // The first 64 bytes were there before, then each gap is zero and each piece whole.
    std::vector<uint8_t> expected(static_cast<size_t>(end), 0);
    std::memset(expected.data(), 0xEE, 64);
    int32_t at = 64;
    for (int i = 0; at < end; ++i) {
      std::memset(expected.data() + at + kGap, (i * 13 + 1) & 0xFF, kPiece);
      at += kGap + kPiece;
    }
    ASSERT_EQ(std::memcmp(b->data, expected.data(), expected.size()), 0);
  }
  EXPECT_EQ(notOwned, std::vector<uint8_t>(64, 0xEE));
}

TEST(Buffer, AlignmentPlacesValuesOnTheGrid) {
  auto b = Make(16, kBufferFixed, 4);
  ASSERT_EQ(WriteN(b.get(), kBufferU8, 1), kBufferOk);
  ASSERT_EQ(WriteN(b.get(), kBufferU32, 2), kBufferOk);
  EXPECT_EQ(b->position, 8);
  EXPECT_EQ(b->data[4], 2);
  b->Seek(0, 0);
  Got a, c;
  ReadInto(b.get(), kBufferU8, &a);
  ReadInto(b.get(), kBufferU32, &c);
  EXPECT_EQ(a.v.v32, 1);
  EXPECT_EQ(c.v.v64, 2);
}

TEST(Buffer, WrapBuffersCarryTheAlignmentAcrossWraps) {
  auto b = Make(10, kBufferWrap, 4);
  // Table of writes: each lands at the stream offset that the alignment gives, modulo 10.
  const struct {
    int32_t type;
    int32_t at;        // block byte the value starts at
    int32_t position;  // after the write
    int32_t phase;
  } kSteps[] = {
      {kBufferU32, 0, 4, 0}, {kBufferU32, 4, 8, 0}, {kBufferU8, 8, 9, 0},
      {kBufferU32, 2, 6, 2},  // stream offset 12: one wrap, phase 10 mod 4
      {kBufferU16, 6, 8, 2},  // stream 16
      {kBufferU32, 0, 4, 0},  // stream 20: 8 + 2 phase wraps to 0, phase (2 + 10) mod 4
  };
  int32_t value = 1;
  for (const auto& s : kSteps) {
    ASSERT_EQ(WriteN(b.get(), s.type, value), kBufferOk);
    EXPECT_EQ(b->data[s.at], value) << value;
    EXPECT_EQ(b->position, s.position) << value;
    EXPECT_EQ(b->alignPhase, s.phase) << value;
    ++value;
  }
  // A value across the end continues at byte 0, and reads the same way.
  auto w = Make(6, kBufferWrap);
  w->Seek(0, 4);
  ASSERT_EQ(WriteN(w.get(), kBufferU32, 0x04030201), kBufferOk);
  EXPECT_EQ(w->position, 2);
  EXPECT_EQ(Bytes(w.get()), (std::vector<uint8_t>{3, 4, 0, 0, 1, 2}));
  w->Seek(0, 4);
  Got g;
  ReadInto(w.get(), kBufferU32, &g);
  EXPECT_EQ(g.v.v64, 0x04030201);
  // Relative seeks go round both ways.
  EXPECT_EQ(w->Seek(1, -5), 3);
  EXPECT_EQ(w->Seek(1, 13), 4);
  // A wrap buffer resized to nothing refuses instead of spinning.
  w->Resize(0);
  EXPECT_EQ(WriteN(w.get(), kBufferU8, 1), kBufferNoRoom);
  Got none;
  ReadInto(w.get(), kBufferU8, &none);
  EXPECT_EQ(none.status, kBufferFailed);
  EXPECT_EQ(w->Seek(1, -7), 0);
  RValue one = N(1);
  w->Poke(3, kBufferU8, &one);
  w->Fill(0, -1, kBufferU8, &one);
}

TEST(Buffer, SeekTable) {
  auto b = Make(10, kBufferFixed);
  EXPECT_EQ(b->Seek(2, 3), 7);   // back from the end
  EXPECT_EQ(b->Seek(2, -3), 10);  // a negative offset counts as 0
  EXPECT_EQ(b->Seek(2, 30), 0);
  EXPECT_EQ(b->Seek(0, -5), 0);
  EXPECT_EQ(b->Seek(1, -5), 0);
  EXPECT_EQ(b->Seek(0, INT32_MAX), INT32_MAX);
  EXPECT_EQ(b->Seek(1, INT32_MAX), INT32_MAX);  // no overflow
  EXPECT_EQ(b->Seek(7, 1), INT32_MAX);          // unknown base
}

TEST(Buffer, PeekAndPokeStayInsideTheBlock) {
  auto fixed = Make(8, kBufferFixed);
  RValue v = N(0x11223344);
  fixed->Poke(7, kBufferU32, &v);  // would pass the end: nothing
  fixed->Poke(-1, kBufferU8, &v);
  fixed->Poke(INT32_MAX - 1, kBufferU32, &v);
  EXPECT_EQ(Bytes(fixed.get()), std::vector<uint8_t>(8, 0));
  Got g;
  fixed->Peek(7, kBufferU32, &g.v);
  EXPECT_EQ(g.v.kind, VALUE_REAL);
  EXPECT_EQ(g.v.real, 0);
  fixed->Peek(INT32_MAX - 1, kBufferU32, &g.v);
  EXPECT_EQ(g.v.real, 0);
  // Peek and poke neither move the position nor align.
  auto aligned = Make(8, kBufferFixed, 4);
  aligned->Poke(1, kBufferU16, &v);
  EXPECT_EQ(aligned->data[1], 0x44);
  EXPECT_EQ(aligned->position, 0);
  RValue d = N(-1.0 / 3.0);
  aligned->Poke(0, kBufferF64, &d);
  aligned->Peek(0, kBufferF64, &g.v);
  EXPECT_EQ(g.v.real, -1.0 / 3.0);
  // buffer_u64 and the texts are not peeked; u64 is not poked.
  RValue big = N(5);
  aligned->Poke(0, kBufferU64, &big);
  EXPECT_EQ(aligned->data[0], 0x55);
  aligned->Peek(0, kBufferString, &g.v);
  EXPECT_EQ(g.v.real, 0);
  // A wrap buffer continues at byte 0.
  auto wrap = Make(8, kBufferWrap);
  wrap->Poke(7, kBufferU32, &v);
  EXPECT_EQ(Bytes(wrap.get()), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0, 0, 0, 0, 0x44}));
  wrap->Peek(15, kBufferU32, &g.v);
  EXPECT_EQ(g.v.v64, 0x11223344);
  RValue text = S("abcdefghij");  // longer than the block: the last bytes win
  wrap->Poke(0, kBufferText, &text);
  Value_Free(&text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap->data), 8), "ijcdefgh");
}

TEST(Buffer, FillPutsValuesOnTheGridAndZeroesTheRest) {
  const struct {
    const char* name;
    int32_t type, size, alignment, offset, count, dataType;
    double value;
    std::vector<uint8_t> expected;  // the buffer started as 0xFF bytes
  } kCases[] = {
      {"bytes", kBufferFixed, 6, 1, 0, -1, kBufferU8, 0xAB, {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}},
      {"grid", kBufferFixed, 10, 4, 1, -1, kBufferU16, 0x0201, {0xFF, 0, 0, 0, 1, 2, 0, 0, 1, 2}},
      {"last does not fit", kBufferFixed, 10, 4, 0, 7, kBufferU32, 0x04030201, {1, 2, 3, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
      {"wraps", kBufferWrap, 10, 4, 8, 6, kBufferU16, 0x0201, {1, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}},
      {"wrap offset below 0", kBufferWrap, 4, 1, -1, 2, kBufferU8, 7, {7, 0xFF, 0xFF, 7}},
      {"offset past the end", kBufferFixed, 4, 1, 4, -1, kBufferU8, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"negative offset", kBufferFixed, 4, 1, -1, -1, kBufferU8, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"u64 does nothing", kBufferFixed, 4, 1, 0, -1, kBufferU64, 7, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"size past the end", kBufferFixed, 4, 1, 2, INT32_MAX, kBufferU8, 7, {0xFF, 0xFF, 7, 7}},
  };
  for (const auto& c : kCases) {
    auto b = Make(c.size, c.type, c.alignment);
    FillWith(b.get(), 0xFF);
    RValue v = N(c.value);
    b->Fill(c.offset, c.count, c.dataType, &v);
    EXPECT_EQ(Bytes(b.get()), c.expected) << c.name;
  }
  // Texts: the string with its terminator, the part that does not fit zeroed; an empty text ends.
  auto b = Make(8, kBufferFixed);
  FillWith(b.get(), 0xFF);
  RValue ab = S("ab");
  b->Fill(0, -1, kBufferString, &ab);
  Value_Free(&ab);
  EXPECT_EQ(Bytes(b.get()), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b', 0, 0, 0}));
  RValue empty = S("");
  FillWith(b.get(), 0xFF);
  b->Fill(0, -1, kBufferText, &empty);
  Value_Free(&empty);
  EXPECT_EQ(Bytes(b.get()), std::vector<uint8_t>(8, 0));
}

TEST(Buffer, CopiesSettleBothSidesAndNeverLeaveTheBlocks) {
  auto source = Make(10, kBufferFixed);
  for (int i = 0; i < 10; ++i) source->data[i] = static_cast<uint8_t>(i + 1);
  const struct {
    const char* name;
    int32_t srcType, dstType, dstSize, srcOffset, count, dstOffset;
    std::vector<uint8_t> expected;
    int32_t dstUsedFrom;  // the destination's used size before
  } kCases[] = {
      {"plain", kBufferFixed, kBufferFixed, 6, 2, 3, 1, {0, 3, 4, 5, 0, 0}, 6},
      {"cut to the room left", kBufferFixed, kBufferFixed, 4, 0, -1, 2, {0, 0, 1, 2}, 4},
      {"offset past the end", kBufferFixed, kBufferFixed, 4, 0, 2, 4, {0, 0, 0, 0}, 4},
      {"source offset clamped", kBufferFixed, kBufferFixed, 4, 50, 3, 0, {10, 0, 0, 0}, 4},
      {"destination wraps", kBufferFixed, kBufferWrap, 4, 0, 3, 3, {2, 3, 0, 1}, 4},
      {"source wraps", kBufferWrap, kBufferFixed, 4, 8, 4, 0, {9, 10, 1, 2}, 4},
      {"grows", kBufferFixed, kBufferGrow, 2, 0, 3, 4, {0, 0, 0, 0, 1, 2, 3}, 2},
  };
  for (const auto& c : kCases) {
    source->type = c.srcType;
    auto dst = Make(c.dstSize, c.dstType);
    source->Copy(c.srcOffset, c.count, dst.get(), c.dstOffset);
    EXPECT_EQ(Bytes(dst.get()), c.expected) << c.name;
  }
  source->type = kBufferFixed;
  // Huge offsets and sizes do not overflow.
  auto dst = Make(4, kBufferFixed);
  source->Copy(INT32_MAX, INT32_MAX, dst.get(), INT32_MAX);
  EXPECT_EQ(Bytes(dst.get()), std::vector<uint8_t>(4, 0));
  auto grow = Make(1, kBufferGrow);
  source->Copy(0, 5, grow.get(), INT32_MAX);  // would pass the largest size: nothing
  EXPECT_EQ(grow->size, 1);
  // A buffer copied into itself while it grows reads from the block that was there.
  auto self = Make(4, kBufferGrow);
  for (int i = 0; i < 4; ++i) self->data[i] = static_cast<uint8_t>(i + 1);
  self->Copy(0, 4, self.get(), 4);
  EXPECT_EQ(Bytes(self.get()), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  // Raw blocks.
  uint8_t raw[4] = {};
  const uint8_t from[3] = {7, 8, 9};
  EXPECT_EQ(Buffer_CopyMemory(raw, 4, from, 3, 0, -1, 3, true, false), 2);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4), (std::vector<uint8_t>{8, 9, 0, 7}));
  EXPECT_EQ(Buffer_CopyMemory(raw, 4, from, 3, 0, -1, 4, false, false), -1);
  EXPECT_EQ(Buffer_CopyMemory(raw, 4, nullptr, 3, 0, -1, 0, false, false), -1);
}

TEST(Buffer, ResizeKeepsForeignMemoryWithItsOwner) {
  std::vector<uint8_t> foreign = {1, 2, 3, 4};
  {
    Buffer_Standard b(foreign.data(), 4, kBufferFixed, 1, false);
    EXPECT_FALSE(b.ownsMemory);
    b.Seek(0, 3);
    b.Resize(8);  // the vector's block must not be released here
    EXPECT_TRUE(b.ownsMemory);
    EXPECT_NE(b.data, foreign.data());
    EXPECT_EQ(Bytes(&b), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(b.position, 3);
    b.Resize(2);  // the position is past the new end
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.usedSize, 2);
  }
  EXPECT_EQ(foreign, (std::vector<uint8_t>{1, 2, 3, 4}));
  // A block the buffer owns goes with it (the leak checker watches).
  auto* owned = static_cast<uint8_t*>(MemoryManager::Allocate(4, __FILE__, __LINE__, true));
  Buffer_Standard b(owned, 4, kBufferFixed, 1, true);
  b.Resize(16);
  b.Resize(-3);  // ignored
  EXPECT_EQ(b.size, 16);
}

TEST(Buffer, HashesCoverTheRegion) {
  auto b = Make(10, kBufferWrap);
  for (int i = 0; i < 10; ++i) b->data[i] = static_cast<uint8_t>('a' + i);
  const std::string rotated = "defghijabc";
  Md5Context m;
  Md5_Init(&m);
  Md5_Update(&m, rotated.data(), rotated.size());
  Md5_Final(&m);
  char md5[33];
  Md5_DigestHex(&m, md5);
  Got g;
  b->MD5(&g.v, 3, -1);
  EXPECT_EQ(g.Text(), md5);
  // The region may go round more than once.
  Sha1Context s;
  Sha1_Reset(&s);
  const std::string twice = "abcdefghijabcdefghij" "ab";
  Sha1_Input(&s, twice.data(), twice.size());
  Sha1_Result(&s);
  char sha[41];
  Sha1_DigestHex(&s, sha);
  b->SHA1(&g.v, -10, 22);
  EXPECT_EQ(g.Text(), sha);
  // Other buffers clamp the offset and cut the size.
  b->type = kBufferFixed;
  b->MD5(&g.v, 100, 100);
  Md5_Init(&m);
  Md5_Update(&m, "j", 1);
  Md5_Final(&m);
  Md5_DigestHex(&m, md5);
  EXPECT_EQ(g.Text(), md5);
  b->SHA1(&g.v, 0, 0);
  EXPECT_EQ(g.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Buffer, Base64DecodeWritesOnlyTheDecodedBytes) {
  Buffer_Standard empty;
  EXPECT_EQ(empty.Base64Decode("Zm9v", 0, -1), 1);
  ASSERT_EQ(empty.size, 3);  // not the three bytes followed by zeros
  EXPECT_EQ(std::string(reinterpret_cast<char*>(empty.data), 3), "foo");
  // Bytes after the decoded ones keep their values.
  auto b = Make(8, kBufferFixed);
  FillWith(b.get(), 0xEE);
  EXPECT_EQ(b->Base64Decode("Zm9vYmFy", 1, 4), 1);  // the size limits what is taken
  EXPECT_EQ(Bytes(b.get()), (std::vector<uint8_t>{0xEE, 'f', 'o', 'o', 'b', 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(b->Base64Decode(nullptr, 0, -1), 0);
  Got g;
  b->Base64Encode(&g.v, 1, 6);
  EXPECT_EQ(g.Text(), "Zm9vYu7u");
  Buffer_Standard nothing;
  nothing.Base64Encode(&g.v, 0, -1);
  EXPECT_EQ(g.Text(), "");
}

TEST(Buffer, RawWritesAndReadsFollowTheType) {
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  auto grow = Make(2, kBufferGrow);
  EXPECT_EQ(grow->WriteBytes(bytes, 3, 2), 6);
  EXPECT_EQ(grow->size, 6);
  // A count whose end lies past the largest block is refused, not wrapped round.
  EXPECT_EQ(grow->WriteBytes(bytes, INT64_MAX, 1), 0);
  EXPECT_EQ(grow->size, 6);
  auto wrap = Make(4, kBufferWrap);
  wrap->Seek(0, 2);
  EXPECT_EQ(wrap->WriteBytes(bytes, 6, 1), 6);
  EXPECT_EQ(wrap->position, 0);
  EXPECT_EQ(Bytes(wrap.get()), (std::vector<uint8_t>{3, 4, 5, 6}));
  auto fixed = Make(4, kBufferFixed);
  fixed->Seek(0, 1);
  EXPECT_EQ(fixed->WriteBytes(bytes, 6, 1), 3);
  EXPECT_EQ(fixed->WriteBytes(bytes, 1, 1), 0);
  EXPECT_EQ(fixed->WriteBytes(bytes, INT64_MAX, 2), 0);  // the count overflows
  uint8_t out[8] = {};
  fixed->Seek(0, 2);
  EXPECT_EQ(fixed->ReadRaw(out, 8, 1), 2);
  EXPECT_EQ(out[0], 2);
  wrap->Seek(0, 3);
  EXPECT_EQ(wrap->ReadRaw(out, 6, 1), 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{6, 3, 4, 5, 6, 3}));
  int32_t length = 0;
  uint8_t* copy = fixed->GetDataCopy(-5, INT32_MAX, &length);
  ASSERT_EQ(length, 4);
  MemoryManager::Release(copy);
}

TEST(Buffer, FastBuffersMoveSingleBytes) {
  auto b = Make(2, kBufferFast);
  EXPECT_EQ(WriteN(b.get(), kBufferS8, 1), kBufferWrongType);
  EXPECT_EQ(WriteN(b.get(), kBufferU16, 1), kBufferWrongType);
  EXPECT_EQ(b->position, 0);
  EXPECT_EQ(WriteN(b.get(), kBufferU8, 258), kBufferOk);
  EXPECT_EQ(WriteN(b.get(), kBufferU8, 3), kBufferOk);
  EXPECT_EQ(WriteN(b.get(), kBufferU8, 4), kBufferNoRoom);
  b->Seek(0, 0);
  Got g;
  ReadInto(b.get(), kBufferU8, &g);
  EXPECT_EQ(g.v.kind, VALUE_REAL);  // a real, not an int32
  EXPECT_EQ(g.v.real, 2);
  ReadInto(b.get(), kBufferU8, &g);
  ReadInto(b.get(), kBufferU8, &g);
  EXPECT_EQ(g.status, kBufferNoRoom);
  EXPECT_EQ(g.v.real, 0);  // not -3
  for (int32_t offset : {-1, 2, INT32_MIN}) {
    b->Peek(offset, kBufferU8, &g.v);
    EXPECT_EQ(g.v.real, 0);
    RValue v = N(9);
    b->Poke(offset, kBufferU8, &v);
  }
  EXPECT_EQ(Bytes(b.get()), (std::vector<uint8_t>{2, 3}));
  // The region operations are the fixed buffer's.
  b->MD5(&g.v, 0, -1);
  EXPECT_EQ(g.Text().size(), 32u);
  EXPECT_EQ(b->Seek(2, 1), 1);
}

// Surfaces of a fake graphics layer: surface 1 is 2 x 3 pixels.
uint8_t g_pixels[2 * 3 * 4];
bool FakeExists(int32_t s) { return s == 1; }
bool FakeSize(int32_t, int32_t* w, int32_t* h) {
  *w = 2;
  *h = 3;
  return true;
}
bool FakeRead(int32_t, uint8_t* out) {
  for (size_t i = 0; i < sizeof g_pixels; ++i) out[i] = static_cast<uint8_t>(i + 1);
  return true;
}
bool FakeWrite(int32_t, const uint8_t* in) {
  std::memcpy(g_pixels, in, sizeof g_pixels);
  return true;
}

TEST(Buffer, SurfaceTransfersStayInsideTheBuffer) {
  const GfxInterface saved = g_Gfx;
  g_Gfx.surfaceExists = FakeExists;
  g_Gfx.surfaceSize = FakeSize;
  g_Gfx.surfaceReadPixels = FakeRead;
  g_Gfx.surfaceWritePixels = FakeWrite;
  // 24 pixel bytes fit in 30, but rows placed 4 bytes apart would reach byte 40.
  auto b = Make(30, kBufferFixed);
  b->GetSurface(1, 0, 0, 4);
  EXPECT_EQ(b->data[0], 1);
  EXPECT_EQ(b->data[12], 9);   // row 1 after the gap
  EXPECT_EQ(b->data[24], 0);   // row 2 would not fit: not written
  b->GetSurface(2, 0, 0, 0);   // no such surface
  b->GetSurface(1, 0, 10, 0);  // 10 + 24 > 30
  EXPECT_EQ(b->data[10], 0);
  for (int i = 0; i < 30; ++i) b->data[i] = static_cast<uint8_t>(100 + i);
  b->SetSurface(1, 6, 0);
  EXPECT_EQ(g_pixels[0], 106);
  EXPECT_EQ(g_pixels[23], 129);
  g_pixels[0] = 0;
  b->SetSurface(1, 7, 0);  // would read past the end
  EXPECT_EQ(g_pixels[0], 0);
  g_Gfx = saved;
  // Without a graphics layer there are no surfaces.
  GfxInterface_Reset();
  b->GetSurface(1, 0, 0, 0);
  EXPECT_EQ(b->data[0], 100);
  g_Gfx = saved;
}

TEST(Buffer, SaveAndLoadWholeFilesThroughPlainPaths) {
  const bool throughLayer = BufferFile_UsesFileLayer();
  BufferFile_UseFileLayer(false);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumenar_buffer_test";
  std::filesystem::remove_all(dir);
  const std::string name = (dir / "sub" / "data.bin").string();
  auto b = Make(6, kBufferFixed);
  for (int i = 0; i < 6; ++i) b->data[i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(b->Save(name.c_str(), 1, 3));
  EXPECT_EQ(std::filesystem::file_size(name), 3u);
  auto into = Make(4, kBufferFixed);
  EXPECT_EQ(into->Load(name.c_str(), 1, -1, 2), 1);
  EXPECT_EQ(Bytes(into.get()), (std::vector<uint8_t>{0, 0, 3, 4}));
  Buffer_Standard fresh;
  EXPECT_EQ(fresh.Load(name.c_str(), 0, -1, 0), 1);
  EXPECT_EQ(Bytes(&fresh), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(into->Load((dir / "missing").string().c_str(), 0, -1, 0), 0);
  EXPECT_EQ(into->Load("http://example.invalid/x", 0, -1, 0), 0);
  EXPECT_EQ(into->Load(name.c_str(), INT32_MAX, INT32_MAX, INT32_MAX), 1);  // nothing lands
  EXPECT_EQ(Bytes(into.get()), (std::vector<uint8_t>{0, 0, 3, 4}));
  std::filesystem::remove_all(dir);
  BufferFile_UseFileLayer(throughLayer);
}

}  // namespace
