// Instances' precise collision tests reaching a table sprite's mask through the instance hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/sprite.h"
#include "draw/sprite_instance_masks.h"
#include "draw/sprite_table.h"
#include "world/instance.h"

namespace {

// A table sprite of one precise frame whose mask is the 4 x 4 diagonal, origin at the top left,
// and instances wearing it.
class DiagonalSprite {
 public:
  // Fills a table sprite by hand, without loading any file, and routes the instance hooks to the
  // sprite table. The hooks in force before are copied in the initializer, ahead of the first
  // change.
  DiagonalSprite() : savedHooks_(g_InstanceHooks) {
    const std::vector<std::string> rows = {"#...", ".#..", "..#.", "...#"};
    packed_.assign(rows.size(), 0);
    for (size_t v = 0; v < rows.size(); ++v) {
      for (size_t u = 0; u < rows[v].size(); ++u) {
        // One byte holds a row, leftmost pixel in the highest bit: the rows become 0x80, 0x40,
        // 0x20 and 0x10.
        if (rows[v][u] == '#') packed_[v] |= static_cast<uint8_t>(0x80 >> u);
      }
    }
    Sprite_InitTable();
    index_ = Sprite_CreateEmpty();
    CSprite* s = Sprite_Get(index_);
    s->m_width = s->m_height = 4;
    s->m_frameCount = 1;
    s->m_packedMaskCount = 1;
    // The sprite points into packed_, which therefore must not be resized or destroyed while the
    // sprite is in use.
    s->m_packedMasks = packed_.data();
    s->m_precise = true;
    s->m_bbox = SpriteBox{0, 0, 3, 3};
    g_InstanceHooks.spriteExists = &Sprite_Exists;
    g_InstanceHooks.spriteFrameCount = &Sprite_FrameCount;
    g_InstanceHooks.spriteGeometry = [](int32_t sprite, SpriteGeometry* g) {
      const CSprite* t = Sprite_Get(sprite);
      if (t == nullptr) return false;
      *g = SpriteGeometry{t->m_bbox.left, t->m_bbox.top, t->m_bbox.right, t->m_bbox.bottom, t->m_xOrigin,
                          t->m_yOrigin, t->m_width, t->m_height, t->m_precise};
      return true;
    };
    Sprite_InstallInstanceMasks();
  }
  // Instances go first, while table and hooks are still in place. packed_ outlives
  // Sprite_ClearAll, as members are destroyed after this body.
  ~DiagonalSprite() {
    for (CInstance* i : made_) delete i;
    Sprite_ClearAll();
    g_InstanceHooks = savedHooks_;
  }
  // A copy would delete the same instances twice.
  DiagonalSprite(const DiagonalSprite&) = delete;
  DiagonalSprite& operator=(const DiagonalSprite&) = delete;

  // The fixture keeps ownership of the returned instance. Ids count up from 100001, so they
  // differ.
  CInstance* Wear(float x, float y) {
    auto* i = new CInstance(x, y, 100001 + static_cast<int32_t>(made_.size()), -1, false);
    i->m_maskIndex = -1;
    i->SetSpriteIndex(index_);
    made_.push_back(i);
    return i;
  }

 private:
  InstanceHooks savedHooks_;
  std::vector<uint8_t> packed_;
  int32_t index_ = -1;
  std::vector<CInstance*> made_;
};

}  // namespace

TEST(collision_SpriteMasks, PreciseInstanceTestsReadTheMaskOfTheTableSprite) {
  DiagonalSprite sprite;
  CInstance* a = sprite.Wear(10, 10);  // solid at (10, 10), (11, 11), (12, 12), (13, 13)
  EXPECT_TRUE(a->CollisionPoint(11.2f, 11, true));
  // Cell (2, 1) of the mask is empty, though inside the box.
  EXPECT_FALSE(a->CollisionPoint(12, 11, true));
  EXPECT_TRUE(a->CollisionPoint(12, 11, false));
  EXPECT_FALSE(a->CollisionRectangle(12, 10, 13, 11, true));
  // Covers columns 1 to 2 and rows 0 to 1, which include the solid cell (1, 1).
  EXPECT_TRUE(a->CollisionRectangle(11, 10, 12, 11, true));
  EXPECT_FALSE(a->CollisionLine(10, 13, 13, 10, true));  // the other diagonal
  EXPECT_TRUE(a->CollisionLine(10, 13, 13, 10, false));
  EXPECT_TRUE(a->CollisionEllipse(9, 9, 15, 15, true));

  // Boxes overlapping, masks side by side one pixel apart: only the box test meets.
  CInstance* b = sprite.Wear(11, 10);
  // b is solid at (11, 10), (12, 11) and so on, sharing no pixel with a.
  EXPECT_FALSE(Collision_Instance(a, b, true));
  EXPECT_TRUE(Collision_Instance(a, b, false));
  CInstance* c = sprite.Wear(10, 10);
  EXPECT_TRUE(Collision_Instance(a, c, true));
}
