// One sub-step of the particles: gravity, the push and damping between particles closer than a
// diameter (found through a grid of diameter-sized cells), then fixtures push particles out.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "physics/particle_system.h"

namespace {

// How much of an overlap between particles one sub-step undoes.
constexpr float kPushStrength = 0.25f;
// The most particles of one grid cell that the pair passes look at.
constexpr size_t kMaxCellMembers = 8;

// A grid coordinate, held in range for positions far away or not numbers.
int32_t CellOf(float position, float inverse) {
  const float c = std::floor(position * inverse);
  if (!(c > -1.0e9f)) return -1000000000;
  return c > 1.0e9f ? 1000000000 : static_cast<int32_t>(c);
}

int64_t CellKey(int32_t x, int32_t y) {
  return (static_cast<int64_t>(x) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(y));
}

// The point on the fixture's surface nearest to p and the outward normal there when p lies closer
// than reach to it or inside it (solid shapes only).
bool NearestSurface(const b2Fixture* fixture, int32_t child, b2Vec2 p, float reach, b2Vec2* normal,
                    float* depth) {
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  const b2Vec2 local = b2MulT(xf, p);
  const b2Shape* shape = fixture->GetShape();
  b2Vec2 n(0.0f, 0.0f);
  float distance = 0.0f;
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 d = local - c->m_p;
      const float len = d.Length();
      n = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0.0f, -1.0f);
      distance = len - c->m_radius;
      break;
    }
    case b2Shape::e_polygon: {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      distance = -b2_maxFloat;
      for (int32_t i = 0; i < poly->m_count; ++i) {
        const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
        if (s > distance) {
          distance = s;
          n = poly->m_normals[i];
        }
      }
      break;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
      b2EdgeShape edge;
      if (shape->GetType() == b2Shape::e_chain) {
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
      } else {
        edge = *static_cast<const b2EdgeShape*>(shape);
      }
      const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
      const float ee = b2Dot(e, e);
      float t = ee > 0.0f ? b2Dot(local - edge.m_vertex1, e) / ee : 0.0f;
      t = b2Clamp(t, 0.0f, 1.0f);
      const b2Vec2 d = local - (edge.m_vertex1 + t * e);
      const float len = d.Length();
      if (len <= b2_epsilon) return false;
      n = (1.0f / len) * d;
      distance = len;
      break;
    }
    default:
      return false;
  }
  if (distance >= reach) return false;
  *normal = b2Mul(xf.q, n);
  *depth = reach - distance;
  return true;
}

// The solid fixtures whose tree boxes meet a box, after a given place in the world's order, in
// that order.
class NearFixtures : public b2QueryCallback {
 public:
  NearFixtures(const std::unordered_map<const b2Fixture*, int32_t>& order, std::vector<std::pair<int32_t, b2Fixture*>>& out)
      : m_order(order), m_out(out) {}
  void Ask(b2World* world, const b2AABB& box, int32_t after) {
    m_out.clear();
    m_after = after;
    world->QueryAABB(this, box);
    std::sort(m_out.begin(), m_out.end());
    m_out.erase(std::unique(m_out.begin(), m_out.end()), m_out.end());
  }
  bool ReportFixture(b2Fixture* fixture) override {
    auto it = m_order.find(fixture);
    if (it != m_order.end() && it->second > m_after) m_out.emplace_back(it->second, fixture);
    return true;
  }

 private:
  const std::unordered_map<const b2Fixture*, int32_t>& m_order;
  std::vector<std::pair<int32_t, b2Fixture*>>& m_out;
  int32_t m_after = -1;
};

}  // namespace

void ParticleSystem::Step(b2World* world, float dt) {
  RemoveDestroyed();
  if (dt <= 0.0f || m_particles.empty()) return;
  const b2Vec2 g = dt * m_gravityScale * world->GetGravity();
  for (Particle& p : m_particles) {
    if ((p.flags & kParticleWallFlag) == 0) p.velocity += g;
  }
  PairPass(false);
  // Positions move first and are then corrected; the velocity is the move that remains, so
  // particles held apart or held up come to rest rather than gather speed.
  const float limit = 2.0f * m_radius / dt;
  std::vector<b2Vec2> before(m_particles.size());
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& p = m_particles[i];
    before[i] = p.position;
    if ((p.flags & kParticleWallFlag) != 0) {
      p.velocity.SetZero();
      continue;
    }
    const float speed = p.velocity.Length();
    if (speed > limit) p.velocity *= limit / speed;  // no particle crosses more than a diameter
    p.position += dt * p.velocity;
  }
  PairPass(true);
  CollideWithFixtures(world, before);
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& p = m_particles[i];
    if ((p.flags & kParticleWallFlag) == 0) p.velocity = (1.0f / dt) * (p.position - before[i]);
  }
}

void ParticleSystem::PairPass(bool push) {
  const float diameter = 2.0f * m_radius;
  if (diameter <= 0.0f) return;
  const float inverse = 1.0f / diameter;
  std::unordered_map<int64_t, std::vector<int32_t>> grid;
  std::vector<std::pair<int32_t, int32_t>> cells(m_particles.size());
  for (size_t i = 0; i < m_particles.size(); ++i) {
    const int32_t cx = CellOf(m_particles[i].position.x, inverse);
    const int32_t cy = CellOf(m_particles[i].position.y, inverse);
    cells[i] = {cx, cy};
    // A cell a diameter wide holds a few particles apart; the rest of a heap on one spot are
    // pushed and damped by their cell's first ones only, so a heap costs no more than a spread.
    std::vector<int32_t>& members = grid[CellKey(cx, cy)];
    if (members.size() < kMaxCellMembers) members.push_back(static_cast<int32_t>(i));
  }
  const float damping = b2Clamp(m_damping, 0.0f, 1.0f);
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& a = m_particles[i];
    const bool aWall = (a.flags & kParticleWallFlag) != 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        auto found = grid.find(CellKey(cells[i].first + dx, cells[i].second + dy));
        if (found == grid.end()) continue;
        for (int32_t j : found->second) {
          if (j <= static_cast<int32_t>(i)) continue;
          Particle& b = m_particles[j];
          const bool bWall = (b.flags & kParticleWallFlag) != 0;
          if (aWall && bWall) continue;
          const b2Vec2 d = b.position - a.position;
          const float distance = d.Length();
          if (!(distance < diameter)) continue;  // also skips positions that are not numbers
          // Particles on the same spot part along a fixed direction rather than not at all.
          const b2Vec2 n = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0.0f, 1.0f);
          const float share = aWall || bWall ? 1.0f : 0.5f;
          if (push) {
            const b2Vec2 move = kPushStrength * (diameter - distance) * share * n;
            if (!aWall) a.position -= move;
            if (!bWall) b.position += move;
          } else {
            const float approach = b2Dot(b.velocity - a.velocity, n);
            if (approach >= 0.0f) continue;
            const b2Vec2 change = -damping * approach * share * n;
            if (!aWall) a.velocity -= change;
            if (!bWall) b.velocity += change;
          }
        }
      }
    }
  }
}

void ParticleSystem::CollideWithFixtures(b2World* world, const std::vector<b2Vec2>& before) {
  const float radius = m_radius;
  // Each particle meets the solid fixtures near its path in the world's fixture order (bodies in
  // list order, then their fixtures), as a walk over every fixture would, but found through the
  // world's tree: the pass costs the particles times their neighbours, not times every fixture.
  std::unordered_map<const b2Fixture*, int32_t> order;
  int32_t next = 0;
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      if (!f->IsSensor()) order.emplace(f, next++);
    }
  }
  if (order.empty()) return;
  std::vector<std::pair<int32_t, b2Fixture*>> near;
  NearFixtures query(order, near);
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& p = m_particles[i];
    if ((p.flags & kParticleWallFlag) != 0) continue;
    const b2Vec2 from = before[i];
    int32_t done = -1;  // the order of the last fixture met
    for (bool again = true; again;) {
      again = false;
      // The box asked covers the path and a radius around it; should a push carry the particle out
      // of it, the fixtures after the last one met are asked again.
      b2AABB asked;
      asked.lowerBound = b2Min(from, p.position) - b2Vec2(2.0f * radius, 2.0f * radius);
      asked.upperBound = b2Max(from, p.position) + b2Vec2(2.0f * radius, 2.0f * radius);
      if (!asked.IsValid()) break;
      query.Ask(world, asked, done);
      for (const auto& [rank, f] : near) {
        const float friction = b2Clamp(f->GetFriction(), 0.0f, 1.0f);
        for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child) {
          const b2AABB box = f->GetAABB(child);
          const b2Vec2 lo = b2Min(from, p.position), hi = b2Max(from, p.position);
          if (hi.x + radius < box.lowerBound.x || lo.x - radius > box.upperBound.x ||
              hi.y + radius < box.lowerBound.y || lo.y - radius > box.upperBound.y) {
            continue;
          }
          b2Vec2 at = p.position;
          // A fast particle stops where its path meets the surface.
          b2RayCastInput ray{from, p.position, 1.0f};
          b2RayCastOutput hit;
          if (!(from == p.position) && f->RayCast(&hit, ray, child)) at = from + hit.fraction * (p.position - from);
          b2Vec2 n;
          float depth;
          if (!NearestSurface(f, child, at, radius, &n, &depth)) continue;
          at += depth * n;
          // Friction takes back part of the slide along the surface.
          const b2Vec2 moved = at - from;
          const b2Vec2 slide = moved - b2Dot(moved, n) * n;
          p.position = at - friction * slide;
        }
        done = rank;
        const b2Vec2 lo = b2Min(from, p.position) - b2Vec2(radius, radius);
        const b2Vec2 hi = b2Max(from, p.position) + b2Vec2(radius, radius);
        if (lo.x < asked.lowerBound.x || lo.y < asked.lowerBound.y || hi.x > asked.upperBound.x ||
            hi.y > asked.upperBound.y) {
          again = true;
          break;
        }
      }
    }
  }
}
