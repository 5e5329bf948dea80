// Vector sprites on the recording device: the block reader and its bounds, gradients, shapes with
// and without fringes, frame selection, stencil masks, draw_shape's mask stack and collision_shape.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "draw/draw_builtins.h"
#include "draw/sprite.h"
#include "draw/sprite_builtins.h"
#include "draw/sprite_table.h"
#include "draw/sprite_support.h"
#include "draw/vector_sprite.h"
#include "gfx/render_state_cache.h"
#include "gfx/image_fixtures.h"
#include "runtime/console.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "tools/vector_block.h"

namespace {

using lumarc::VectorDataSpec;
using lumarc::VectorFillSpec;
using lumarc::VectorFrameSpec;
using lumarc::VectorItemSpec;
using lumarc::VectorPlacedSpec;
using lumarc::VectorStyleGroupSpec;
using lumarc::VectorSubshapeSpec;

// Records every draw with its vertices and the device's stencil and write states at that moment.
class CapturingDevice : public RecordingDevice {
 public:
  // One recorded draw. It owns a copy of its vertices and of the whole state map, so later draws
  // and state changes leave it as it was, and a test can compare the states two draws ran under.
  struct Draw {
    int32_t vertexCount;
    int32_t stride;
    std::vector<uint8_t> bytes;
    std::map<uint32_t, uint32_t> state;
    // The colour is the 32-bit word 12 bytes into each vertex, so with a stride of 24, vertex 2 is
    // read at 2 x 24 + 12 = 60. It is copied out with memcpy because a byte buffer gives no
    // alignment or aliasing promise for reading it as an integer.
    uint32_t Colour(int32_t i) const {
      uint32_t c;
      std::memcpy(&c, bytes.data() + static_cast<size_t>(i) * stride + 12, 4);
      return c;
    }
  };
  // Keeps the latest value of each state, keyed by the device's own state number. Tests must turn
  // a kRS_ id into that number with DeviceState before looking it up in a draw.
  void SetRenderState(uint32_t s, uint32_t v) override {
    RecordingDevice::SetRenderState(s, v);
    state[s] = v;
  }
  // The vertex pointer belongs to the caller and is read only during the call, so n x stride bytes
  // are copied here together with a snapshot of the states. Without the copy, a test looking at
  // the draws after a flush could read a buffer that has been filled again.
  void DrawPrimitiveUP(int32_t kind, int32_t n, uint32_t fvf, const void* v, int32_t stride) override {
    RecordingDevice::DrawPrimitiveUP(kind, n, fvf, v, stride);
    const auto* b = static_cast<const uint8_t*>(v);
    draws.push_back(Draw{n, stride, std::vector<uint8_t>(b, b + static_cast<size_t>(n) * stride), state});
  }
  std::vector<Draw> draws;
  // Runs on from draw to draw and isn't emptied when the fixture takes the draws. A state that was
  // never set has no entry, and looking it up in a draw's map with operator[] then gives 0.
  std::map<uint32_t, uint32_t> state;
};

uint32_t DeviceState(int32_t id) { return kRenderStateTable[id].deviceState; }

// A square of side twips from (x, y), two triangles, with four fringe edges and outward normals.
VectorSubshapeSpec Square(float x, float y, float side, int32_t fill = 0) {
  VectorSubshapeSpec s;
  s.fillStyle = fill;
  s.points = {x, y, x + side, y, x + side, y + side, x, y + side};
  // Both triangles use the diagonal from point 0 to point 2, so the square adds 2 triangles, or 6
  // vertices, to a draw. Tests that count triangles or step through vertices rely on that.
  s.triangles = {0, 1, 2, 0, 2, 3};
  // Edges are pairs of point indices, so eight entries make four edges. The normals below are x, y
  // pairs, one for each of the four points; a test that changes the number of points has to deal
  // with them too.
  s.fillEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  s.fillNormals = {-1, -1, 1, -1, 1, 1, -1, 1};
  return s;
}

VectorFillSpec Solid(uint32_t rgba) {
  VectorFillSpec f;
  f.kind = 1;
  f.rgba = rgba;
  return f;
}

// The smallest drawable item: one style group with one fill, which the subshape picks through the
// default fill index 0 of Square. The default side of 400 twips is 20 pixels. In the fill colour
// red is the low byte, so 0xFF0000FF is opaque red.
VectorItemSpec ShapeItem(int32_t id, uint32_t rgba, float x = 0, float side = 400) {
  VectorItemSpec item;
  item.kind = 1;
  item.id = id;
  VectorStyleGroupSpec g;
  g.fills = {Solid(rgba)};
  g.subshapes = {Square(x, 0, side)};
  item.groups = {g};
  return item;
}

// The index is the item's position in the spec's item list, not its id: FullSpec places index 1 to
// show the shape whose id is 3. A clipDepth of 0 makes an ordinary object, and a larger one a mask
// for the depths up to that value.
VectorPlacedSpec Placed(int32_t index, int32_t depth, int32_t clipDepth = 0) {
  VectorPlacedSpec p;
  p.index = index;
  p.depth = depth;
  p.clipDepth = clipDepth;
  return p;
}

// Red byte of an rgba word (the data's byte order) and of a device ARGB word.
int32_t RedOfArgb(uint32_t argb) { return static_cast<int32_t>((argb >> 16) & 0xFF); }

// Gives each test an empty recording device and one reusable sprite. The drawing code works
// through globals, so SetUp and TearDown must put back whatever a test may change, or one test's
// switches and pending vertices would show up in the next.
class VectorSpriteTest : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    g_TextureDrawState = TextureDrawState{};
    g_DrawSwitches = DrawSwitches{};
    Sprite_ClearAll();
    g_Transform.localDirty = false;
    // Very wide local bounds, marked as up to date, so that shapes are not left out of the
    // recorded draws for lying off a small view.
    g_Transform.localLeft = g_Transform.localTop = -100000;
    g_Transform.localRight = g_Transform.localBottom = 100000;
    g_Transform.viewportWidth = g_Transform.viewportHeight = 128;
    // Sends whatever is still waiting in the batches and throws the record away, so a test's first
    // call to Draws returns only what that test drew.
    GraphicsFlush();
    device_.draws.clear();
  }
  void TearDown() override {
    Sprite_ClearAll();
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    // The device is a member of the fixture and dies with it, so the global pointer is dropped
    // here, after the calls above that free sprites, batches and textures.
    g_Device = nullptr;
    g_Transform = GraphicsTransform{};
    g_DrawSwitches = DrawSwitches{};
  }
  // Returns the fixture's own sprite, or null when the block is refused. Each call clears that
  // sprite first, so a pointer from an earlier call then shows the new data. The written block is
  // freed on return, so whatever a test draws later must come from what the sprite itself holds.
  CSprite* Load(const VectorDataSpec& spec) {
    sprite_.Clear();
    const std::vector<uint8_t> block = lumarc::VectorData_Write(spec);
    return sprite_.LoadVectorData(block.data(), block.size(), 0, 0) ? &sprite_ : nullptr;
  }
  // Flushes first, because drawing only fills batches and the device sees nothing until they are
  // sent. Taking the draws also empties the record, so two calls in a row give the draws of two
  // separate steps.
  std::vector<CapturingDevice::Draw> Draws() {
    GraphicsFlush();
    std::vector<CapturingDevice::Draw> out = device_.draws;
    device_.draws.clear();
    return out;
  }
  // Returns what fn writes to standard output. Headless mode is switched off for the call so that
  // console messages are really printed, then set back to its earlier value so that other tests
  // keep their setting.
  static std::string Printed(const std::function<void()>& fn) {
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }

  CapturingDevice device_;
  CSprite sprite_;
};

// A block with a shape, a gradient, a bitmap item, two frames and a collision mask, each part
// present so that a cut anywhere lands inside something the reader must check.
VectorDataSpec FullSpec() {
  VectorDataSpec spec;
  spec.version = 7;
  // Five bytes on purpose: the writer pads the tables to 8, so a reader that forgot the padding
  // would find the item count in the wrong place.
  spec.jpegTables = {1, 2, 3, 4, 5};
  VectorItemSpec bitmap;
  bitmap.kind = 2;
  bitmap.id = 7;
  bitmap.bitmapType = 6;
  bitmap.width = bitmap.height = 2;
  bitmap.colourData = std::vector<uint8_t>(16, 0xFF);
  spec.items.push_back(bitmap);
  VectorItemSpec shape = ShapeItem(3, 0xFF0000FFu);
  VectorFillSpec gradient;
  gradient.kind = 2;
  gradient.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  VectorFillSpec bitmapFill;
  bitmapFill.kind = 3;
  // Names the bitmap by its item id. Loading turns that into the item's position, which is 0 here
  // because the bitmap is the first item.
  bitmapFill.bitmapId = 7;
  shape.groups[0].fills.push_back(gradient);
  shape.groups[0].fills.push_back(bitmapFill);
  shape.groups[0].lineColours = {0xFF00FF00u};
  shape.groups[0].subshapes[0].lineStyle = 0;
  shape.groups[0].subshapes[0].linePoints = {0, 0, 20, 0, 20, 20};
  shape.groups[0].subshapes[0].lineTriangles = {0, 1, 2};
  spec.items.push_back(shape);
  VectorItemSpec other;
  // A kind the reader has no object for. It must still fill its place in the list, since frames
  // refer to items by position.
  other.kind = 9;
  other.id = 11;
  spec.items.push_back(other);
  spec.bounds[1] = spec.bounds[3] = 400;
  spec.frames.resize(2);
  spec.frames[0].objects = {Placed(1, 1)};
  // The second frame places the same shape twice, at depths 1 and 2, so the two frames can be told
  // apart by their object counts.
  spec.frames[1].objects = {Placed(1, 1), Placed(1, 2)};
  spec.maskWidth = spec.maskHeight = 4;
  spec.masks = {{0x8F, 0x8F, 0x8F, 0x8F}};
  return spec;
}

TEST_F(VectorSpriteTest, vector_BlockReadsItsItemsTimelineAndMasks) {
  CSprite* s = Load(FullSpec());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_kind, kSpriteVector);
  EXPECT_EQ(s->m_frameCount, 2);
  ASSERT_EQ(s->m_vector->objects.size(), 3u);
  EXPECT_EQ(s->m_vector->objects[0]->kind, kVectorBitmap);
  // The cast is valid only because the kind was checked just before. A texture number of 0 or more
  // means that one was made while loading.
  EXPECT_GE(static_cast<const VectorBitmap*>(s->m_vector->objects[0])->texture, 0);
  const auto* shape = static_cast<const VectorShape*>(VectorSprite_FindObject(s, 3));
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->groups[0].fills.size(), 3u);
  EXPECT_EQ(shape->groups[0].fills[0]->colour, 0xFFFF0000u);  // the data's red, green, blue, alpha as ARGB
  EXPECT_GE(shape->groups[0].fills[1]->texture, 0);
  EXPECT_EQ(shape->groups[0].fills[2]->bitmapIndex, 0);
  // Version 7: fill and line fringes both kept.
  EXPECT_EQ(shape->groups[0].subshapes[0].fillEdges.size(), 8u);
  EXPECT_EQ(VectorSprite_FindObject(s, 11)->kind, kVectorEmpty);
  // The width comes from the collision masks, which are 4 wide, and not from the bounds, which
  // give the 20 pixels checked below as the box's right edge.
  EXPECT_EQ(s->m_width, 4);
  EXPECT_TRUE(s->HasMasks());
  EXPECT_EQ(s->m_bbox.right, 20);  // 400 twips
  EXPECT_EQ(s->m_vector->timeline->frames[1].objects.size(), 2u);
}

TEST_F(VectorSpriteTest, vector_DamagedBlocksAreRefusedWithoutReadingPastThem) {
  const std::vector<uint8_t> whole = lumarc::VectorData_Write(FullSpec());
  // Every cut: the copy has exactly the bytes given, so reading past them shows under the sanitizer.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(sprite_.LoadVectorData(cut.data(), cut.size(), 0, 0)) << "cut at " << n;
    // A refused load must leave no half-built data on the sprite, wherever in the block the reader
    // gave up.
    EXPECT_EQ(sprite_.m_vector, nullptr);
  }
  // The uncut block has to load; otherwise the refusals above could come from a fault in the spec
  // and say nothing about the cuts.
  ASSERT_TRUE(sprite_.LoadVectorData(whole.data(), whole.size(), 0, 0));

  // Counts that claim more than the block holds.
  VectorDataSpec marked = FullSpec();
  // A marker value for finding the timeline. Its offset depends on the size of the items before
  // it, so the loop below searches the written block for this word instead of fixing a number that
  // any change to FullSpec would make wrong.
  marked.timelineWord = 0x5EC0DE;
  const std::vector<uint8_t> base = lumarc::VectorData_Write(marked);
  size_t timeline = 0;
  for (size_t i = 0; i + 4 <= base.size(); i += 4) {
    int32_t w;
    std::memcpy(&w, base.data() + i, 4);
    if (w == 0x5EC0DE) timeline = i;
  }
  // Offset 0 holds the header, so a timeline still at 0 means the marker was not found and the
  // offsets in the table below would be meaningless.
  ASSERT_GT(timeline, 0u);
  const size_t itemCount = 8 + 8;  // header words, then the tables padded to 8 bytes
  // Each case overwrites one 32-bit word at a byte offset. The values are far beyond what the
  // block can hold, and large enough to trip careless size arithmetic: 0x10000000 records of 16
  // bytes, for example, come to 2^32, which is 0 in 32 bits.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"jpeg tables longer than the block", 0, 0x80000000u | 0x7FFFFFF0u},
      {"item count", itemCount, 0x7FFFFFFFu},
      {"negative item count", itemCount, 0xFFFFFFFFu},
      {"frame count", timeline + 4, 0x10000000u},
      {"mask count", timeline + 24, 0x7FFFFFFFu},
      {"placed object count", timeline + 36, 0x01000000u},
  };
  for (const Case& c : cases) {
    // Starts from the undamaged block each time, so a refusal can only be due to this case's word.
    std::vector<uint8_t> bad = base;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    EXPECT_FALSE(sprite_.LoadVectorData(bad.data(), bad.size(), 0, 0)) << c.what;
  }

  // Indices outside their point lists.
  VectorDataSpec badIndex = FullSpec();
  // The square has points 0 to 3, so 4 is the first index out of range and catches a check that is
  // off by one.
  badIndex.items[1].groups[0].subshapes[0].triangles[2] = 4;
  std::vector<uint8_t> b = lumarc::VectorData_Write(badIndex);
  EXPECT_FALSE(sprite_.LoadVectorData(b.data(), b.size(), 0, 0)) << "triangle index";
  badIndex = FullSpec();
  // The last entry of the edge list, so the reader has to check the list to its end.
  badIndex.items[1].groups[0].subshapes[0].fillEdges[7] = 9;
  b = lumarc::VectorData_Write(badIndex);
  EXPECT_FALSE(sprite_.LoadVectorData(b.data(), b.size(), 0, 0)) << "fringe edge index";
}

TEST_F(VectorSpriteTest, vector_ArchiveEntryReadsTheRegionListThenTheBlock) {
  lumarc::ArchiveWriter w;
  w.SetFormat(16, 1);
  w.TexturePages({spritetest::Region(0, 0, 8, 8, 0)});
  lumarc::SpriteSpec spec;
  spec.versioned = true;
  spec.kind = 1;
  // One region against the two frames of the timeline. The frame count must come from the vector
  // data, and asking for the region of frame 1 must give null instead of reading past the list.
  spec.frames = {0};
  spec.vectorData = lumarc::VectorData_Write(FullSpec());
  w.Sprites({spec, spec});
  lumarc::BuiltArchive built;
  std::string error;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    // Only the sprite chunk is loaded. The loader gets the chunk and also the whole file, since
    // both the chunk's bytes and the file's start and size are passed in.
    if (c.tag == "SPRT") Sprite_LoadChunk(built.bytes.data() + c.dataOffset, c.size, built.bytes.data(), built.bytes.size());
  }
  CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->m_vector, nullptr);
  EXPECT_EQ(s->m_frameCount, 2);
  EXPECT_EQ(s->m_vector->regionCount, 1);
  EXPECT_NE(s->FrameRegion(0), nullptr);
  EXPECT_EQ(s->FrameRegion(1), nullptr);  // the timeline is longer than the region list
  ASSERT_NE(Sprite_Get(1), nullptr);
  EXPECT_NE(Sprite_Get(1)->m_vector, nullptr);
}

// Blocks of a few hundred bytes that declare gigabytes of masks or bitmaps are refused before any of
// it is made; what is made is charged to one budget, which an archive's sprites share.
TEST_F(VectorSpriteTest, vector_limits_MasksAndBitmapsCountAgainstOneBudget) {
  VectorDataSpec masks;
  masks.frames.resize(1);
  masks.maskWidth = masks.maskHeight = 8192;
  // A mask is charged one byte a pixel: 8192 x 8192 is 2^26 bytes, so 64 of them need 2^32 bytes,
  // or 4096 MiB, although each is written as a single byte.
  masks.masks.assign(64, {0x7F});
  VectorDataSpec bitmaps;
  bitmaps.version = 7;
  bitmaps.frames.resize(1);
  imagefix::PngSpec png;
  png.width = png.height = 8192;
  png.bitDepth = 1;
  png.colourType = 0;
  // At one bit a pixel a row of 8192 takes 1024 bytes, and rows of zeros compress to very little.
  // Once made, each bitmap is charged four bytes a pixel, 2^28 bytes, so the four need 2^30.
  png.rows.assign(size_t{8192} * 1024, 0);
  const imagefix::Bytes page = imagefix::MakePng(png);
  for (int32_t i = 0; i < 4; ++i) {
    VectorItemSpec b;
    b.kind = 2;
    b.id = i;
    b.bitmapType = 3;
    b.width = b.height = 8192;
    b.colourData.assign(page.begin(), page.end());
    bitmaps.items.push_back(b);
  }
  // Small enough to run: a 4 x 4 mask (16 bytes) and a 2 x 2 bitmap (16 bytes).
  VectorDataSpec both = FullSpec();
  // The budget is what the load may spend, and refused is the full amount a refused block asked
  // for, not just the part over: 32 bytes against a budget of 31 reports 32. The spec is held by
  // reference, so the specs above must outlive this table.
  const struct {
    const char* what;
    const VectorDataSpec& spec;
    uint64_t budget;
    bool loads;
    uint64_t refused;
  } cases[] = {
      {"64 masks of 8192 x 8192", masks, kVectorMadeBytes, false, uint64_t{64} << 26},
      {"four 8192 x 8192 PNG bitmaps", bitmaps, kVectorMadeBytes, false, uint64_t{4} << 28},
      {"a mask and a bitmap that fit", both, 32, true, 0},
      {"a mask and a bitmap a byte over", both, 31, false, 32},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> block = lumarc::VectorData_Write(c.spec);
    EXPECT_LT(block.size(), 40000u) << c.what;
    VectorBudget budget;
    budget.left = c.budget;
    sprite_.Clear();
    EXPECT_EQ(VectorSprite_Load(&sprite_, block.data(), block.size(), 0, 0, false, &budget), c.loads) << c.what;
    EXPECT_EQ(budget.refused, c.refused) << c.what;
    // A block is charged in full or not at all: a budget of 32 ends at 0 after the load that fits,
    // while the refused block leaves its 31 untouched.
    EXPECT_EQ(budget.left, c.loads ? c.budget - 32 : c.budget) << c.what;
    EXPECT_EQ(sprite_.m_vector != nullptr, c.loads) << c.what;
  }
  // A budget is drawn down by each block: the second of two that fit one by one is refused.
  const std::vector<uint8_t> block = lumarc::VectorData_Write(both);
  VectorBudget shared;
  // The first load takes 32 of the 40 bytes and leaves 8, so the second, needing 32 again, is
  // refused although it would fit a fresh budget.
  shared.left = 40;
  EXPECT_TRUE(VectorSprite_Load(&sprite_, block.data(), block.size(), 0, 0, true, &shared));
  EXPECT_FALSE(VectorSprite_Load(&sprite_, block.data(), block.size(), 0, 0, true, &shared));
  // A file over its own budget says so.
  const std::vector<uint8_t> bomb = lumarc::VectorData_Write(masks);
  const std::string said = Printed([&] { EXPECT_FALSE(sprite_.LoadVectorData(bomb.data(), bomb.size(), 0, 0)); });
  EXPECT_NE(said.find("Vector sprite refused: its masks and bitmaps need 4096 MiB, more than the 256 MiB allowed"),
            std::string::npos)
      << said;
}

// The archive's vector sprites share one budget: a sprite that declares the whole of it is refused
// after one that made a mebibyte of masks.
TEST_F(VectorSpriteTest, vector_limits_AnArchivesSpritesShareTheBudget) {
  // Builds an archive sprite whose masks are 1024 x 1024, one mebibyte each once made, so the
  // argument is also the number of mebibytes it asks for.
  auto sprite = [](int32_t masks) {
    VectorDataSpec data;
    data.frames.resize(1);
    data.maskWidth = data.maskHeight = 1024;
    data.masks.assign(static_cast<size_t>(masks), {0x7F});
    lumarc::SpriteSpec spec;
    spec.versioned = true;
    spec.kind = 1;
    spec.frames = {0};
    spec.vectorData = lumarc::VectorData_Write(data);
    return spec;
  };
  // Ties the mask count below to the limit. With 256 MiB in all, the first sprite leaves 255 and
  // the second asks for 256. If the limit were raised without changing that count, both sprites
  // would fit and the test would no longer reach the refusal.
  static_assert(kVectorMadeBytes == uint64_t{256} << 20);
  lumarc::ArchiveWriter w;
  w.SetFormat(16, 1);
  w.TexturePages({spritetest::Region(0, 0, 8, 8, 0)});
  w.Sprites({sprite(1), sprite(256)});
  lumarc::BuiltArchive built;
  std::string error;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  bool read = false;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT") {
      EXPECT_FALSE(Sprite_LoadChunk(built.bytes.data() + c.dataOffset, c.size, built.bytes.data(), built.bytes.size()));
      read = true;
    }
  }
  // Shows that the loop did find a sprite chunk; if it hadn't, the expectation inside would never
  // have run.
  EXPECT_TRUE(read);
  // One refused sprite fails the whole chunk, so even the first sprite, which fitted the budget,
  // is not left in the table.
  EXPECT_EQ(Sprite_Get(0), nullptr);
}

// Timeline bounds are untrusted floats: non-finite ones refuse the block, huge ones are held to the
// largest image side.
TEST_F(VectorSpriteTest, vector_limits_TimelineBoundsOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Bounds are in twips, 20 to a pixel, so 7e12 is 3.5e11 pixels, too many for an int32, and is
  // held to 16384. In the last case the width of 1 is the right edge alone, 20 / 20, without the
  // far left edge being added.
  const struct {
    const char* what;
    float left, right;
    bool loads;
    int32_t width, bboxLeft;
  } cases[] = {
      {"NaN right", 0, nan, false, 0, 0},
      {"infinite left", -inf, 20, false, 0, 0},
      {"7e12 right", 0, 7e12f, true, 16384, 0},
      {"-7e12 left", -7e12f, 20, true, 1, -16384},
  };
  for (const auto& c : cases) {
    VectorDataSpec spec;
    spec.frames.resize(1);
    spec.bounds[0] = c.left;
    spec.bounds[1] = c.right;
    spec.bounds[3] = 20;
    EXPECT_EQ(Load(spec) != nullptr, c.loads) << c.what;
    if (!c.loads) continue;
    EXPECT_EQ(sprite_.m_width, c.width) << c.what;
    EXPECT_EQ(sprite_.m_bbox.left, c.bboxLeft) << c.what;
  }
}

// A frame's bounds are untrusted like the timeline's: a non-finite one refuses the block, a huge
// one comes back from the frame's box as the largest image side.
TEST_F(VectorSpriteTest, vector_limits_FrameBoundsOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float left, right;
    bool loads;
    int32_t boxLeft, boxRight;
  } cases[] = {
      {"NaN left", nan, 20, false, 0, 0},
      {"infinite right", 0, std::numeric_limits<float>::infinity(), false, 0, 0},
      {"1e12 right", 0, 1e12f, true, 0, 16384},
      {"-1e12 left", -1e12f, 400, true, -16384, 20},
  };
  for (const auto& c : cases) {
    VectorDataSpec spec;
    // The timeline's own bounds are sound, and only frame 1 gets the bad values, so a refusal
    // shows that the frame bounds are checked as well, and beyond the first frame.
    spec.bounds[1] = spec.bounds[3] = 400;
    spec.frames.resize(2);
    spec.frames[1].bounds[0] = c.left;
    spec.frames[1].bounds[1] = c.right;
    EXPECT_EQ(Load(spec) != nullptr, c.loads) << c.what;
    if (!c.loads) continue;
    const SpriteBox box = sprite_.GetFrameBounds(1);
    EXPECT_EQ(box.left, c.boxLeft) << c.what;
    EXPECT_EQ(box.right, c.boxRight) << c.what;
  }
}

// A placed object's colour multiply and add are any int32 the block holds: the channel comes out
// held to a byte however large the product, for solid fills and for gradients.
TEST_F(VectorSpriteTest, vector_limits_ColourTransformsOfAnySizeGiveAByte) {
  // A multiply of 256 stands for one. The white draw colour scales by 255 / 256, so a red of 127
  // comes out as (127 x 255) >> 8 = 126. 18810624 x 127 is about 2.39e9, past INT32_MAX, so a
  // 32-bit product would wrap and could come out dark instead of 255.
  const struct {
    const char* what;
    int32_t multiply, add;
    int32_t red;
  } cases[] = {
      {"plain", 256, 0, (127 * 255) >> 8},
      {"multiply 18810624", 18810624, 0, 255},
      {"multiply -18810624", -18810624, 0, 0},
      {"add INT32_MAX", 256, INT32_MAX, 255},
      {"both at the ends", INT32_MIN, INT32_MIN, 0},
  };
  for (bool gradient : {false, true}) {
    for (const auto& c : cases) {
      VectorDataSpec spec;
      VectorItemSpec item = ShapeItem(0, 0xFF00007Fu);
      if (gradient) {
        VectorFillSpec g;
        g.kind = 2;
        // Ratios outside 0..255 are held there.
        g.stops = {{INT32_MIN, 0xFF00007Fu}, {INT32_MAX, 0xFF00007Fu}};
        item.groups[0].fills = {g};
      }
      spec.items = {item};
      spec.frames.resize(1);
      VectorPlacedSpec placed = Placed(0, 1);
      for (int32_t& m : placed.multiply) m = c.multiply;
      for (int32_t& a : placed.add) a = c.add;
      spec.frames[0].objects = {placed};
      CSprite* s = Load(spec);
      ASSERT_NE(s, nullptr) << c.what;
      VectorSprite_DrawFrame(s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
      const std::vector<CapturingDevice::Draw> d = Draws();
      ASSERT_EQ(d.size(), 1u) << c.what;
      // A gradient's vertex colour is the transform alone (the texture carries the fill colour).
      const int32_t want = gradient && c.multiply == 256 && c.add == 0 ? 255 : c.red;
      EXPECT_EQ(RedOfArgb(d[0].Colour(0)), want) << c.what << (gradient ? ", gradient" : ", solid");
    }
  }
}

TEST(vector_Gradient, ColourBetweenStopsAndAtTheEnds) {
  // The stops are filled in by hand, so this tests the colour arithmetic with no block, texture or
  // device. With no stops at all the colour is 0, fully transparent.
  VectorFillStyle g;
  g.kind = kFillGradient;
  EXPECT_EQ(VectorGradient_ColourAt(g, 10), 0u);
  g.stops = {{0, 0xFF204060u}, {255, 0x80FFFFFFu}};
  // t = 32768 / 255 = 128: each byte is (a x 128) >> 8 plus (b x 128) >> 8.
  auto half = [](uint32_t a, uint32_t b) {
    // Shifts each product on its own, since shifting the sum can give one more. For the low byte,
    // 0x60 x 128 >> 8 is 48 and 0xFF x 128 >> 8 is 127, which makes 175.
    uint32_t out = 0;
    for (int32_t s = 0; s < 32; s += 8) out |= ((((a >> s) & 0xFF) * 128 >> 8) + (((b >> s) & 0xFF) * 128 >> 8)) << s;
    return out;
  };
  EXPECT_EQ(VectorGradient_ColourAt(g, 128), half(0xFF204060u, 0x80FFFFFFu));
  EXPECT_EQ(VectorGradient_ColourAt(g, 0), 0xFF204060u);
  EXPECT_EQ(VectorGradient_ColourAt(g, 400), VectorGradient_ColourAt(g, 255));
  // Two stops at the same ratio leave a span of 0 to divide by, so t has to be taken as 0 there,
  // which gives the first of the two colours.
  g.stops = {{100, 0xFF000000u}, {100, 0xFFFFFFFFu}, {200, 0xFF0000FFu}};
  EXPECT_EQ(VectorGradient_ColourAt(g, 50), 0xFF000000u);   // below the first stop
  EXPECT_EQ(VectorGradient_ColourAt(g, 100), 0xFF000000u);  // equal ratios: t = 0
  EXPECT_EQ(VectorGradient_ColourAt(g, 250), 0xFF0000FFu);  // past the last stop
}

TEST(vector_Gradient, TexturesAreLinearStripsAndRadialSquaresCentredAt31) {
  VectorFillStyle g;
  g.stops = {{0, 0xFFFFFFFFu}, {255, 0xFF000000u}};
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(VectorGradient_Pixels(g, &px, &w, &h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 1);
  // In the linear strip a pixel's column is the gradient ratio itself, so column 128 holds the
  // colour at 128.
  EXPECT_EQ(px[128], VectorGradient_ColourAt(g, 128));
  g.gradientType = 1;
  ASSERT_TRUE(VectorGradient_Pixels(g, &px, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  // The brightest pixel is (31, 31) alone, not the square's centre.
  EXPECT_EQ(px[31 * 64 + 31], 0xFFFFFFFFu);
  for (int32_t i = 0; i < 64 * 64; ++i) {
    if (i != 31 * 64 + 31) {
      EXPECT_NE(px[static_cast<size_t>(i)], 0xFFFFFFFFu) << i;
    }
  }
  // Both pixels lie one diagonal step from (31, 31), so their colours match. With the centre at
  // 31.5 they would be at different distances, and the colours would differ.
  EXPECT_EQ(px[32 * 64 + 32], px[30 * 64 + 30]);
  g.gradientType = 2;
  EXPECT_FALSE(VectorGradient_Pixels(g, &px, &w, &h));
}

TEST_F(VectorSpriteTest, vector_FrameIndexWrapsSoMinusOneIsTheLast) {
  VectorDataSpec spec;
  for (int32_t k = 0; k < 10; ++k) {
    // Each frame shows one shape with a red of its own, 10, 30 and so on up to 190, so the red
    // that was drawn tells which frame was picked.
    spec.items.push_back(ShapeItem(k, 0xFF000000u | static_cast<uint32_t>(20 * k + 10)));
    VectorFrameSpec f;
    f.objects = {Placed(k, 1)};
    spec.frames.push_back(f);
  }
  CSprite* s = Load(spec);
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t frame, shown;
  } cases[] = {{-1, 9}, {0, 0}, {13, 3}, {-11, 9}};
  // Indices wrap both ways over the ten frames: 13 gives 3, and -11 gives 9, where C++'s % alone
  // would leave -1.
  for (const Case& c : cases) {
    VectorSprite_DrawFrame(s, c.frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
    const std::vector<CapturingDevice::Draw> d = Draws();
    ASSERT_EQ(d.size(), 1u) << c.frame;
    const int32_t red = 20 * c.shown + 10;
    EXPECT_EQ(RedOfArgb(d[0].Colour(0)), (red * 255) >> 8) << c.frame;
  }
}

TEST_F(VectorSpriteTest, vector_MaskClipsTheObjectsUpToItsClipDepthOnly) {
  VectorDataSpec spec;
  // Far enough apart to stay distinct after the white draw colour has scaled them: 40, 80, 120 and
  // 160 are drawn as 39, 79, 119 and 159. The loop below uses them to tell which object a vertex
  // belongs to.
  const uint32_t reds[4] = {40, 80, 120, 160};  // mask, depth 3, depth 4, depth 6
  for (int32_t k = 0; k < 4; ++k) spec.items.push_back(ShapeItem(k, 0xFF000000u | reds[k]));
  spec.frames.resize(1);
  // The mask sits at depth 2 and clips up to depth 5, so it covers the objects at 3 and 4 but not
  // the one at 6.
  spec.frames[0].objects = {Placed(0, 2, 5), Placed(1, 3), Placed(2, 4), Placed(3, 6)};
  CSprite* s = Load(spec);
  ASSERT_NE(s, nullptr);
  VectorSprite_DrawFrame(s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  const std::vector<CapturingDevice::Draw> d = Draws();
  const uint32_t enable = DeviceState(kRS_StencilEnable), func = DeviceState(kRS_StencilFunc),
                 pass = DeviceState(kRS_StencilPass), ref = DeviceState(kRS_StencilRef),
                 colour = DeviceState(kRS_ColourWriteEnable);
  // Each vertex run by the object it belongs to, with the states it was drawn under.
  std::vector<std::pair<int32_t, std::map<uint32_t, uint32_t>>> runs;
  for (const CapturingDevice::Draw& draw : d) {
    // A square without fringes is six vertices, so stepping by six visits each square once,
    // whether squares were sent in separate draws or batched into one.
    for (int32_t i = 0; i < draw.vertexCount; i += 6) {
      const int32_t r = RedOfArgb(draw.Colour(i));
      for (int32_t k = 0; k < 4; ++k) {
        if (r == static_cast<int32_t>((reds[k] * 255) >> 8)) runs.push_back({k, draw.state});
      }
    }
  }
  ASSERT_EQ(runs.size(), 5u);  // the mask is drawn twice: counted in, then out
  EXPECT_EQ(runs[0].first, 0);
  // While the mask is counted in, its pass operation is 7, and 8 when it is counted out. A colour
  // write of 0 both times keeps the mask's own fill out of the picture.
  EXPECT_EQ(runs[0].second[func], 8u);
  EXPECT_EQ(runs[0].second[pass], 7u);
  EXPECT_EQ(runs[0].second[colour], 0u);
  for (int32_t i : {1, 2}) {
    EXPECT_EQ(runs[static_cast<size_t>(i)].first, i);
    EXPECT_EQ(runs[static_cast<size_t>(i)].second[enable], 1u);
    EXPECT_EQ(runs[static_cast<size_t>(i)].second[func], 3u);
    // One mask is active, so the clipped objects are drawn against a reference of 1, with colour
    // writes on again.
    EXPECT_EQ(runs[static_cast<size_t>(i)].second[ref], 1u);
    EXPECT_NE(runs[static_cast<size_t>(i)].second[colour], 0u);
  }
  EXPECT_EQ(runs[3].first, 0);
  EXPECT_EQ(runs[3].second[pass], 8u);
  EXPECT_EQ(runs[3].second[colour], 0u);
  // The object at depth 6 comes after the mask has been counted out and has the stencil test off.
  // The order of the runs matters as much as their states.
  EXPECT_EQ(runs[4].first, 3);
  EXPECT_EQ(runs[4].second[enable], 0u);
  // The states are the caller's again afterwards.
  EXPECT_EQ(GPUState::GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_NE(GPUState::GetRenderState(kRS_ColourWriteEnable), 0u);
}

TEST_F(VectorSpriteTest, vector_TriangleCountsWithAndWithoutFringes) {
  VectorDataSpec spec;
  VectorItemSpec item = ShapeItem(0, 0xFF0000FFu);
  item.groups[0].lineColours = {0xFFFFFFFFu};
  item.groups[0].subshapes[0].lineStyle = 0;
  item.groups[0].subshapes[0].linePoints = {0, 0, 20, 0, 20, 20};
  item.groups[0].subshapes[0].lineTriangles = {0, 1, 2};
  spec.items = {item};
  spec.frames.resize(1);
  spec.frames[0].objects = {Placed(0, 1)};
  CSprite* s = Load(spec);
  ASSERT_NE(s, nullptr);
  struct Case {
    bool aa;
    int32_t triangles;
  } cases[] = {{false, 2 + 1}, {true, 2 + 1 + 2 * 4}};
  for (const Case& c : cases) {
    g_DrawSwitches.swfAntiAlias = c.aa;
    EXPECT_EQ(VectorSprite_DrawFrame(s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f), c.triangles) << c.aa;
    int32_t vertices = 0;
    for (const CapturingDevice::Draw& d : Draws()) vertices += d.vertexCount;
    // Compares the returned count with what the device received, at three vertices a triangle: 9
    // without fringes and 33 with them.
    EXPECT_EQ(vertices, 3 * c.triangles) << c.aa;
  }
}

TEST_F(VectorSpriteTest, vector_SubshapeOfMoreThan65536FillPointsIsSkippedWithAMessage) {
  for (int32_t count : {65536, 65537}) {
    VectorDataSpec spec;
    VectorItemSpec item = ShapeItem(0, 0xFF0000FFu);
    VectorSubshapeSpec& sub = item.groups[0].subshapes[0];
    // The edges and normals were made for four points and would not match the new count, so both
    // go and only the fill is drawn.
    sub.fillEdges.clear();
    sub.fillNormals.clear();
    sub.points.assign(static_cast<size_t>(count) * 2, 0.0f);
    // Gives point 1 an x of 400 and point 2 a y of 400, the rest staying at the origin, so both
    // triangles below have an area.
    sub.points[2] = 400;
    sub.points[5] = 400;
    // Index 65535 is the largest that 16 bits can hold and the last point of the first case. It is
    // in range for both counts, so both blocks load and the limit is met only on drawing.
    sub.triangles = {0, 1, 2, 65535, 1, 2};
    spec.items = {item};
    spec.frames.resize(1);
    spec.frames[0].objects = {Placed(0, 1)};
    CSprite* s = Load(spec);
    ASSERT_NE(s, nullptr) << count;
    // Starts at -1, which neither case expects, so a count of 0 can only have come from the draw
    // call.
    int32_t triangles = -1;
    const std::string printed = Printed([&] { triangles = VectorSprite_DrawFrame(s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });
    Draws();
    if (count == 65536) {
      EXPECT_EQ(triangles, 2);
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(triangles, 0);
      EXPECT_EQ(printed, "SWF subshape has too many verts!!\n");
    }
  }
}

TEST_F(VectorSpriteTest, vector_CollisionShapeTestsFillTrianglesOfShapesOnly) {
  VectorDataSpec spec = FullSpec();  // shape 3: a 20-pixel square; item 7: a bitmap
  CSprite* s = Load(spec);
  ASSERT_NE(s, nullptr);
  // The point is taken back through the placement to the shape's own space. With an x scale of 2,
  // 45 becomes (45 - 10) / 2 = 17.5, inside the 20-pixel square. Turned by 180 degrees about (10,
  // 10), the square covers -10 to 10, so 5 hits and 15 misses.
  struct Case {
    int32_t id;
    float x, y, angle, xs, ys, px, py;
    bool hit;
  } cases[] = {
      {3, 10, 10, 0, 1, 1, 15, 15, true},  {3, 10, 10, 0, 1, 1, 35, 15, false},
      {3, 10, 10, 0, 2, 1, 45, 15, true},  {3, 10, 10, 180, 1, 1, 5, 5, true},
      {3, 10, 10, 180, 1, 1, 15, 15, false}, {7, 10, 10, 0, 1, 1, 10, 10, false},
      {99, 10, 10, 0, 1, 1, 15, 15, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VectorSprite_CollideShape(s, c.id, c.x, c.y, c.angle, c.xs, c.ys, c.px, c.py), c.hit)
        << c.id << " at " << c.px << "," << c.py << " angle " << c.angle;
  }
}

TEST_F(VectorSpriteTest, vector_DrawShapeStacksAtMost256MasksAndEndsClean) {
  VectorDataSpec spec;
  spec.items = {ShapeItem(5, 0xFF0000FFu), ShapeItem(6, 0xFF00FF00u)};
  spec.frames.resize(1);
  CSprite* s = Load(spec);
  ASSERT_NE(s, nullptr);
  // An id of -1 opens the masked part and -2, further down, closes it. In between, a fourth
  // argument of 1000 adds the shape to the mask stack, while 0 draws it as an ordinary shape
  // inside the masks.
  VectorSprite_DrawShape(s, -1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
  std::string printed = Printed([&] {
    for (int32_t i = 0; i < kShapeMaskStackLimit; ++i) VectorSprite_DrawShape(s, 5, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(VectorSprite_ShapeMaskDepth(), kShapeMaskStackLimit);
  // Drops the draws of the 256 masks, so the empty check further down speaks only for the two that
  // are refused.
  Draws();
  printed = Printed([&] {
    EXPECT_EQ(VectorSprite_DrawShape(s, 5, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1), 0);
    VectorSprite_DrawShape(s, 5, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
  });
  EXPECT_EQ(VectorSprite_ShapeMaskDepth(), kShapeMaskStackLimit);
  // Two masks over the limit are tried but the message is expected once, so a script that goes too
  // far in a loop does not flood the console.
  EXPECT_EQ(printed, "draw_shape: more than 256 masks stacked, mask not drawn\n");
  EXPECT_TRUE(Draws().empty());
  // An ordinary shape is drawn inside the masks; the end call counts every mask out again.
  EXPECT_EQ(VectorSprite_DrawShape(s, 6, 2, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1), 2);
  // The stencil reference equals the number of masks stacked, so the shape shows only where all
  // 256 of them overlap.
  EXPECT_EQ(GPUState::GetRenderState(kRS_StencilRef), static_cast<uint32_t>(kShapeMaskStackLimit));
  VectorSprite_DrawShape(s, -2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
  // The mask depth is shared state that outlives a draw call, so it must be back at 0 here, or
  // later tests would start inside masks.
  EXPECT_EQ(VectorSprite_ShapeMaskDepth(), 0);
  EXPECT_EQ(GPUState::GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_NE(GPUState::GetRenderState(kRS_ColourWriteEnable), 0u);
  // An unknown id and draw_shape_string draw nothing.
  Draws();
  EXPECT_EQ(VectorSprite_DrawShape(s, 99, 1, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1), 0);
  VectorSprite_DrawShapeString(s, 5, "SCORE 100");
  EXPECT_TRUE(Draws().empty());
}

// The builtins over one shape: draw_shape (sprite, then eleven values) and collision_shape (sprite,
// then eight values, a bool answer). A missing sprite is reported and nothing is drawn or hit.
using draw_shape = VectorSpriteTest;
TEST_F(draw_shape, BuiltinsDrawAndTestOneShapeOfASpriteInTheTable) {
  // The builtins are called by name below, so they have to be registered before the first call.
  RegisterSpriteFunctions();
  ScriptErrorCatcher catcher;
  VectorDataSpec spec;
  spec.items = {ShapeItem(5, 0xFF0000FFu), ShapeItem(6, 0xFF00FF00u)};
  spec.frames.resize(1);
  // The builtins find a sprite by its number in the table, so this test needs one made there and
  // can't use the fixture's own sprite.
  const int32_t index = Sprite_CreateEmpty();
  CSprite* s = Sprite_Get(index);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> block = lumarc::VectorData_Write(spec);
  ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
  using vm::Num;

  // Shape 6 at (10, 10), unscaled and unturned, coloured white with nothing added.
  vm::Call("draw_shape", {Num(index), Num(6), Num(1), Num(0), Num(10), Num(10), Num(1), Num(1), Num(0),
                          Num(0xFFFFFF), Num(0), Num(1)});
  const std::vector<CapturingDevice::Draw> drawn = Draws();
  ASSERT_FALSE(drawn.empty());
  // Shape 5 is red and shape 6 green, so a red of 0 also shows that the id picked the right shape.
  EXPECT_EQ(RedOfArgb(drawn.front().Colour(0)), 0);  // the green fill
  EXPECT_EQ(vm::TakeReportedError(), "");

  const struct {
    double sprite, shape, px, py;
    bool hit;
    const char* error;
  } cases[] = {
      {double(index), 5, 15, 15, true, ""},
      {double(index), 5, 35, 15, false, ""},
      {double(index), 99, 15, 15, false, ""},
      {double(index + 40), 5, 15, 15, false, "Trying to draw non-existing sprite."},
  };
  for (const auto& c : cases) {
    // The shape lies at (10, 10) and is 20 pixels wide, so it reaches to 30: a point at 15 hits
    // and one at 35 misses.
    vm::Result r = vm::Call("collision_shape", {Num(c.sprite), Num(c.shape), Num(10), Num(10), Num(0), Num(1), Num(1),
                                                Num(c.px), Num(c.py)});
    // The answer is a bool even for an unknown shape or a missing sprite, so a script gets false
    // along with any reported error and never an undefined value.
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_BOOL)) << c.shape;
    EXPECT_EQ(r.Real(), c.hit ? 1 : 0) << c.shape << " at " << c.px;
    // Each round takes the error it caused, so one left by the missing sprite can't be counted
    // against a later call.
    const std::string error = vm::TakeReportedError();
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.shape;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.shape;
    }
  }
  vm::Call("draw_shape", {Num(index + 40), Num(6), Num(1), Num(0), Num(10), Num(10), Num(1), Num(1), Num(0),
                          Num(0xFFFFFF), Num(0), Num(1)});
  EXPECT_NE(vm::TakeReportedError().find("Trying to draw non-existing sprite."), std::string::npos);
  EXPECT_TRUE(Draws().empty());
}

}  // namespace
