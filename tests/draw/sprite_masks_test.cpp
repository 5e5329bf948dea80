// Bounding boxes, mask unpacking and shape masks, and the five per-pixel collision tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "runtime/memory_manager.h"

namespace {

// Checks the per-pixel side of CSprite by setting its fields directly, then comparing hit-or-miss
// answers, mask cells and boxes with values worked out by hand. MaskSprite turns rows of text into
// packed bits for the collision tests, while BitmapSprite turns them into bitmaps for the tests
// that derive masks and bounds from pixels. Collision calls also take a bounding box. Where the
// mask alone should decide, that box is made much larger than the sprite; the shape tests pass the
// sprite's real box, because they scan its overlap with the shape.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A sprite whose one mask is given as rows of '#' (solid) and '.', with its origin; it is precise.
struct MaskSprite {
  CSprite sprite;
  // The sprite points into this vector through m_packedMasks, so its storage must stay put for as
  // long as the sprite is tested.
  std::vector<uint8_t> packed;

  // rows must not be empty, and each row must be at least as long as the first, which sets the
  // width. Passing 0 for frames gives a sprite that has a mask but no frame to test.
  MaskSprite(const std::vector<std::string>& rows, int32_t ox, int32_t oy, int32_t frames = 1) {
    const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    // Rows start on a byte boundary, so the width is rounded up: 5 columns take 1 byte and 10
    // columns take 2.
    const int32_t rowBytes = (w + 7) / 8;
    packed.assign(static_cast<size_t>(rowBytes * h), 0);
    for (int32_t v = 0; v < h; ++v) {
      for (int32_t u = 0; u < w; ++u) {
        // Column 0 is the top bit of its byte: u = 0 sets 0x80, u = 4 sets 0x08 and u = 8 starts
        // the next byte with 0x80 again.
        if (rows[v][u] == '#') packed[v * rowBytes + u / 8] |= static_cast<uint8_t>(0x80 >> (u % 8));
      }
    }
    sprite.m_width = w;
    sprite.m_height = h;
    sprite.m_xOrigin = ox;
    sprite.m_yOrigin = oy;
    sprite.m_frameCount = frames;
    sprite.m_packedMaskCount = 1;
    sprite.m_packedMasks = packed.data();
    sprite.m_precise = true;
    // Box edges are inclusive, hence the - 1: a sprite 4 wide runs from 0 to 3.
    sprite.m_bbox = SpriteBox{0, 0, w - 1, h - 1};
  }
  // The box the instance at (x, y) would have at unit scale.
  SpriteBox Box(int32_t x, int32_t y) const {
    // A 5 x 5 sprite with origin (0, 0) placed at (10, 10) gets 10..14 both ways. Scale and angle
    // are ignored, so for a turned or scaled sprite this is still the untransformed box.
    return SpriteBox{x - sprite.m_xOrigin, y - sprite.m_yOrigin, x - sprite.m_xOrigin + sprite.m_width - 1,
                     y - sprite.m_yOrigin + sprite.m_height - 1};
  }
};

// Contains the points the tests probe, so a miss comes from the mask or the frame edge and not
// from the box.
const SpriteBox kWide{-1000, -1000, 1000, 1000};

TEST(sprite_Masks, PackedRowsAreMostSignificantBitFirstAndShareOneMaskOverFrames) {
  // Width 10: two bytes a row; bits 5..0 of the second byte lie past the row and are ignored.
  const uint8_t packed[] = {0x80, 0x7F, 0x01, 0x40};
  CSprite s;
  s.m_width = 10;
  s.m_height = 2;
  s.m_frameCount = 3;
  s.m_packedMaskCount = 1;
  s.m_packedMasks = packed;
  s.m_precise = true;
  s.UnpackMasks();
  ASSERT_TRUE(s.HasMasks());
  EXPECT_FALSE(s.m_oneMaskPerFrame);
  // In row 0, 0x80 is column 0 and the 0x40 bit of 0x7F is column 9; the six bits below it are
  // padding. In row 1, 0x01 is column 7 and 0x40 is column 9.
  const std::string expected = "#........#" ".......#.#";
  std::string got;
  // Unpacked cells hold one entry per pixel without row padding, so 10 x 2 pixels are read as 20
  // cells in a row.
  for (int32_t i = 0; i < 20; ++i) got += s.m_masks[0].cells[i] ? '#' : '.';
  EXPECT_EQ(got, expected);
  // Every frame, -1 included, tests the one mask.
  for (int32_t frame : {0, 2, -1, 7}) {
    EXPECT_TRUE(s.CollisionPoint(frame, kWide, 0, 0, 1, 1, 0, 0, 0)) << frame;
    EXPECT_FALSE(s.CollisionPoint(frame, kWide, 0, 0, 1, 1, 0, 1, 0)) << frame;
    EXPECT_TRUE(s.CollisionPoint(frame, kWide, 0, 0, 1, 1, 0, 9, 1)) << frame;
  }
}

// Masks the memory manager cannot give (2^31 - 1 masks of a sprite of no pixels, 32 GiB of
// records) are reported and left out: the tests answer by the box, nothing is written through.
TEST(sprite_Masks, MasksThatCannotBeAllocatedAreLeftOutAndTestByTheBox) {
  const uint8_t packed[] = {0};
  // Two sprites are needed because the sprite-to-sprite test unpacks masks on both sides.
  CSprite empty, other;
  for (CSprite* s : {&empty, &other}) {
    s->m_width = 0;
    s->m_height = 0;
    s->m_frameCount = 1;
    s->m_packedMaskCount = 0x7FFFFFFF;
    s->m_packedMasks = packed;
    s->m_precise = true;
  }
  testing::internal::CaptureStdout();
  EXPECT_TRUE(empty.CollisionPoint(0, kWide, 0, 0, 1, 1, 0, 0, 0));
  EXPECT_TRUE(empty.CollisionRectangle(0, kWide, 0, 0, 1, 1, 0, SpriteBox{0, 0, 4, 4}));
  // Unlike the point and rectangle tests above, the sprite-to-sprite test answers false here
  // although both boxes overlap.
  EXPECT_FALSE(empty.PreciseCollision(0, kWide, 0, 0, 1, 1, 0, &other, 0, kWide, 0, 0, 1, 1, 0));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(empty.HasMasks());
  EXPECT_EQ(empty.m_masks, nullptr);
  // Asked once: the claim is dropped with the failure.
  EXPECT_EQ(empty.m_packedMaskCount, 0);
  // The other sprite is passed only to PreciseCollision, so its cleared count shows that this call
  // tried to unpack its masks as well.
  EXPECT_EQ(other.m_packedMaskCount, 0);
}

TEST(sprite_Masks, PointTestsMapThroughScaleAndAngleAndStopAtTheFrameEdge) {
  // The mask is solid throughout, so a miss can only mean that the point was mapped outside the 4
  // x 4 frame.
  MaskSprite m({"####", "####", "####", "####"}, 2, 2);
  CSprite& s = m.sprite;
  struct Case {
    const char* what;
    int32_t px, py;
    float xs, ys, angle;
    bool hit;
  };
  // The point's distance from the sprite is turned back, divided by the scale and added to the
  // origin. At scale 2, x = 3 gives 3 / 2 + 2 = 3.5, column 3, while x = 4 gives column 4, one too
  // many. Scale -2 maps x = -3 to 3.5 as well. At 90 degrees, y = 3 becomes column -3 + 2 = -1 and
  // y = 1 becomes column 1.
  const Case cases[] = {
      {"u = W at the right edge", 2, 0, 1, 1, 0, false},
      {"u = W - 1", 1, 0, 1, 1, 0, true},
      {"left of the frame", -3, 0, 1, 1, 0, false},
      {"scale 2 reaches twice as far", 3, 0, 2, 2, 0, true},
      {"scale 2 edge", 4, 0, 2, 2, 0, false},
      {"mirrored", -3, 0, -2, 1, 0, true},
      {"rotated 90: y maps to x", 0, 3, 1, 1, 90, false},
      {"rotated 90 inside", 0, 1, 1, 1, 90, true},
      {"scale 0 is never inside", 0, 0, 0, 1, 0, false},
      {"scale 0 rotated", 1, 1, 0, 0, 45, false},
      {"NaN scale", 0, 0, kNaN, 1, 0, false},
      {"NaN angle", 0, 0, 1, 1, kNaN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.CollisionPoint(0, kWide, 0, 0, c.xs, c.ys, c.angle, c.px, c.py), c.hit) << c.what;
  }
}

TEST(sprite_Masks, AScaleOfTwoSamplesTheOriginCellThroughFloor) {
  MaskSprite m({"...", ".#.", "..."}, 1, 1);
  // Distance 1 from the origin at scale 2 lands on cell (ox + 0, oy + 0) through floor(0.5).
  for (int32_t d : {0, 1}) {
    EXPECT_TRUE(m.sprite.CollisionPoint(0, kWide, 10, 10, 2, 2, 0, 10 + d, 10 + d)) << d;
  }
  EXPECT_FALSE(m.sprite.CollisionPoint(0, kWide, 10, 10, 2, 2, 0, 12, 10));
  // The distance -1 becomes -0.5, and with the origin 0.5, which is the empty column 0. Truncating
  // -0.5 to 0 before adding the origin would wrongly hit the solid centre.
  EXPECT_FALSE(m.sprite.CollisionPoint(0, kWide, 10, 10, 2, 2, 0, 9, 10));
}

TEST(sprite_Masks, SpritesWithoutMasksOrFramesAnswerAtOnce) {
  CSprite none;
  none.m_frameCount = 1;
  EXPECT_TRUE(none.CollisionPoint(0, kWide, 0, 0, 1, 1, 0, 500, 500));  // the box test alone decides
  // This sprite does have a solid pixel at (0, 0), so the miss comes from its frame count of 0.
  MaskSprite empty({"#"}, 0, 0, 0);
  EXPECT_FALSE(empty.sprite.CollisionPoint(0, kWide, 0, 0, 1, 1, 0, 0, 0));
  EXPECT_FALSE(empty.sprite.PreciseCollision(0, kWide, 0, 0, 1, 1, 0, &none, 0, kWide, 0, 0, 1, 1, 0));
  // A null second sprite is answered with false.
  EXPECT_FALSE(none.PreciseCollision(0, kWide, 0, 0, 1, 1, 0, nullptr, 0, kWide, 0, 0, 1, 1, 0));
}

TEST(sprite_Masks, RectangleEllipseAndLineTestsScanTheBoxIntersection) {
  // A ring: solid border, empty centre.
  MaskSprite m({"#####", "#...#", "#...#", "#...#", "#####"}, 0, 0);
  CSprite& s = m.sprite;
  // At (10, 10) the border lies on 10 and 14 and the hole spans 11..13, which is what the
  // coordinates below are chosen around.
  const SpriteBox box = m.Box(10, 10);
  struct Case {
    const char* what;
    char shape;  // r rectangle, e ellipse, l line
    int32_t a, b, c, d;
    float scale, angle;
    bool hit;
  };
  // At half scale the pixel (12, 12) is 2 / 0.5 = 4 cells from the origin and so lands on the
  // border corner, although the same rectangle misses at full scale. Turned by 180 degrees,
  // distances 1..3 become -1..-3, off the frame. The steep line crosses y = 10 at x 12, a border
  // cell, while the shallow ones stay within the hole.
  const Case cases[] = {
      {"rectangle in the hole", 'r', 11, 11, 13, 13, 1, 0, false},
      {"rectangle over the border", 'r', 13, 13, 20, 20, 1, 0, true},
      {"rectangle outside the box", 'r', 20, 20, 30, 30, 1, 0, false},
      {"rectangle turned 180 about the origin lies outside the frame", 'r', 11, 11, 13, 13, 1, 180, false},
      {"rectangle over a sprite scaled by a half reaches the border", 'r', 11, 11, 13, 13, 0.5f, 0, true},
      {"ellipse within the hole", 'e', 11, 11, 13, 13, 1, 0, false},
      {"ellipse whose ends touch the border", 'e', 10, 10, 14, 14, 1, 0, true},
      {"zero-width ellipse on the centre column", 'e', 12, 8, 12, 16, 1, 0, true},
      {"zero-width ellipse in the hole", 'e', 12, 11, 12, 13, 1, 0, false},
      {"horizontal line through the hole", 'l', 11, 12, 13, 12, 1, 0, false},
      {"horizontal line across", 'l', 5, 12, 20, 12, 1, 0, true},
      {"shallow line through the hole", 'l', 11, 11, 13, 12, 1, 0, false},
      {"shallow line reversed", 'l', 13, 12, 11, 11, 1, 0, false},
      {"steep line across", 'l', 12, 5, 13, 20, 1, 0, true},
      {"steep line in the hole", 'l', 12, 11, 13, 13, 1, 0, false},
  };
  for (const Case& c : cases) {
    // The four numbers are box edges for the rectangle and ellipse but two end points for a line.
    // A reversed line makes this box run backwards, which does no harm since lines don't use it.
    const SpriteBox r{c.a, c.b, c.c, c.d};
    bool got = false;
    if (c.shape == 'r') got = s.CollisionRectangle(0, box, 10, 10, c.scale, c.scale, c.angle, r);
    if (c.shape == 'e') got = s.CollisionEllipse(0, box, 10, 10, c.scale, c.scale, c.angle, r);
    if (c.shape == 'l') got = s.CollisionLine(0, box, 10, 10, c.scale, c.scale, c.angle, c.a, c.b, c.c, c.d);
    EXPECT_EQ(got, c.hit) << c.what;
  }
}

TEST(sprite_Masks, PreciseCollisionCases) {
  MaskSprite dot({"#"}, 0, 0);
  MaskSprite bar({"####"}, 0, 0);
  // With its origin at the centre, the ring placed at (5, 5) has its hole on that pixel and its
  // border on 4 and 6.
  MaskSprite ring({"###", "#.#", "###"}, 1, 1);
  struct Case {
    const char* what;
    MaskSprite* a;
    int32_t xa, ya;
    float sxa, sya, anglea;
    MaskSprite* b;
    int32_t xb, yb;
    float sxb, syb, angleb;
    bool hit;
  };
  // The bar at scale 2 covers x 0..7: 7 / 2 gives column 3, but 8 / 2 gives column 4, past its
  // end. Turned by 90 degrees it runs upwards, so column 3 is found at y = -3, while the dot at x
  // = 3 falls outside its single row.
  const Case cases[] = {
      {"the same pixel", &dot, 5, 5, 1, 1, 0, &dot, 5, 5, 1, 1, 0, true},
      {"neighbours", &dot, 5, 5, 1, 1, 0, &dot, 6, 5, 1, 1, 0, false},
      {"a dot in the ring's hole", &dot, 5, 5, 1, 1, 0, &ring, 5, 5, 1, 1, 0, false},
      {"a dot on the ring", &dot, 4, 4, 1, 1, 0, &ring, 5, 5, 1, 1, 0, true},
      {"a bar through the ring", &bar, 3, 5, 1, 1, 0, &ring, 5, 5, 1, 1, 0, true},
      {"a bar scaled to reach", &bar, 0, 0, 2, 1, 0, &dot, 7, 0, 1, 1, 0, true},
      {"a bar scaled short of it", &bar, 0, 0, 2, 1, 0, &dot, 8, 0, 1, 1, 0, false},
      // Scale -2 maps x - 1 to -0.5: truncated to column 0 without rotation, outside with any.
      {"mirrored -0.5 truncates into column 0", &dot, 5, 0, -2, 1, 0, &dot, 6, 0, 1, 1, 0, true},
      {"the same position rotated is outside", &dot, 5, 0, -2, 1, 360, &dot, 6, 0, 1, 1, 0, false},
      {"a bar rotated 90 stands up", &bar, 0, 0, 1, 1, 90, &dot, 0, -3, 1, 1, 0, true},
      {"a bar rotated 90 no longer lies along x", &bar, 0, 0, 1, 1, 90, &dot, 3, 0, 1, 1, 0, false},
      {"scale 0 is never inside", &dot, 5, 5, 0, 1, 0, &dot, 5, 5, 1, 1, 0, false},
      {"NaN scale is never inside", &dot, 5, 5, kNaN, kNaN, 0, &dot, 5, 5, 1, 1, 0, false},
      {"NaN angle is never inside", &dot, 5, 5, 1, 1, kNaN, &dot, 5, 5, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    // Generous boxes: the test itself must decide.
    const SpriteBox a{c.xa - 8, c.ya - 8, c.xa + 8, c.ya + 8}, b{c.xb - 8, c.yb - 8, c.xb + 8, c.yb + 8};
    EXPECT_EQ(c.a->sprite.PreciseCollision(0, a, c.xa, c.ya, c.sxa, c.sya, c.anglea, &c.b->sprite, 0, b, c.xb, c.yb,
                                           c.sxb, c.syb, c.angleb),
              c.hit)
        << c.what;
  }
}

// Frames as bitmaps: '#' opaque, '.' clear, 'h' alpha 1.
CBitmap32* FrameOf(const std::vector<std::string>& rows) {
  const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  // The caller takes over the bitmap. It starts fully clear, and the loop then writes each pixel.
  CBitmap32* b = CBitmap32::CreateFilled(w, h, 0);
  uint32_t* p = b->GetData().pixels;
  for (int32_t v = 0; v < h; ++v) {
    for (int32_t u = 0; u < w; ++u) {
      // An 'h' pixel has alpha 1 under full colour bits, so a comparison that let colour bits
      // count would give a different answer from one on alpha alone.
      p[v * w + u] = rows[v][u] == '#' ? 0xFF000000u : rows[v][u] == 'h' ? 0x01FFFFFFu : 0u;
    }
  }
  return b;
}

struct BitmapSprite {
  CSprite sprite;
  explicit BitmapSprite(const std::vector<std::vector<std::string>>& frames) {
    const int32_t n = static_cast<int32_t>(frames.size());
    // The pointer array comes from the memory manager and is handed to the sprite together with
    // the bitmaps; this struct frees nothing itself.
    sprite.m_bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * n, true));
    for (int32_t i = 0; i < n; ++i) sprite.m_bitmaps[i] = FrameOf(frames[static_cast<size_t>(i)]);
    sprite.m_bitmapCount = sprite.m_frameCount = n;
    // The size is taken from frame 0, so the other frames must have the same size.
    sprite.m_width = static_cast<int32_t>(frames[0][0].size());
    sprite.m_height = static_cast<int32_t>(frames[0].size());
  }
  // Masks must have been built first, and k must be a valid mask index; neither is checked here.
  std::string Mask(int32_t k) const {
    std::string out;
    const SpriteMask& m = sprite.m_masks[k];
    for (int32_t i = 0; i < m.size; ++i) out += m.cells[i] ? '#' : '.';
    return out;
  }
};

TEST(sprite_Masks, GeneratedMasksFollowTheirShapeAndShareFrameZero) {
  BitmapSprite b({{"#...", "....", "...."}, {"....", "....", "...h"}});
  CSprite& s = b.sprite;
  // With false as the first argument, solid cells of frame 0 are added to the later frames. With
  // true, as below, each frame keeps just its own.
  s.GenerateMasks(false, 0, SpriteBox{}, 0, 0);
  EXPECT_EQ(b.Mask(0), "#..........." );
  EXPECT_EQ(b.Mask(1), "#..........#");  // frame 1 with frame 0's shape
  // Right 3 and bottom 2 in one number: the box is the whole 4 x 3 frame.
  EXPECT_EQ(s.m_bbox.right * 10 + s.m_bbox.bottom, 32);
  // Tolerances up to 0xFFFFFF compare against the alpha in the top byte: alpha 1 stays solid.
  s.GenerateMasks(true, 0, SpriteBox{}, 0, 0xFFFFFF);
  EXPECT_EQ(b.Mask(0), "#...........");
  EXPECT_EQ(b.Mask(1), "...........#");
  // A pixel must exceed the tolerance's alpha to be solid. 0x01000000 stands for alpha 1, so the
  // 'h' pixel now drops out.
  s.GenerateMasks(true, 0, SpriteBox{}, 0, 0x01000000);
  EXPECT_EQ(b.Mask(1), "............");

  struct Case {
    int32_t kind;
    SpriteBox box;
    const char* mask;
  };
  // The frame has no opaque pixel, so whatever is solid afterwards comes from the shape and the
  // box.
  BitmapSprite wide({{"......", "......", "......", "......", "......"}});
  const Case shapes[] = {
      {1, {1, 1, 3, 2}, "......" ".###.." ".###.." "......" "......"},
      {2, {0, 0, 4, 4}, ".###.." "#####." "#####." "#####." ".###.."},
      {3, {0, 0, 4, 4}, "..#..." ".###.." "#####." ".###.." "..#..."},
      {2, {1, 0, 5, 4}, "..###." ".#####" ".#####" ".#####" "..###."},
      {1, {4, 3, 40, 40}, "......" "......" "......" "....##" "....##"},  // clamped to the frame
  };
  for (const Case& c : shapes) {
    wide.sprite.GenerateMasks(true, 2, c.box, c.kind, 0);
    EXPECT_EQ(wide.Mask(0), c.mask) << "kind " << c.kind << " right " << c.box.right;
  }
}

TEST(sprite_Masks, BoundingBoxModesAndManualBoxes) {
  BitmapSprite b({{"....", ".#..", "...."}, {"....", "....", "..#."}});
  CSprite& s = b.sprite;
  s.ComputeBounds();
  // Left, top, right and bottom as digits: 1, 1, 2, 2. The box joins pixel (1, 1) of frame 0 and
  // pixel (2, 2) of frame 1.
  EXPECT_EQ(s.m_bbox.left * 1000 + s.m_bbox.top * 100 + s.m_bbox.right * 10 + s.m_bbox.bottom, 1122);
  s.SetBBox(SpriteBox{0, 0, 9, 9});  // ignored outside mode 2
  EXPECT_EQ(s.m_bbox.right, 2);
  // An unknown mode leaves mode 0 in force.
  s.SetBBoxMode(7);
  EXPECT_EQ(s.m_bboxMode, 0);
  s.SetBBoxMode(1);
  // Mode 1 takes the full frame, so right is 3 and bottom is 2, whatever the pixels hold.
  EXPECT_EQ(s.m_bbox.right * 10 + s.m_bbox.bottom, 32);
  s.SetBBoxMode(2);
  s.SetBBox(SpriteBox{-5, 0, 90, 1});  // taken as given
  EXPECT_EQ(s.m_bbox.left, -5);
  EXPECT_EQ(s.m_bbox.right, 90);
  s.m_bboxMode = 0;
  // For an opaque sprite the pixels don't matter: even mode 0 gives the full frame.
  s.m_transparent = false;
  s.ComputeBounds();
  EXPECT_EQ(s.m_bbox.right * 10 + s.m_bbox.bottom, 32);

  // Masks built from pixels when precise and transparent: alpha above 0 is solid.
  s.m_transparent = true;
  s.m_precise = true;
  s.BuildMasks();
  ASSERT_EQ(s.m_maskCount, 2);
  EXPECT_EQ(b.Mask(0), ".....#......");
  EXPECT_FALSE(s.CollisionPoint(1, kWide, 0, 0, 1, 1, 0, 1, 1));
  EXPECT_TRUE(s.CollisionPoint(1, kWide, 0, 0, 1, 1, 0, 2, 2));
}

TEST(sprite_Masks, RunLengthMasksFillCellsInRowOrder) {
  CSprite s;
  s.m_width = 4;
  s.m_height = 2;
  s.m_frameCount = 1;
  s.m_precise = true;
  // The top bit says solid and the low seven bits hold the length less one: 0x82 is 2 + 1 = 3
  // solid cells. 0x7F asks for 128 empty cells, but just 8 - 5 = 3 remain, so the run is cut
  // there.
  const uint8_t runs[] = {0x01, 0x82, 0x7F};  // 2 empty, 3 solid, then more than is left
  const uint8_t* lists[] = {runs};
  const int32_t counts[] = {3};
  s.LoadRunLengthMasks(lists, counts, 1);
  ASSERT_TRUE(s.HasMasks());
  std::string got;
  for (int32_t i = 0; i < 8; ++i) got += s.m_masks[0].cells[i] ? '#' : '.';
  EXPECT_EQ(got, "..###...");
}

}  // namespace
