/*
 * Keeps the particles in one list and each group as an unbroken run of it, given by a first index
 * and a count. Groups are owned by one list and numbered for callers through a table of slots, so
 * a group's number holds while particle indices shift. Deletion has two stages: particles are
 * first marked, and RemoveDestroyed, which Step calls before anything else, erases them and then
 * drops groups left empty. Whatever removes or reassigns particles must call Regroup afterwards,
 * since Stats and DestroyGroup trust the runs.
 */
#include "physics/particle_system.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_guard.h"

namespace {

// The most lattice points one group may test, so that a huge shape or a tiny particle radius cannot
// keep the step busy without bound.
constexpr double kMaxLatticePoints = 4.0 * 1024 * 1024;

// Whether the points enclose some area (fewer than three, or all on one line, do not).
bool SpansArea(const std::vector<b2Vec2>& points) {
  if (points.size() < 3) return false;
  const b2Vec2 a = points[0];
  for (size_t i = 1; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      // Twice the area of the triangle with the first point. Testing all pairs matters because the
      // leading points may share a line while a later one leaves it.
      if (std::fabs(b2Cross(points[i] - a, points[j] - a)) > b2_epsilon) return true;
    }
  }
  return false;
}

}  // namespace

int32_t ParticleSystem::Create(const ParticleDef& def) {
  // A maximum of zero or less sets no limit of its own, leaving only kPhysicsMaxParticles. Marked
  // particles still count against both until they are removed.
  if ((m_maxCount > 0 && Count() >= m_maxCount) || Count() >= kPhysicsMaxParticles) return -1;
  m_particles.push_back(Particle{def.flags, def.position, def.velocity, def.colour, def.category, nullptr, false});
  return Count() - 1;
}

void ParticleSystem::Destroy(int32_t index) {
  // Erasing here would shift the indices that callers and groups hold, so the particle is only
  // marked.
  if (index >= 0 && index < Count()) m_particles[index].destroyed = true;
}

void ParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform) {
  for (Particle& p : m_particles) {
    // Tests the particle's centre; one that merely overlaps the shape's edge by its radius stays.
    if (shape.TestPoint(transform, p.position)) p.destroyed = true;
  }
}

int32_t ParticleSystem::CreateGroup(const ParticleGroupDef& def) {
  b2CircleShape circle;
  b2PolygonShape polygon;
  const b2Shape* shape = nullptr;
  switch (def.shape) {
    case ParticleShapeKind::kCircle:
      // The negated form also refuses a radius that is not a number.
      if (!(def.radius > 0.0f)) return -1;
      circle.m_radius = def.radius;
      shape = &circle;
      break;
    case ParticleShapeKind::kBox:
      if (!(def.halfExtents.x > 0.0f && def.halfExtents.y > 0.0f)) return -1;
      polygon.SetAsBox(def.halfExtents.x, def.halfExtents.y);
      shape = &polygon;
      break;
    case ParticleShapeKind::kPolygon:
      // The library would answer a degenerate outline with a box of its own choosing.
      if (!SpansArea(def.points) || !PhysicsGuard_PolygonFits(def.points.data(), static_cast<int32_t>(def.points.size()))) {
        return -1;
      }
      polygon.Set(def.points.data(), static_cast<int32_t>(def.points.size()));
      shape = &polygon;
      break;
    case ParticleShapeKind::kNone:
      return -1;
  }

  auto group = std::make_unique<ParticleGroup>();
  group->groupFlags = def.groupFlags;
  group->position = def.position;
  group->angle = def.angle;
  group->strength = def.strength;
  group->destroyAutomatically = def.destroyAutomatically;
  // New particles are appended, so the group's run starts at the present end and is unbroken
  // without a Regroup.
  group->first = Count();

  // Filled on a lattice in the shape's own frame, then placed.
  const float stride = Stride();
  b2Transform identity;
  identity.SetIdentity();
  b2Transform transform;
  transform.Set(def.position, def.angle);
  b2AABB box;
  shape->ComputeAABB(&box, identity, 0);
  ParticleDef particle;
  particle.flags = def.flags;
  particle.colour = def.colour;
  particle.category = def.category;
  // Counted in double so that a huge shape cannot overflow an integer. The extra one allows for a
  // lattice that starts before the box: a width of 2 at stride 0.5 gives 4 + 1 = 5.
  const double columns = std::ceil((static_cast<double>(box.upperBound.x) - box.lowerBound.x) / stride) + 1.0;
  const double rows = std::ceil((static_cast<double>(box.upperBound.y) - box.lowerBound.y) / stride) + 1.0;
  // Nothing has been stored yet, so returning here leaves the system unchanged. The negated tests
  // also catch the infinities and NaN that a zero stride produces above.
  if (!(stride > 0.0f) || !(columns * rows <= kMaxLatticePoints)) return -1;
  // Starts on a multiple of the stride at or below the box: a lower bound of -1.1 at stride 0.5
  // gives floor(-2.2) = -3, hence -1.5.
  for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
    for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
      const b2Vec2 local(x, y);
      if (!shape->TestPoint(identity, local)) continue;
      particle.position = b2Mul(transform, local);
      // Adds the turning about the group's position: an angular velocity of 2 at offset (1, 0)
      // contributes (0, 2).
      particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
      const int32_t index = Create(particle);
      // Leaves only the current row; later rows fail in the same way. The group keeps the
      // particles made before the limit was reached.
      if (index < 0) break;
      m_particles[index].group = group.get();
    }
  }
  // Can be zero when no lattice point falls inside the shape; the group still receives a slot.
  group->count = Count() - group->first;

  ParticleGroup* made = group.get();
  m_groups.push_back(std::move(group));
  // The first free slot is taken, so the number of a deleted group can come back for a new one.
  auto free = std::find(m_slots.begin(), m_slots.end(), nullptr);
  if (free == m_slots.end()) {
    const size_t capacity = m_slots.size();
    // Sizes run 0, 1, 3, 6, 10, so at least one slot is gained each time. Resizing invalidates the
    // iterator, which is why it is rebuilt from the old size.
    m_slots.resize((capacity * 3 + 3) / 2, nullptr);
    free = m_slots.begin() + static_cast<std::ptrdiff_t>(capacity);
  }
  *free = made;
  return static_cast<int32_t>(free - m_slots.begin());
}

ParticleGroup* ParticleSystem::Group(int32_t slot) {
  if (slot < 0 || slot >= GroupSlots()) return nullptr;
  return m_slots[slot];
}

void ParticleSystem::JoinGroups(int32_t slot, int32_t other) {
  ParticleGroup* a = Group(slot);
  ParticleGroup* b = Group(other);
  if (a == nullptr || b == nullptr || a == b) return;
  // The particles must be moved over before the second group is erased below, or they would point
  // at freed memory. The first group keeps its own flags, strength and position.
  for (Particle& p : m_particles) {
    if (p.group == b) p.group = a;
  }
  m_slots[other] = nullptr;
  m_groups.erase(std::find_if(m_groups.begin(), m_groups.end(), [b](const auto& g) { return g.get() == b; }));
  // The two runs may lie apart in the list; this brings them together and recounts them.
  Regroup();
}

void ParticleSystem::DestroyGroup(int32_t slot) {
  ParticleGroup* group = Group(slot);
  if (group == nullptr) return;
  for (int32_t i = group->first; i < group->first + group->count; ++i) m_particles[i].destroyed = true;
  // The group object outlives its slot because its marked particles still point to it;
  // RemoveDestroyed erases it later as an orphan.
  m_slots[slot] = nullptr;
}

ParticleGroupStats ParticleSystem::Stats(const ParticleGroup& group) const {
  ParticleGroupStats s;
  if (group.count <= 0) return s;
  const float m = ParticleMass();
  for (int32_t i = group.first; i < group.first + group.count; ++i) {
    s.centre += m_particles[i].position;
    s.velocity += m_particles[i].velocity;
  }
  // All particles weigh the same, so the plain mean is the centre of mass.
  const float n = static_cast<float>(group.count);
  s.centre *= 1.0f / n;
  s.velocity *= 1.0f / n;
  s.mass = m * n;
  float spin = 0.0f;
  for (int32_t i = group.first; i < group.first + group.count; ++i) {
    const b2Vec2 r = m_particles[i].position - s.centre;
    s.inertia += m * b2Dot(r, r);
    spin += m * b2Cross(r, m_particles[i].velocity - s.velocity);
  }
  // Angular momentum over inertia: unit masses at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2)
  // give 4 / 2 = 2. A single particle has no inertia, so the division is skipped.
  if (s.inertia > 0.0f) s.angularVelocity = spin / s.inertia;
  return s;
}

void ParticleSystem::RemoveDestroyed() {
  const bool any = std::any_of(m_particles.begin(), m_particles.end(), [](const Particle& p) { return p.destroyed; });
  if (!any) return;
  std::vector<ParticleGroup*> touched;
  for (const Particle& p : m_particles) {
    // Noted before the erase, since afterwards nothing shows which groups lost particles.
    if (p.destroyed && p.group != nullptr) touched.push_back(p.group);
  }
  m_particles.erase(std::remove_if(m_particles.begin(), m_particles.end(), [](const Particle& p) { return p.destroyed; }),
                    m_particles.end());
  Regroup();
  // A group left empty goes, and its slot with it, so the table never names a group that is gone.
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    ParticleGroup* g = it->get();
    // A group that was empty from the start was never touched and so keeps its slot.
    const bool emptied = g->count == 0 && g->destroyAutomatically &&
                         std::find(touched.begin(), touched.end(), g) != touched.end();
    // No slot names this group any more, as after DestroyGroup, so it goes whatever its
    // destroyAutomatically says.
    const bool orphan = g->count == 0 && std::find(m_slots.begin(), m_slots.end(), g) == m_slots.end();
    if (emptied || orphan) {
      std::replace(m_slots.begin(), m_slots.end(), g, static_cast<ParticleGroup*>(nullptr));
      it = m_groups.erase(it);
    } else {
      ++it;
    }
  }
}

void ParticleSystem::Regroup() {
  // Each particle sorts at the first index its group has; particles of no group stay where they are.
  std::vector<int32_t> firstOf(m_particles.size());
  std::vector<std::pair<ParticleGroup*, int32_t>> seen;
  for (size_t i = 0; i < m_particles.size(); ++i) {
    ParticleGroup* g = m_particles[i].group;
    firstOf[i] = static_cast<int32_t>(i);
    if (g == nullptr) continue;
    auto found = std::find_if(seen.begin(), seen.end(), [g](const auto& s) { return s.first == g; });
    if (found == seen.end()) {
      seen.emplace_back(g, static_cast<int32_t>(i));
    } else {
      firstOf[i] = found->second;
    }
  }
  std::vector<size_t> order(m_particles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Owners A, none, B, A give keys 0, 1, 2, 0 and the order 0, 3, 1, 2. Stability keeps the
  // particles of a group in their former order.
  std::stable_sort(order.begin(), order.end(), [&firstOf](size_t a, size_t b) { return firstOf[a] < firstOf[b]; });
  std::vector<Particle> sorted;
  sorted.reserve(m_particles.size());
  for (size_t i : order) sorted.push_back(m_particles[i]);
  m_particles.swap(sorted);

  // Cleared for all groups first, so one without particles ends at zero; its first index is then
  // left as it was and means nothing.
  for (auto& g : m_groups) g->count = 0;
  for (size_t i = 0; i < m_particles.size(); ++i) {
    ParticleGroup* g = m_particles[i].group;
    if (g == nullptr) continue;
    if (g->count == 0) g->first = static_cast<int32_t>(i);
    ++g->count;
  }
}
