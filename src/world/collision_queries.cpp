/*
 * Answers shape, place and distance queries by testing instances one at a time until one fits, or
 * all of them for nearest and furthest. Collision_ChooseSearch picks the route for rectangle,
 * line, place and tree-based point queries. The scan route walks an instance list with a test
 * lambda; the tree route flushes pending moves, searches with a whole-pixel area and lets a
 * visitor function apply the filters and the exact test. Visitors receive their input and leave
 * their answer in a query struct on the caller's stack. When several instances fit, the two routes
 * may return different ones, as each takes the first in its own order.
 */
#include "world/collision_queries.h"

#include <cmath>

#include "runtime/instance_ids.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/rtree.h"
#include "world/world_room.h"

namespace {

// Compared with squared distances, so an instance whose squared distance is not below this value
// is never the nearest.
constexpr float kNearestStart = 3.4028235e38f;

bool Candidate(const CInstance* i) { return !i->m_destroyed && !i->m_deactivated; }

// A coordinate as a whole pixel for the tree's search box: rounded down, so the box holds every
// pixel column the float shape can reach (truncation would lose one at negative fractions).
int32_t Pixel(double v) {
  // The range checks are written negated so that NaN, which fails any comparison, leaves through
  // the first one as INT32_MIN and never reaches the cast, where it would be undefined behaviour.
  const double r = std::floor(v);
  if (!(r >= -2147483648.0)) return INT32_MIN;
  if (!(r <= 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Accepts the corners in either order. fmin and fmax also ignore a single NaN, so a NaN beside 5
// gives 5 for both sides.
RTreeBox SearchBox(float x1, float y1, float x2, float y2) {
  return RTreeBox{Pixel(std::fmin(x1, x2)), Pixel(std::fmin(y1, y2)), Pixel(std::fmax(x1, x2)), Pixel(std::fmax(y1, y2))};
}

// The first candidate of the target, in scan order, that passes the test.
template <typename Test>
CInstance* Scan(CInstance* self, int32_t target, bool notMe, Test test) {
  // An id names at most one instance, so it is looked up directly, and the caller is refused by
  // comparing ids before the lookup.
  if (target >= kObjectIndexLimit) {
    if (notMe && self != nullptr && self->m_id == target) return nullptr;
    CInstance* i = Instance_FindById(target);
    return i != nullptr && Candidate(i) && test(i) ? i : nullptr;
  }
  if (target == kTargetAll) {
    if (g_WorldRoom == nullptr) return nullptr;
    for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
      if (!Candidate(i) || (notMe && i == self)) continue;
      if (test(i)) return i;
    }
    return nullptr;
  }
  ObjectType* object = ObjectType_Find(target);
  if (object == nullptr) return nullptr;
  // The family list covers the object and its descendants, so no descent check is needed here,
  // unlike in the tree visitors. The test must leave the list alone, as the next node is read
  // after it.
  for (InstanceListNode* n = object->m_familyInstances.head; n != nullptr; n = n->next) {
    CInstance* i = n->value;
    if (!Candidate(i) || (notMe && i == self)) continue;
    if (test(i)) return i;
  }
  return nullptr;
}

// What a tree search's callback needs: the shape, the filter and the answer.
struct Query {
  // The end points stay as the caller gave them, fractions included. The tree's search area is
  // rounded, so the visitors need these for the exact test.
  float x1, y1, x2, y2;
  bool precise;
  bool notMe;
  CInstance* self;
  int32_t target;
  CInstance* hit;
};

// Runs ahead of the shape test in each visitor. The tree holds entries of all objects, and keeps
// those of deactivated instances, so both have to be filtered here.
bool Filtered(const CInstance* i, const Query& q) {
  return !Candidate(i) || !Collision_TargetMatches(i, q.target) || (q.notMe && i == q.self);
}

bool RectangleVisit(CInstance* i, void* context) {
  auto& q = *static_cast<Query*>(context);
  // Returning true goes on with the search; false ends it with the hit recorded.
  if (Filtered(i, q) || !i->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, q.precise)) return true;
  q.hit = i;
  return false;
}

bool LineVisit(CInstance* i, void* context) {
  auto& q = *static_cast<Query*>(context);
  if (Filtered(i, q) || !i->CollisionLine(q.x1, q.y1, q.x2, q.y2, q.precise)) return true;
  q.hit = i;
  return false;
}

bool PointVisit(CInstance* i, void* context) {
  auto& q = *static_cast<Query*>(context);
  // Reads x1 and y1 alone and tests precisely whatever the query's precise flag says.
  if (Filtered(i, q) || !i->CollisionPoint(q.x1, q.y1, true)) return true;
  q.hit = i;
  return false;
}

// The caller's shape at a place, as the tree searches it: which entries count.
enum class PlaceKind { kInstance, kFree, kEmpty };
struct PlaceQuery {
  PlaceKind kind;
  CInstance* self;
  int32_t target;
  CInstance* hit;
};

bool PlaceVisit(CInstance* i, void* context) {
  auto& q = *static_cast<PlaceQuery*>(context);
  // The caller usually has an entry in the tree itself and would otherwise meet its own shape. For
  // kEmpty neither of the next two filters applies, so any remaining candidate counts.
  if (i->m_id == q.self->m_id || !Candidate(i)) return true;
  if (q.kind == PlaceKind::kFree && !i->m_solid) return true;
  if (q.kind == PlaceKind::kInstance && !Collision_TargetMatches(i, q.target)) return true;
  if (!Collision_Instance(i, q.self, true)) return true;
  q.hit = i;
  return false;
}

// Moves the caller to (x, y) for the test and back afterwards.
class PlacedAt {
 public:
  // The old position is saved by the initialisers before the body moves the instance. The object
  // has to outlive the test: in a return statement the result is computed first and the destructor
  // moves the caller back afterwards.
  PlacedAt(CInstance* self, float x, float y) : self_(self), x_(self->m_x), y_(self->m_y) { self->SetPosition(x, y); }
  ~PlacedAt() { self_->SetPosition(x_, y_); }
  // A copy would put the caller back a second time, at a moment nobody chose.
  PlacedAt(const PlacedAt&) = delete;
  PlacedAt& operator=(const PlacedAt&) = delete;

 private:
  CInstance* self_;
  float x_, y_;
};

CInstance* PlaceInTree(PlaceKind kind, CInstance* self, int32_t target) {
  RTree* tree = CollisionTree_Get();
  CollisionTree_Flush();
  // The flush passes over a destroyed or deactivated caller, so the caller's box is refreshed
  // separately before it serves as the search area.
  self->RefreshBoundingBox();
  PlaceQuery q{kind, self, target, nullptr};
  if (tree != nullptr) tree->Search(CollisionTree_BoxOf(self), &PlaceVisit, &q);
  return q.hit;
}

// place_free and place_empty: the whole active list without the tree; only the caller and
// destroyed instances are passed over (the pair test refuses both).
CInstance* PlaceScanAll(CInstance* self, bool solidOnly) {
  if (g_WorldRoom == nullptr) return nullptr;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
    if (solidOnly && !i->m_solid) continue;
    if (Collision_Instance(i, self, true)) return i;
  }
  return nullptr;
}

// Keeps the instance whose squared distance better prefers over the best so far. The distance runs
// to the instance's position, not to its box: from (0, 0) to an instance at (3, 4) it is 25. The
// square root is left out because it would not change the order. Both callers pass a strict
// comparison, which is what lets the first of equals win, and a NaN distance is never chosen.
template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, double start, Better better) {
  if (target >= kObjectIndexLimit) return nullptr;
  CInstance* best = nullptr;
  double bestDistance = start;
  auto consider = [&](CInstance* i) {
    if (!Candidate(i)) return;
    const double dx = static_cast<double>(x) - i->m_x, dy = static_cast<double>(y) - i->m_y;
    const double d = dx * dx + dy * dy;
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = i;
    }
  };
  if (target == kTargetAll) {
    if (g_WorldRoom == nullptr) return nullptr;
    for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) consider(i);
    return best;
  }
  ObjectType* object = ObjectType_Find(target);
  if (object == nullptr) return nullptr;
  for (InstanceListNode* n = object->m_familyInstances.head; n != nullptr; n = n->next) consider(n->value);
  return best;
}

}  // namespace

bool Collision_TargetMatches(const CInstance* instance, int32_t target) {
  if (target == kTargetAll) return true;
  if (target >= kObjectIndexLimit) return instance->m_id == target;
  // Tested before the object pointer, so an instance without an object can still match by its
  // index.
  if (instance->m_objectIndex == target) return true;
  return instance->m_object != nullptr && instance->m_object->IsDescendant(target);
}

int32_t Collision_ChooseSearch(int32_t target, ObjectType** object) {
  if (object != nullptr) *object = nullptr;
  // With the option off the target's object is not looked up, so an unknown object also gives
  // kSearchScan; Scan then finds nothing for it.
  if (target >= kObjectIndexLimit || !CollisionTree_On()) return kSearchScan;
  if (target == kTargetAll) return kSearchTree;
  ObjectType* found = ObjectType_Find(target);
  if (object != nullptr) *object = found;
  if (found == nullptr) return kSearchNone;
  const RTree* tree = CollisionTree_Get();
  const int32_t level = tree != nullptr ? tree->RootLevel() : 0;
  // A family smaller than the tree's root level is cheaper to walk than the tree is to descend.
  // With a root level of 3, two instances are scanned and three are searched in the tree. Without
  // a tree the level is 0, so the tree is chosen and the callers must cope with a null one.
  return found->m_familyInstances.count < level ? kSearchScan : kSearchTree;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
  return Scan(self, target, notMe, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
  const int32_t search = Collision_ChooseSearch(target, nullptr);
  if (search == kSearchNone) return nullptr;
  if (search == kSearchScan) {
    return Scan(self, target, notMe, [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
  }
  // Moved instances still have their old box in the tree until the flush, so searching before it
  // could miss them.
  CollisionTree_Flush();
  Query q{x1, y1, x2, y2, precise, notMe, self, target, nullptr};
  if (RTree* tree = CollisionTree_Get()) tree->Search(SearchBox(x1, y1, x2, y2), &RectangleVisit, &q);
  return q.hit;
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
  return Scan(self, target, notMe, [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe) {
  const int32_t search = Collision_ChooseSearch(target, nullptr);
  if (search == kSearchNone) return nullptr;
  if (search == kSearchScan) {
    return Scan(self, target, notMe, [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
  }
  CollisionTree_Flush();
  Query q{x1, y1, x2, y2, precise, notMe, self, target, nullptr};
  RTree* tree = CollisionTree_Get();
  if (tree == nullptr) return nullptr;
  int32_t ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
  // Swapping whole end points makes the segment run left to right: (10, 2) to (4, 8) becomes (4,
  // 8) to (10, 2), with dx 6 and dy -6. As dx can no longer be negative, the check below needs no
  // lower bound for it.
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // The segment's span as 64-bit steps first: int32 end points far apart would overflow.
  const int64_t dx = int64_t{bx} - ax, dy = int64_t{by} - ay;
  if (dx > INT32_MAX || dy > INT32_MAX || dy < INT32_MIN) {
    // A span too long for 32-bit steps falls back to the segment's surrounding box. That visits
    // more entries, but LineVisit still decides on the real segment.
    tree->Search(SearchBox(x1, y1, x2, y2), &LineVisit, &q);
  } else {
    // The whole-pixel segment lies within a pixel of the real one: boxes grown by one pixel keep
    // every box the real segment reaches.
    tree->SearchLine(ax, ay, static_cast<int32_t>(dx), static_cast<int32_t>(dy), &LineVisit, &q, 1);
  }
  return q.hit;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  return Scan(nullptr, target, false, [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target) != nullptr; }

// The routes differ for fractions: the scan tests (10.9, -0.5) as given, while the tree tests
// pixel (10, 0), in the search box and in PointVisit alike.
bool Collision_PositionMeetingQuery(double x, double y, int32_t target) {
  const int32_t search = Collision_ChooseSearch(target, nullptr);
  if (search == kSearchNone) return false;
  if (search == kSearchScan) return Command_PositionMeeting(static_cast<float>(x), static_cast<float>(y), target);
  CollisionTree_Flush();
  RTree* tree = CollisionTree_Get();
  if (tree == nullptr) return false;
  const double tx = std::trunc(x), ty = std::trunc(y);
  // Casting a double outside the int32 range is undefined, so such points, and NaN, are answered
  // with false first.
  if (!(tx >= -2147483648.0 && tx <= 2147483647.0 && ty >= -2147483648.0 && ty <= 2147483647.0)) return false;
  const auto ix = static_cast<int32_t>(tx), iy = static_cast<int32_t>(ty);
  Query q{static_cast<float>(ix), static_cast<float>(iy), 0, 0, true, false, nullptr, target, nullptr};
  tree->Search(RTreeBox{ix, iy, ix, iy}, &PointVisit, &q);
  return q.hit != nullptr;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  return Extreme(x, y, target, kNearestStart, [](double d, double best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  // Starting below zero lets an instance exactly at the point, with distance 0, be chosen.
  return Extreme(x, y, target, -1.0, [](double d, double best) { return d > best; });
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target) {
  if (self == nullptr) return nullptr;
  const int32_t search = Collision_ChooseSearch(target, nullptr);
  if (search == kSearchNone) return nullptr;
  // Placed after the target check, so an unknown object returns without moving the caller.
  const PlacedAt placed(self, x, y);
  if (search == kSearchTree) return PlaceInTree(PlaceKind::kInstance, self, target);
  // The caller is not filtered by notMe here; Collision_Instance refuses an instance paired with
  // itself.
  return Scan(self, target, false, [&](CInstance* i) { return Collision_Instance(i, self, true); });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
  if (self == nullptr) return false;
  const PlacedAt placed(self, x, y);
  // The target covers the whole room, so no object needs looking up and the option alone decides
  // the route.
  if (CollisionTree_On()) return PlaceInTree(PlaceKind::kFree, self, kTargetAll) == nullptr;
  return PlaceScanAll(self, true) == nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
  if (self == nullptr) return false;
  const PlacedAt placed(self, x, y);
  if (CollisionTree_On()) return PlaceInTree(PlaceKind::kEmpty, self, kTargetAll) == nullptr;
  return PlaceScanAll(self, false) == nullptr;
}
