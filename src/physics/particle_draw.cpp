// The particles drawn with a sprite frame: two triangles each through the vertex batcher.
#include <algorithm>
#include <cmath>

#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "physics/particle_system.h"
#include "physics/particle_operations.h"
#include "physics/physics_world.h"

namespace {

constexpr int32_t kVertsPerParticle = 6;

// Alpha takes the top byte and blue the lowest: alpha 255 with 255, 128, 0 packs to 0xFFFF8000.
uint32_t Argb(uint32_t alpha, uint32_t r, uint32_t g, uint32_t b) { return alpha << 24 | r << 16 | g << 8 | b; }

// A particle without flags passes any type mask, and category 0 in the settings accepts all
// categories. The counting and the filling loop both rely on this test giving the same answer.
bool Selected(const ParticleSystem& ps, int32_t i, const ParticleDrawSettings& s) {
  const uint32_t flags = ps.Flags(i);
  return (flags == 0 || (flags & s.typeMask) != 0) && (s.category == 0 || ps.Category(i) == s.category);
}


// With ext set, the settings' scale, angle and colour apply; otherwise each particle its own colour.
void DrawWith(PhysicsWorld* world, const ParticleDrawSettings& s, bool ext) {
  CSprite* sprite = Sprite_Get(s.sprite);
  if (sprite == nullptr || sprite->m_frameCount <= 0) return;
  // The remainder keeps the sign of the frame, so with 4 frames -1 stays -1 and the next line
  // makes it 3.
  int32_t frame = s.frame % sprite->m_frameCount;
  if (frame < 0) frame += sprite->m_frameCount;
  const TextureRegion* found = sprite->FrameRegion(frame);
  if (found == nullptr || !Texture_Exists(found->page)) return;
  const TextureEntry* page = Texture_Entry(found->page);
  if (page == nullptr || page->texture == nullptr) return;

  const ParticleSystem& ps = world->Particles();
  int32_t selected = 0;
  // Counted beforehand because vertices are requested for an exact number of particles.
  for (int32_t i = 0; i < ps.Count(); ++i) selected += Selected(ps, i, s) ? 1 : 0;
  if (selected == 0) return;

  TextureRegion region = *found;
  if (region.targetWidth == 0) region.targetWidth = 1;
  if (region.targetHeight == 0) region.targetHeight = 1;
  const float uL = region.sourceX * page->texelWidth;
  const float uR = (region.sourceX + region.sourceWidth) * page->texelWidth;
  const float vT = region.sourceY * page->texelHeight;
  const float vB = (region.sourceY + region.sourceHeight) * page->texelHeight;
  const float xs = ext ? s.xscale : 1.0f, ys = ext ? s.yscale : 1.0f;
  // Corner offsets from the sprite origin, scaled: target x 2, origin 10, width 16 and scale 2
  // give -16 and 16.
  const float lx0 = (region.targetX - sprite->m_xOrigin) * xs, lx1 = lx0 + region.targetWidth * xs;
  const float ly0 = (region.targetY - sprite->m_yOrigin) * ys, ly1 = ly0 + region.targetHeight * ys;
  const bool rotate = ext && std::fabs(s.angle) >= 0.001f;
  const float c = std::cos(s.angle), sn = std::sin(s.angle);
  uint32_t extColour = 0;
  if (ext) {
    const auto colour = static_cast<uint32_t>(s.colour);
    // The fraction is cut off and the result kept within a byte: 0.5 gives 127.5, then 127.
    const float a = std::clamp(std::trunc(s.alpha * 255.0f), 0.0f, 255.0f);
    // The settings' colour holds red in its lowest byte, so 255 becomes pure red here.
    extColour = Argb(static_cast<uint32_t>(a), colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  }
  DeviceTexture* texture = page->texture;
  // Must come before the handle is read below, since the texture may not have been created yet.
  if (texture->texture == 0) Graphics_Texture_EnsureCreated(texture);
  const uint32_t handle = texture->texture;
  const float inverse = world->InverseScale();
  const float depth = g_TextureDrawState.depth;

  // Whole particles per request, so no particle's six vertices are split between two batches.
  const int32_t perRequest = Graphics_Batch_MaxVerts() / kVertsPerParticle;
  int32_t i = 0;
  while (selected > 0) {
    const int32_t n = std::min(selected, perRequest);
    auto* v = static_cast<TexturedVertex*>(
        Graphics_Batch_AllocVerts(kPrimitiveTriangleList, handle, kVertexFormatTextured, n * kVertsPerParticle));
    if (v == nullptr) return;
    // The index i runs on from batch to batch and skipped particles do not raise made. The loop
    // needs no check against Count because the remaining number came from the same test over the
    // same particles.
    for (int32_t made = 0; made < n; ++i) {
      if (!Selected(ps, i, s)) continue;
      const b2Vec2 p = ps.Position(i);
      const float px = p.x * inverse, py = p.y * inverse;
      float x[4], y[4];
      const float lx[4] = {lx0, lx1, lx1, lx0}, ly[4] = {ly0, ly0, ly1, ly1};
      for (int32_t k = 0; k < 4; ++k) {
        if (rotate) {
          // With an angle of pi/2, a corner offset of (10, 0) lands at (px, py - 10).
          x[k] = px + lx[k] * c + ly[k] * sn;
          y[k] = py - lx[k] * sn + ly[k] * c;
        } else {
          x[k] = px + lx[k];
          y[k] = py + ly[k];
        }
      }
      uint32_t colour = extColour;
      if (!ext) {
        const ParticleColour pc = ps.Colour(i);
        colour = Argb(pc.a, pc.r, pc.g, pc.b);
      }
      const float u[4] = {uL, uR, uR, uL}, w[4] = {vT, vT, vB, vB};
      // Corners run top left, top right, bottom right, bottom left; the two triangles share the
      // diagonal from 0 to 2.
      constexpr int32_t kOrder[kVertsPerParticle] = {0, 1, 2, 2, 3, 0};
      for (int32_t k = 0; k < kVertsPerParticle; ++k) {
        const int32_t corner = kOrder[k];
        v[made * kVertsPerParticle + k] = TexturedVertex{x[corner], y[corner], depth, colour, u[corner], w[corner]};
      }
      ++made;
    }
    selected -= n;
  }
}

}  // namespace

void PhysicsParticles_Draw(PhysicsWorld* world, const ParticleDrawSettings& s) { DrawWith(world, s, false); }
void PhysicsParticles_DrawExt(PhysicsWorld* world, const ParticleDrawSettings& s) { DrawWith(world, s, true); }
