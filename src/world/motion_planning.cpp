/*
 * Plans motion around obstacles in two ways: by stepping an instance, and by searching a grid of
 * cells. The path commands run the step commands repeatedly on the real instance, record where it
 * goes, load the points into the path and then put the instance back. A grid search numbers cells
 * outward from the start, Walk follows the numbers back from the goal, and the numbers are wiped
 * afterwards. The potential settings, the search queue and the table of grids are shared state of
 * this unit, so searches must not overlap.
 */
#include "world/motion_planning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/path.h"

namespace {

constexpr float kPi = 3.1415927f;
// Paths made of steps stop (not found) past this many points: a tiny step size would otherwise
// ask for unbounded work.
constexpr size_t kMaxPlannedPoints = size_t{1} << 20;

// One set of settings for all instances, read by TryDirection and Command_PotentialStep.
PotentialSettings g_potential;

bool PlaceFreeFor(CInstance* self, float x, float y, int32_t target, bool checkall) {
  if (target != kTargetAll) return !Command_PlaceMeeting(self, target, x, y);
  return checkall ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

float DirectionTo(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // Straight up and down are answered exactly, without the rounding of atan2 and kPi; two equal
  // points give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  // With y growing downward, atan2 turns the opposite way to room directions, so the angle is
  // flipped. An offset of (1, 1) gives 45 and returns 315; (1, -1) gives -45 and returns 45.
  const float d = std::atan2(dy, dx) * 180.0f / kPi;
  return d <= 0.0f ? -d : 360.0f - d;
}

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

float Normalise(float a) {
  float r = std::fmod(a, 360.0f);
  // fmod keeps the sign of its argument, so -30 stays -30 and has to be lifted to 330.
  if (r < 0.0f) r += 360.0f;
  return r;
}

bool TryDirection(CInstance* self, float a, float stepsize, int32_t target, bool checkall) {
  float turn = std::fabs(Normalise(a) - Normalise(self->m_direction));
  // Takes the shorter way round: headings 350 and 10 differ by 340, which becomes a turn of 20.
  if (turn > 180.0f) turn = 360.0f - turn;
  if (turn > g_potential.maxRotation) return false;
  const float r = a * kPi / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  // The look-ahead place is tested before the landing place, so the instance turns away early.
  // With ahead 3 and stepsize 4 it lies 12 pixels off. Nothing is changed until both places have
  // proved free.
  const float ahead = g_potential.ahead * stepsize;
  if (!PlaceFreeFor(self, self->m_x + c * ahead, self->m_y - s * ahead, target, checkall)) return false;
  const float x = self->m_x + c * stepsize, y = self->m_y - s * stepsize;
  if (!PlaceFreeFor(self, x, y, target, checkall)) return false;
  self->SetDirection(a);
  self->SetPosition(x, y);
  return true;
}

// The points of a planned path with the length a straight open path of them has.
struct PlannedPoints {
  std::vector<PathNode> points;
  float length = 0;
  void Add(float x, float y) {
    if (!points.empty()) {
      const PathNode& p = points.back();
      const double dx = static_cast<double>(x) - p.x, dy = static_cast<double>(y) - p.y;
      // The running length lets Command_PotentialPath check its limit without summing the points
      // again.
      length += static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
    points.push_back({x, y, 100});
  }
};

// Remembers the caller's place and direction and puts them back through the setters.
struct Remembered {
  // Planning moves the real instance, so this is taken before the first step and restored once the
  // path is loaded.
  CInstance* self;
  float x, y, direction;
  explicit Remembered(CInstance* i) : self(i), x(i->m_x), y(i->m_y), direction(i->m_direction) {}
  void Restore() const {
    self->SetPosition(x, y);
    self->SetDirection(direction);
  }
};

bool FinishPlanned(Path* path, PlannedPoints& planned, const Remembered& start, bool found) {
  // The points are loaded even when the goal was not reached, so a failed plan leaves its partial
  // route in the path. They are moved out, so planned must not be used afterwards.
  path->Load(0, false, path->GetPrecision(), std::move(planned.points));
  start.Restore();
  return found;
}

// The search queue shared by every grid: a ring of cell indices that keeps its storage and only
// grows (a ring of capacity c holds c - 1 entries).
struct SearchQueue {
  int32_t* cells = nullptr;
  int32_t capacity = 0;
  int32_t read = 0;
  int32_t write = 0;
  int32_t count = 0;

  void Reset() {
    // The first search allocates the ring. Reset has to run before Push, because Grow doubles the
    // capacity and could not get away from 0.
    if (cells == nullptr) {
      capacity = 4096;
      cells = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(capacity), false));
    }
    read = write = count = 0;
  }
  void Grow() {
    const int32_t bigger = capacity * 2;
    auto* fresh = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(bigger), false));
    // Unrolls the ring so the oldest entry lands at index 0 and the order survives. With capacity
    // 4, read 2 and count 3, the entries at 2, 3 and 0 move to 0, 1 and 2.
    for (int32_t i = 0; i < count; ++i) fresh[i] = cells[(read + i) % capacity];
    Memory_Free(cells);
    cells = fresh;
    capacity = bigger;
    read = 0;
    write = count;
  }
  void Push(int32_t cell) {
    if (count + 1 >= capacity) Grow();
    cells[write] = cell;
    write = write + 1 == capacity ? 0 : write + 1;
    ++count;
  }
  int32_t Pop() {
    // Does not check for an empty ring; the caller must see count above 0 first.
    const int32_t cell = cells[read];
    read = read + 1 == capacity ? 0 : read + 1;
    --count;
    return cell;
  }
};
SearchQueue g_queue;

// Owns the grids. The index is the id that callers hold, and null marks a slot that can be reused.
std::vector<CGrid*> g_grids;

int32_t ClampIndex(int64_t v, int32_t count) {
  // Needs a count of at least 1, which MpGrid_Create ensures. With count 10, -3 becomes 0 and 12
  // becomes 9.
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, int64_t{count} - 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings and steps

void MotionPlanning_SetPotential(float maxRotation, float rotationStep, float ahead, bool onSpot) {
  g_potential.maxRotation = std::max(maxRotation, 1.0f);
  // The lower bound of 1 also keeps the sweep in Command_PotentialStep advancing, so that it ends.
  g_potential.rotationStep = std::max(rotationStep, 1.0f);
  g_potential.ahead = std::max(ahead, 1.0f);
  g_potential.onSpot = onSpot;
}

PotentialSettings MotionPlanning_Potential() { return g_potential; }

bool Command_LinearStep(CInstance* self, float gx, float gy, float stepsize, int32_t target, bool checkall) {
  if (self == nullptr) return false;
  const float x = self->m_x, y = self->m_y;
  // Returning here also keeps dist above 0 for an instance that has not arrived, since the code
  // below divides by it.
  if (x == gx && y == gy) return true;
  const float dist = Distance(x, y, gx, gy);
  // Decided by distance alone: within one step of the goal the answer is true even if the goal is
  // blocked and the instance stays put.
  const bool reached = stepsize >= dist;
  // Moves by the share stepsize / dist of the offset. From (0, 0) to (30, 40) with stepsize 5,
  // dist is 50 and the next place is (3, 4).
  const float px = reached ? gx : x + (gx - x) * stepsize / dist;
  const float py = reached ? gy : y + (gy - y) * stepsize / dist;
  if (PlaceFreeFor(self, px, py, target, checkall)) {
    self->SetDirection(DirectionTo(x, y, px, py));
    self->SetPosition(px, py);
  }
  return reached;
}

bool Command_PotentialStep(CInstance* self, float gx, float gy, float stepsize, int32_t target, bool checkall) {
  if (self == nullptr) return false;
  const float x = self->m_x, y = self->m_y;
  if (x == gx && y == gy) return true;
  if (stepsize >= Distance(x, y, gx, gy)) {
    if (PlaceFreeFor(self, gx, gy, target, checkall)) {
      self->SetDirection(DirectionTo(x, y, gx, gy));
      self->SetPosition(gx, gy);
    }
    return true;
  }
  const float base = DirectionTo(x, y, gx, gy);
  // Tries headings ever further from the goal direction, alternating sides: with a rotationStep of
  // 10 that is base, then 10 off either way, up to 170. The first that TryDirection accepts has
  // already moved the instance, and the answer is false because the goal is still ahead.
  for (float m = 0.0f; m < 180.0f; m += g_potential.rotationStep) {
    if (TryDirection(self, base - m, stepsize, target, checkall)) return false;
    if (TryDirection(self, base + m, stepsize, target, checkall)) return false;
  }
  // No heading worked. Turning in place brings other headings within maxRotation for the next
  // call.
  if (g_potential.onSpot) self->SetDirection(self->m_direction + g_potential.maxRotation);
  return false;
}

bool Command_LinearPath(CInstance* self, int32_t path, float gx, float gy, float stepsize, int32_t target,
                        bool checkall) {
  Path* p = Path_Data(path);
  if (self == nullptr || p == nullptr || !(stepsize > 0.0f)) return false;
  const Remembered start(self);
  PlannedPoints planned;
  while (planned.points.size() < kMaxPlannedPoints) {
    const float x = self->m_x, y = self->m_y;
    // The place is recorded before the step, so the list already holds the start and the last stop
    // when the goal is added.
    planned.Add(x, y);
    if (Command_LinearStep(self, gx, gy, stepsize, target, checkall)) {
      planned.Add(gx, gy);
      return FinishPlanned(p, planned, start, true);
    }
    // A step that did not move was blocked, and repeating it from the same place would give the
    // same result.
    if (self->m_x == x && self->m_y == y) break;
  }
  return FinishPlanned(p, planned, start, false);
}

bool Command_PotentialPath(CInstance* self, int32_t path, float gx, float gy, float stepsize, float factor,
                           int32_t target, bool checkall) {
  Path* p = Path_Data(path);
  // A factor below 1 is refused because no route can be shorter than the straight line that it
  // multiplies.
  if (self == nullptr || p == nullptr || factor < 1.0f || !(stepsize > 0.0f)) return false;
  const Remembered start(self);
  PlannedPoints planned;
  planned.Add(self->m_x, self->m_y);
  // For a goal 100 away and a factor of 4, the plan is given up once its route is longer than 400.
  const float maxLength = Distance(self->m_x, self->m_y, gx, gy) * factor;
  int32_t stalls = 0;
  while (!Command_PotentialStep(self, gx, gy, stepsize, target, checkall)) {
    const float before = planned.length;
    planned.Add(self->m_x, self->m_y);
    if (planned.length > maxLength || planned.points.size() >= kMaxPlannedPoints) {
      return FinishPlanned(p, planned, start, false);
    }
    // An unchanged length means the instance only turned or stood still. Up to 100 such steps in a
    // row are allowed, as turning may open a way; the next one ends the plan, and real movement
    // resets the count.
    if (planned.length == before) {
      if (++stalls > 100) return FinishPlanned(p, planned, start, false);
    } else {
      stalls = 0;
    }
  }
  planned.Add(gx, gy);
  return FinishPlanned(p, planned, start, true);
}

// ---------------------------------------------------------------------------------------------
// Grids

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cells(nullptr),
      m_cellCount(hcells * vcells) {
  // The product of the counts must fit an int32, which MpGrid_Create checks beforehand. Cells are
  // stored column by column, so cell (h, v) is at h * m_vcells + v.
  m_cells = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(m_cellCount), true));
  ClearAll();
}

CGrid::~CGrid() { Memory_Free(m_cells); }

void CGrid::ClearAll() { std::memset(m_cells, 0, sizeof(int32_t) * static_cast<size_t>(m_cellCount)); }

void CGrid::ClearCell(int32_t h, int32_t v) {
  if (h >= 0 && h < m_hcells && v >= 0 && v < m_vcells) m_cells[h * m_vcells + v] = 0;
}

void CGrid::AddCell(int32_t h, int32_t v) {
  if (h >= 0 && h < m_hcells && v >= 0 && v < m_vcells) m_cells[h * m_vcells + v] = -1;
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const {
  if (h >= 0 && h < m_hcells && v >= 0 && v < m_vcells) return m_cells[h * m_vcells + v];
  return -1;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  // Integer division truncates toward zero, so a rectangle just left of the grid still reaches
  // column 0.
  const int32_t h1 = ClampIndex((int64_t{std::min(x1, x2)} - m_left) / m_cellWidth, m_hcells);
  const int32_t h2 = ClampIndex((int64_t{std::max(x1, x2)} - m_left) / m_cellWidth, m_hcells);
  const int32_t v1 = ClampIndex((int64_t{std::min(y1, y2)} - m_top) / m_cellHeight, m_vcells);
  const int32_t v2 = ClampIndex((int64_t{std::max(y1, y2)} - m_top) / m_cellHeight, m_vcells);
  for (int32_t h = h1; h <= h2; ++h) {
    for (int32_t v = v1; v <= v2; ++v) m_cells[h * m_vcells + v] = value;
  }
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, 0); }

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, -1); }

void CGrid::AddInstance(CInstance* instance, bool precise) {
  // The instance must not be null. Its box is refreshed unconditionally because the cell range
  // comes from its edges.
  instance->RefreshBoundingBox();
  const int32_t h1 = ClampIndex((int64_t{instance->m_bboxLeft} - m_left) / m_cellWidth, m_hcells);
  const int32_t h2 = ClampIndex((int64_t{instance->m_bboxRight} - m_left) / m_cellWidth, m_hcells);
  const int32_t v1 = ClampIndex((int64_t{instance->m_bboxTop} - m_top) / m_cellHeight, m_vcells);
  const int32_t v2 = ClampIndex((int64_t{instance->m_bboxBottom} - m_top) / m_cellHeight, m_vcells);
  for (int32_t h = h1; h <= h2; ++h) {
    for (int32_t v = v1; v <= v2; ++v) {
      int32_t& cell = m_cells[h * m_vcells + v];
      if (!precise) {
        cell = -1;
        continue;
      }
      // A cell that is already forbidden cannot change, so the collision test is skipped.
      if (cell == -1) continue;
      const float x = static_cast<float>(int64_t{m_left} + int64_t{h} * m_cellWidth);
      const float y = static_cast<float>(int64_t{m_top} + int64_t{v} * m_cellHeight);
      // The far edges are the last pixel inside the cell, so a cell 32 wide starting at 0 is
      // tested from 0 to 31 and does not touch its neighbour.
      if (instance->CollisionRectangle(x, y, x + static_cast<float>(m_cellWidth - 1),
                                       y + static_cast<float>(m_cellHeight - 1), true)) {
        cell = -1;
      }
    }
  }
}

bool CGrid::FindPath(Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowdiag) {
  g_queue.Reset();
  const int64_t right = int64_t{m_left} + int64_t{m_cellWidth} * m_hcells;
  const int64_t bottom = int64_t{m_top} + int64_t{m_cellHeight} * m_vcells;
  auto inside = [&](int32_t x, int32_t y) { return x >= m_left && x < right && y >= m_top && y < bottom; };
  auto cellOf = [&](int32_t x, int32_t y) {
    return static_cast<int32_t>((int64_t{x} - m_left) / m_cellWidth) * m_vcells +
           static_cast<int32_t>((int64_t{y} - m_top) / m_cellHeight);
  };
  // Both ends must be inside before cellOf is used, as it does no range check and its result
  // indexes m_cells directly.
  if (path == nullptr || !inside(xstart, ystart) || !inside(xgoal, ygoal)) return false;
  const int32_t start = cellOf(xstart, ystart), goal = cellOf(xgoal, ygoal);
  if (m_cells[start] == -1 || m_cells[goal] == -1) return false;

  int32_t* const cells = m_cells;
  const int32_t V = m_vcells;
  // Index of the first cell in the last column; a cell below it has a column to its right. In a
  // grid of 4 by 3 this is 9, so cell 8 has the right neighbour 11.
  const int32_t lastH = (m_hcells - 1) * V;
  // The start gets 1 rather than 0, since 0 means free and not yet reached. A numbered cell is
  // never queued again, so the search ends.
  cells[start] = 1;
  g_queue.Push(start);
  bool found = false;
  while (g_queue.count > 0) {
    const int32_t c = g_queue.Pop();
    if (c == goal) {
      found = true;
      break;
    }
    const int32_t w = cells[c] + 1;
    const int32_t v = c % V;
    // These flags are taken before reach writes any number. The diagonal tests need the side cells
    // as they were; once numbered they would no longer be 0.
    const bool left = c >= V && cells[c - V] == 0;
    const bool right = c < lastH && cells[c + V] == 0;
    const bool up = v > 0 && cells[c - 1] == 0;
    const bool down = v < V - 1 && cells[c + 1] == 0;
    auto reach = [&](int32_t n) {
      cells[n] = w;
      g_queue.Push(n);
    };
    if (left) reach(c - V);
    if (right) reach(c + V);
    if (up) reach(c - 1);
    if (down) reach(c + 1);
    if (allowdiag) {
      // A diagonal needs both cells beside it to be free, so the route does not cut the corner of
      // a forbidden cell.
      if (down && left && cells[c - V + 1] == 0) reach(c - V + 1);
      if (up && left && cells[c - V - 1] == 0) reach(c - V - 1);
      if (down && right && cells[c + V + 1] == 0) reach(c + V + 1);
      if (up && right && cells[c + V - 1] == 0) reach(c + V - 1);
    }
  }
  // Walk reads the numbers left by the search, so it must run before the loop below wipes them.
  if (found) Walk(path, start, goal, xstart, ystart, xgoal, ygoal, allowdiag);
  for (int32_t i = 0; i < m_cellCount; ++i) {
    // Only the search's positive numbers go back to 0; forbidden cells keep their -1.
    if (cells[i] > 0) cells[i] = 0;
  }
  return found;
}

void CGrid::Walk(Path* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowdiag) const {
  const int32_t V = m_vcells;
  std::vector<PathNode> points;
  // The ends of the path are the exact points asked for, while the cells between them contribute
  // their centres.
  points.push_back({static_cast<float>(xgoal), static_cast<float>(ygoal), 100});
  int32_t c = goal;
  while (c != start) {
    // Steps to a neighbour numbered one lower, such as 5, 4, 3, until the start is reached.
    // Straight neighbours are tried before diagonal ones.
    const int32_t want = m_cells[c] - 1;
    const int32_t h = c / V, v = c % V;
    const bool hasLeft = h > 0, hasRight = h < m_hcells - 1, hasUp = v > 0, hasDown = v < V - 1;
    auto holds = [&](bool there, int32_t n) { return there && m_cells[n] == want; };
    // A diagonal step needs both cells beside it open, so it never cuts a forbidden corner.
    auto open = [&](int32_t n) { return m_cells[n] != -1; };
    int32_t next = -1;
    if (holds(hasLeft, c - V)) {
      next = c - V;
    } else if (holds(hasRight, c + V)) {
      next = c + V;
    } else if (holds(hasUp, c - 1)) {
      next = c - 1;
    } else if (holds(hasDown, c + 1)) {
      next = c + 1;
    } else if (allowdiag) {
      if (holds(hasDown && hasLeft, c - V + 1) && open(c + 1) && open(c - V)) {
        next = c - V + 1;
      } else if (holds(hasDown && hasRight, c + V + 1) && open(c + 1) && open(c + V)) {
        next = c + V + 1;
      } else if (holds(hasUp && hasLeft, c - V - 1) && open(c - 1) && open(c - V)) {
        next = c - V - 1;
      } else if (holds(hasUp && hasRight, c + V - 1) && open(c - 1) && open(c + V)) {
        next = c + V - 1;
      }
    }
    if (next < 0) break;  // cannot happen after a search that reached the goal
    c = next;
    // The start cell adds no centre because the exact start point follows the loop. If start and
    // goal share a cell, the path is just those two points.
    if (c != start) {
      const int32_t nh = c / V, nv = c % V;
      const auto x = static_cast<float>(int64_t{m_left} + int64_t{nh} * m_cellWidth + m_cellWidth / 2);
      const auto y = static_cast<float>(int64_t{m_top} + int64_t{nv} * m_cellHeight + m_cellHeight / 2);
      points.push_back({x, y, 100});
    }
  }
  points.push_back({static_cast<float>(xstart), static_cast<float>(ystart), 100});
  // The points were collected from the goal backwards, and the path has to run from the start.
  std::reverse(points.begin(), points.end());
  path->Load(0, false, path->GetPrecision(), std::move(points));
}

void CGrid::Draw() const {
  for (int32_t h = 0; h < m_hcells; ++h) {
    for (int32_t v = 0; v < m_vcells; ++v) {
      const int32_t colour = m_cells[h * m_vcells + v] == -1 ? 255 : 0x8000;
      const auto x1 = static_cast<float>(int64_t{m_left} + int64_t{h} * m_cellWidth);
      const auto y1 = static_cast<float>(int64_t{m_top} + int64_t{v} * m_cellHeight);
      // The far edges are the next cell's near edges, so neighbouring rectangles meet.
      const auto x2 = static_cast<float>(int64_t{m_left} + int64_t{h + 1} * m_cellWidth);
      const auto y2 = static_cast<float>(int64_t{m_top} + int64_t{v + 1} * m_cellHeight);
      g_InstanceHooks.drawRectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The grid table

int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
  if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1) return -1;
  // Multiplied in 64 bits and checked before the constructor repeats the product in 32 bits, where
  // large counts would overflow.
  if (int64_t{hcells} * vcells > kMpGridMaxCells) return -1;
  auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // After ids 0, 1 and 2 are made and 1 is destroyed, the next grid gets 1 again, so an old id may
  // come to mean a different grid.
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (g_grids[i] == nullptr) {
      g_grids[i] = grid;
      return static_cast<int32_t>(i);
    }
  }
  g_grids.push_back(grid);
  return static_cast<int32_t>(g_grids.size()) - 1;
}

CGrid* MpGrid_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_grids.size()) return nullptr;
  // The table keeps ownership; the pointer is good until the grid is destroyed or the table is
  // freed.
  return g_grids[static_cast<size_t>(id)];
}

void MpGrid_Destroy(int32_t id) {
  CGrid* grid = MpGrid_Get(id);
  if (grid == nullptr) return;
  delete grid;
  // The slot is emptied rather than erased, since erasing would shift the ids of later grids.
  g_grids[static_cast<size_t>(id)] = nullptr;
}

void MpGrid_FreeAll() {
  // Empty slots need no test because deleting null does nothing. After the clear, ids start from 0
  // again.
  for (CGrid* grid : g_grids) delete grid;
  g_grids.clear();
  g_grids.shrink_to_fit();
}

void MpGrid_ToDsGrid(int32_t source, int32_t destination) {
  const CGrid* grid = MpGrid_Get(source);
  auto* ds = static_cast<DsGrid*>(DsGridTable.Get(destination));
  if (grid == nullptr || ds == nullptr) {
    Error_Report("Invalid source or destination grid", false);
    return;
  }
  // The sizes must match exactly, so each cell copied has a counterpart at the same place.
  if (ds->Width() != grid->HCells() || ds->Height() != grid->VCells()) {
    Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  // One value is reused for all cells: cleared before its first use and freed after the last.
  RValue value;
  Value_Clear(&value);
  for (int32_t v = 0; v < grid->VCells(); ++v) {
    for (int32_t h = 0; h < grid->HCells(); ++h) {
      Value_SetReal(&value, grid->GetCell(h, v));
      DsGrid_SetCell(ds, h, v, &value);
    }
  }
  Value_Free(&value);
}
