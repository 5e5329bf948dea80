/*
 * Exercises a growable byte buffer whose reads and writes share one position: little-endian
 * numbers, length-prefixed texts, hex, seeking, copying or viewing, inflating, seeded scrambling
 * and file loading. The tests fill a stream from hex, writes or an attached vector, then check
 * bytes, size and position together, because a call can return the right value and still leave the
 * position wrong. Zlib input is made here from generated plain bytes, so the inflated result can
 * be compared with its source. The file-loading test replaces global hooks with an in-memory store
 * and puts the saved ones back as its last step.
 */
#include "data/byte_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/buffer_file.h"
#include "data/buffer_file_double.h"
#include "runtime/memory_manager.h"

namespace {

// ToHex hands over a block that the caller must give back to MemoryManager, so the text is copied
// first. A null result becomes "<null>", which lets an empty stream be compared like any other.
std::string Hex(const ByteStream& s) {
  char* text = s.ToHex();
  std::string out = text != nullptr ? text : "<null>";
  if (text != nullptr) MemoryManager::Release(text);
  return out;
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& plain) {
  // n goes in as the worst-case capacity and comes back from compress2 as the real length, hence
  // the resize afterwards.
  uLongf n = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress2(out.data(), &n, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
  out.resize(n);
  return out;
}

// A length-prefixed compressed block as the archive readers find it.
void AppendBlock(std::vector<uint8_t>* out, const std::vector<uint8_t>& plain) {
  const std::vector<uint8_t> z = Compressed(plain);
  // The prefix counts the compressed bytes, not the plain ones, and is copied as four bytes in the
  // host's order.
  const auto n = static_cast<uint32_t>(z.size());
  const auto* p = reinterpret_cast<const uint8_t*>(&n);
  out->insert(out->end(), p, p + 4);
  out->insert(out->end(), z.begin(), z.end());
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The product alone repeats every 256 bytes; mixing in i >> 7 changes the sequence every 128. At
  // i = 128 the product's low byte is 128 and the mix makes it 129.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131) ^ (i >> 7));
  return v;
}

TEST(ByteStream, GrowsByDoublingOrToWhatIsNeeded) {
  ByteStream s(0);
  // Doubling 0 makes no room, so the first int gets exactly 4 bytes. The second doubles 4 to 8.
  // The 100 bytes then need 108, more than the doubled 16, so the size becomes 108.
  s.WriteInt(1);
  EXPECT_EQ(s.GetSize(), 4u);
  s.WriteInt(2);
  EXPECT_EQ(s.GetSize(), 8u);
  const std::vector<uint8_t> bytes(100, 0x5A);
  EXPECT_EQ(s.Write(bytes.data(), 100), 100);
  EXPECT_EQ(s.GetSize(), 108u);
  EXPECT_EQ(s.GetPosition(), 108u);
  EXPECT_EQ(s.Write(nullptr, 4), 0);
  EXPECT_EQ(s.Write(bytes.data(), 0), 0);
  EXPECT_EQ(s.Write(bytes.data(), -1), 0);
}

TEST(ByteStream, NumbersAndTextsRoundTripLittleEndian) {
  ByteStream s;
  s.WriteInt(302);
  // 302 is 0x12E, so the low byte 2E comes first.
  EXPECT_EQ(Hex(s), "2E010000");
  s.WriteInt64(-2);
  s.WriteReal(2.5);
  s.WriteString("hi");
  // A null text is written as a bare zero length. "hi" above takes a four-byte length and two
  // characters, with no terminator stored.
  s.WriteString(nullptr);
  EXPECT_EQ(Hex(s), "2E010000" "FEFFFFFFFFFFFFFF" "0000000000000440" "02000000" "6869" "00000000");

  ByteStream r;
  r.FromHex("2e010000feffffffffffffff0000000000000440020000006869");
  // FromHex leaves the position at the start, so reading can begin without a seek.
  EXPECT_EQ(r.GetPosition(), 0u);
  EXPECT_EQ(r.ReadInt(), 302);
  EXPECT_EQ(r.ReadInt64(), -2);
  EXPECT_EQ(r.ReadReal(), 2.5);
  char* text = r.ReadString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hi");
  // ReadString returns a terminated copy that the caller owns and must release.
  MemoryManager::Release(text);
  // At the end: zeros, and the position stays.
  EXPECT_EQ(r.ReadInt(), 0);
  EXPECT_EQ(r.ReadReal(), 0.0);
  EXPECT_EQ(r.GetPosition(), r.GetSize());
}

TEST(ByteStream, HexFormsFollowTheLeadingPairs) {
  ByteStream empty;
  EXPECT_EQ(Hex(empty), "<null>");
  ByteStream odd;
  odd.FromHex("ABC");  // the last character has no partner
  EXPECT_EQ(odd.GetSize(), 1u);
  EXPECT_EQ(odd.GetData()[0], 0xAB);
  ByteStream keep;
  keep.WriteInt(7);
  keep.FromHex("");  // an empty text changes nothing
  EXPECT_EQ(Hex(keep), "07000000");
}

TEST(ByteStream, ShortAndForgedReadsStayInside) {
  ByteStream zero;
  zero.FromHex("00000000");
  // A zero length gives null, not an empty text, so a null text written as length 0 reads back as
  // null.
  EXPECT_EQ(zero.ReadString(), nullptr);
  // A count far beyond the data reads only what is there.
  ByteStream forged;
  // The count is 0x7FFFFFFF, low byte first, with only the two bytes "AB" behind it.
  forged.FromHex("FFFFFF7F4142");
  char* text = forged.ReadString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "AB");
  MemoryManager::Release(text);
  ByteStream negative;
  // These four bytes are -2 as a signed count, which gives null even though a byte follows.
  negative.FromHex("FEFFFFFF41");
  EXPECT_EQ(negative.ReadString(), nullptr);
  // A number cut short by the end reads as 0.
  ByteStream cut;
  cut.FromHex("010203");
  EXPECT_EQ(cut.ReadInt(), 0);
  // The failed read still uses up the three bytes, so the reads below start at the end and return
  // 0.
  EXPECT_EQ(cut.Remaining(), 0);
  uint8_t buf[8];
  EXPECT_EQ(cut.Read(buf, 8), 0);
  EXPECT_EQ(cut.Read(nullptr, 8), 0);
}

TEST(ByteStream, SeekTable) {
  ByteStream s;
  s.FromHex("00112233445566778899");
  // Whence 2 counts from the end, 1 from the current position and 0 from the start. Each call
  // builds on the one before: 10 - 4 = 6, then 6 + 2 = 8.
  EXPECT_EQ(s.Seek(-4, 2), 6u);  // four before the end
  EXPECT_EQ(s.Seek(2, 1), 8u);
  EXPECT_EQ(s.Seek(3, 0), 3u);
  EXPECT_EQ(s.Seek(5, 9), 3u);  // unknown whence changes nothing
  // 3 - 100 would be negative, so the position is held at 0.
  EXPECT_EQ(s.Seek(-100, 1), 0u);
}

TEST(ByteStream, CopyFromAppendsOrViews) {
  ByteStream source;
  source.FromHex("0102030405");
  source.SetPosition(1);
  ByteStream copy;
  // Copying starts at the source's position, here 1, and moves it on by the count.
  EXPECT_EQ(copy.CopyFrom(&source, 2, false), 2);
  EXPECT_EQ(Hex(copy), "0203");
  EXPECT_EQ(source.GetPosition(), 3u);
  ByteStream view;
  EXPECT_EQ(view.CopyFrom(&source, 100, true), 2);  // cut to what the source holds
  EXPECT_TRUE(view.external);
  // A view points into the source's own block, so it is usable only while that block lives.
  EXPECT_EQ(view.GetData(), source.GetData() + 3);
  EXPECT_EQ(view.GetSize(), 2u);
  EXPECT_EQ(source.GetPosition(), 5u);
  ByteStream all;
  // A count of 0 takes the whole source wherever its position is; here it already stands at the
  // end.
  EXPECT_EQ(all.CopyFrom(&source, 0, false), 5);
  EXPECT_EQ(Hex(all), "0102030405");
  // Writing to a view copies first: the source's block is not touched.
  view.SetPosition(2);
  // Position 2 is the view's end, so the int needs 6 bytes. The view gets a block of its own and
  // stops being external.
  view.WriteInt(-1);
  EXPECT_FALSE(view.external);
  EXPECT_EQ(source.GetData()[4], 5);
}

TEST(ByteStream, DecompressRoundTripsAndChainsBlocks) {
  const std::vector<uint8_t> first = Pattern(100000);
  const std::vector<uint8_t> second(40000, 0x42);
  std::vector<uint8_t> packed;
  AppendBlock(&packed, first);
  AppendBlock(&packed, second);
  ByteStream source;
  // The vector owns these bytes, so the stream is marked external before it is given the pointer.
  source.external = true;
  source.Attach(packed.data(), static_cast<int64_t>(packed.size()));

  ByteStream* a = ZDecompressStream(&source);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetPosition(), 0u);
  ASSERT_EQ(a->GetSize(), first.size());
  EXPECT_EQ(std::memcmp(a->GetData(), first.data(), first.size()), 0);
  // The source stops right after the first block, so the next one follows.
  ByteStream* b = ZDecompressStream(&source);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetSize(), second.size());
  EXPECT_EQ(std::memcmp(b->GetData(), second.data(), second.size()), 0);
  EXPECT_EQ(source.Remaining(), 0);
  // Each decompressed stream is a new object that the caller must delete.
  ByteStream_Delete(a);
  ByteStream_Delete(b);
}

TEST(ByteStream, InflateRefusesBadDataAndOutputPastTheLimit) {
  const std::vector<uint8_t> plain = Pattern(200000);
  const std::vector<uint8_t> z = Compressed(plain);
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    int64_t limit;
    int32_t expected;
  };
  std::vector<uint8_t> corrupt = z;
  // XOR with a nonzero value changes a byte whatever it held, so the damage is certain.
  corrupt[z.size() / 2] ^= 0xFF;
  corrupt[z.size() / 2 + 1] ^= 0x55;
  const std::vector<Case> cases = {
      {"whole", z, kInflateDefaultLimit, 0},
      {"exact limit", z, static_cast<int64_t>(plain.size()), 0},
      {"one byte short of the limit", z, static_cast<int64_t>(plain.size()) - 1, kInflateOverLimit},
      {"small limit", z, 1000, kInflateOverLimit},
      {"truncated", std::vector<uint8_t>(z.begin(), z.begin() + z.size() / 2), kInflateDefaultLimit, Z_DATA_ERROR},
      {"empty", {}, kInflateDefaultLimit, Z_DATA_ERROR},
      {"not zlib", std::vector<uint8_t>(64, 0x33), kInflateDefaultLimit, Z_DATA_ERROR},
      {"corrupt", corrupt, kInflateDefaultLimit, Z_DATA_ERROR},
  };
  for (const Case& c : cases) {
    ByteStream source;
    source.external = true;
    source.Attach(const_cast<uint8_t*>(c.input.data()), static_cast<int64_t>(c.input.size()));
    ByteStream out;
    // On success the output's position is the number of bytes inflated, unlike ZDecompressStream,
    // whose result is rewound to 0. The limit is inclusive: 200000 passes and 199999 fails.
    EXPECT_EQ(ByteStream_Inflate(&source, &out, c.limit), c.expected) << c.name;
    EXPECT_LE(static_cast<int64_t>(out.GetPosition()), c.limit) << c.name;
    if (c.expected == 0) {
      ASSERT_EQ(out.GetPosition(), plain.size());
      EXPECT_EQ(std::memcmp(out.GetData(), plain.data(), plain.size()), 0);
    }
  }
  // A compressed length beyond the bytes there fails instead of reading past them.
  std::vector<uint8_t> packed;
  AppendBlock(&packed, plain);
  // The prefix still states the full length, now 10 more than the bytes that follow it.
  packed.resize(packed.size() - 10);
  ByteStream source;
  source.external = true;
  source.Attach(packed.data(), static_cast<int64_t>(packed.size()));
  EXPECT_EQ(ZDecompressStream(&source), nullptr);
  ByteStream limited;
  limited.external = true;
  std::vector<uint8_t> whole;
  AppendBlock(&whole, plain);
  limited.Attach(whole.data(), static_cast<int64_t>(whole.size()));
  // The block itself is whole; its 200000 plain bytes exceed 4096, and the answer is null, not a
  // partial stream.
  EXPECT_EQ(ZDecompressStream(&limited, 4096), nullptr);
}

TEST(ByteStream, UnscrambleIsAPermutationOfTheRegion) {
  ByteStream s;
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<uint8_t>(i);
    s.Write(&b, 1);
  }
  // Growth can leave the size larger than what was written, so it is cut to the 256 bytes that
  // count.
  s.size = s.position;
  ByteStream t;
  t.CopyFrom(&s, 0, false);
  t.size = t.position;
  s.Unscramble(1234, 16, 200);
  t.Unscramble(1234, 16, 200);
  EXPECT_EQ(std::memcmp(s.GetData(), t.GetData(), 256), 0);  // the seed decides
  bool seen[256] = {};
  bool moved = false;
  // Every byte started equal to its index, so a change shows directly. The region runs from 16 to
  // 215, and 200 distinct values in its 200 slots mean that none was duplicated or lost.
  for (int i = 0; i < 256; ++i) {
    const uint8_t b = s.GetData()[i];
    if (i < 16 || i >= 216) {
      EXPECT_EQ(b, i);  // outside the region
      continue;
    }
    moved |= b != i;
    seen[b] = true;
  }
  EXPECT_TRUE(moved);
  int distinct = 0;
  for (bool x : seen) distinct += x ? 1 : 0;
  EXPECT_EQ(distinct, 200);
  s.Unscramble(1, 300, 5);  // a start past the end does nothing
}

// A file store the hooks read from.
std::map<std::string, std::string> g_files;

uint8_t* ReadStored(const char* name, int64_t* length) {
  auto it = g_files.find(name);
  *length = 0;
  if (it == g_files.end()) return nullptr;
  // The spare byte keeps the request above zero for an empty file; the reported length leaves it
  // out. The caller takes over the block.
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(it->second.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(block, it->second.data(), it->second.size());
  *length = static_cast<int64_t>(it->second.size());
  return block;
}

TEST(ByteStream, LoadFileSkipsItsHeader) {
  const BufferFileHooks saved = g_BufferFileDouble;
  g_files = {{"model.txt", "HEADbody"}};
  g_BufferFileDouble.saveFileExists = [](const char* n) { return g_files.count(n) != 0; };
  g_BufferFileDouble.readSaveFile = ReadStored;
  g_BufferFileDouble.bundleFileExists = [](const char*) { return false; };
  ByteStream s;
  // Old content is put in first, so the load has to replace it and not append.
  s.WriteInt(99);
  s.SetPosition(0);
  s.LoadFile("model.txt", 4);
  ASSERT_EQ(s.GetSize(), 4u);
  EXPECT_EQ(std::memcmp(s.GetData(), "body", 4), 0);
  s.LoadFile("model.txt", 100);  // a skip past the end leaves it empty
  EXPECT_EQ(s.GetSize(), 0u);
  s.LoadFile("missing", 0);
  EXPECT_EQ(s.GetSize(), 0u);
  g_BufferFileDouble = saved;
}

}  // namespace
