/*
 * Turns lists of control points into polylines with running lengths, and keeps the resulting paths
 * in a table addressed by id. A Path holds its inputs (points, kind, closed, precision) apart from
 * the derived m_internal, m_length and m_time; each change to the inputs ends in Rebuild, which
 * derives those three again. GetPosition then reads only the derived data, so a new mutator must
 * call Rebuild too. The table functions own the Path objects through raw pointers in g_paths,
 * where a null pointer marks an empty slot whose id stays taken.
 */
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "runtime/constants.h"
#include "runtime/error.h"

namespace {

constexpr float kPi = 3.1415927f;
// Deeper smooth subdivision than the setter allows would let an archive value ask for an
// unbounded number of points.
constexpr int32_t kMaxPrecision = 8;

// Averages the speed along with the position, so speed factors are smoothed by the same
// subdivision as the curve.
PathNode Mid(const PathNode& a, const PathNode& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

// Left squared to spare a root; callers compare with a squared distance, so 16 means 4 units.
float SquaredXY(const PathNode& a, const PathNode& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Owns path, but has no destructor: Path_FreeAll and Path_Delete free it. Growing the vector moves
// the slots, not the Path objects, so a Path pointer survives Path_Add.
struct PathSlot {
  Path* path = nullptr;
  std::string name;
};
std::vector<PathSlot> g_paths;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The record

PathNode Path::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetCount()) return {0, 0, 1};
  return m_points[static_cast<size_t>(n)];
}

void Path::GetPosition(double t, double* x, double* y, double* speed) const {
  const size_t n = m_internal.size();
  if (n == 0) {
    *x = 0;
    *y = 0;
    *speed = 100;
    return;
  }
  auto take = [&](const Internal& p) {
    *x = p.x;
    *y = p.y;
    *speed = p.speed;
  };
  // A single point has no segment to interpolate on, and a zero length means that all points
  // coincide. Fractions at or beyond either end stop at that end, also on a closed path.
  if (n == 1 || m_length == 0.0f || t <= 0.0) return take(m_internal.front());
  if (t >= 1.0) return take(m_internal.back());
  const float l = static_cast<float>(m_length * t);
  // The last segment that starts at or before l.
  const auto after = std::upper_bound(m_internal.begin(), m_internal.end() - 1, l,
                                      [](float v, const Internal& p) { return v < p.length; });
  // With lengths 0, 10, 30 and t = 0.5, l is 15. The search covers only 0 and 10 and stops at
  // index 2, so i becomes 1 and f is (15 - 10) / 20 = 0.25.
  size_t i = after == m_internal.begin() ? 0 : static_cast<size_t>(after - m_internal.begin()) - 1;
  i = std::min(i, n - 2);
  const Internal& a = m_internal[i];
  const Internal& b = m_internal[i + 1];
  const float span = b.length - a.length;
  // Coincident neighbours would divide by zero. This can occur when rounding to float lifts l to
  // the full length and the last two points are equal.
  if (span == 0.0f) return take(a);
  const float f = (l - a.length) / span;
  *x = a.x + (b.x - a.x) * f;
  *y = a.y + (b.y - a.y) * f;
  *speed = a.speed + (b.speed - a.speed) * f;
}

void Path::SetKind(int32_t kind) {
  m_kind = kind == 1 ? 1 : 0;
  Rebuild();
}

void Path::SetClosed(bool closed) {
  m_closed = closed;
  Rebuild();
}

void Path::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, kMaxPrecision);
  Rebuild();
}

// Unlike the setters, this keeps kind and precision unnormalised, so the getters answer what was
// stored. Rebuild copes with them: a kind other than 1 is built straight, and BuildSmooth caps the
// precision itself.
void Path::Load(int32_t kind, bool closed, int32_t precision, std::vector<PathNode> points) {
  m_kind = kind;
  m_closed = closed;
  m_precision = precision;
  m_points = std::move(points);
  Rebuild();
}

int32_t Path::AddPoint(float x, float y, float speed) {
  m_points.push_back({x, y, speed});
  Rebuild();
  return GetCount() - 1;
}

void Path::InsertPoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n > GetCount()) return;
  m_points.insert(m_points.begin() + n, PathNode{x, y, speed});
  Rebuild();
}

void Path::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetCount()) return;
  m_points[static_cast<size_t>(n)] = {x, y, speed};
  Rebuild();
}

void Path::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetCount()) return;
  m_points.erase(m_points.begin() + n);
  Rebuild();
}

// Kind, closed flag and precision survive; only the points go.
void Path::Clear() {
  m_points.clear();
  m_points.shrink_to_fit();
  Rebuild();
}

void Path::Reverse() {
  std::reverse(m_points.begin(), m_points.end());
  Rebuild();
}

void Path::Shift(float dx, float dy) {
  for (PathNode& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  Rebuild();
}

// The centre of the bounding box, not the mean of the points: x values 0, 10 and 30 give 15.
// Mirror and Flip therefore leave the box where it was.
void Path::Centre(float* cx, float* cy) const {
  if (m_points.empty()) {
    *cx = *cy = 0;
    return;
  }
  float minX = 100000000.0f, maxX = -100000000.0f, minY = 100000000.0f, maxY = -100000000.0f;
  for (const PathNode& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  *cx = (minX + maxX) / 2.0f;
  *cy = (minY + maxY) / 2.0f;
}

void Path::Mirror() {
  float cx, cy;
  Centre(&cx, &cy);
  for (PathNode& p : m_points) p.x = cx - (p.x - cx);
  Rebuild();
}

void Path::Flip() {
  float cx, cy;
  Centre(&cx, &cy);
  for (PathNode& p : m_points) p.y = cy - (p.y - cy);
  Rebuild();
}

// The angle is in degrees. At 90, a point 10 to the right of the centre goes to (cx, cy - 10),
// which is counter-clockwise where y grows downwards.
void Path::Rotate(float angle) {
  float cx, cy;
  Centre(&cx, &cy);
  const float a = angle * kPi / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  for (PathNode& p : m_points) {
    const float dx = p.x - cx, dy = p.y - cy;
    p.x = cx + c * dx + s * dy;
    p.y = cy + c * dy - s * dx;
  }
  Rebuild();
}

void Path::Rescale(float xscale, float yscale) {
  float cx, cy;
  Centre(&cx, &cy);
  for (PathNode& p : m_points) {
    p.x = cx + xscale * (p.x - cx);
    p.y = cy + yscale * (p.y - cy);
  }
  Rebuild();
}

void Path::Append(const Path* other) {
  if (other == nullptr || other->m_points.empty()) return;
  // Inserting a vector's own range into itself is not allowed, since growth would invalidate the
  // iterators being read.
  const std::vector<PathNode> copy = other->m_points;  // the other may be this path
  m_points.insert(m_points.end(), copy.begin(), copy.end());
  Rebuild();
}

void Path::Assign(const Path* other) {
  if (other == nullptr || other == this) return;
  m_kind = other->m_kind;
  m_closed = other->m_closed;
  m_precision = other->m_precision;
  m_points = other->m_points;
  Rebuild();
}

void Path::BuildStraight() {
  // The length of 0 is a placeholder; Rebuild fills in the running lengths afterwards.
  for (const PathNode& p : m_points) m_internal.push_back({p.x, p.y, p.speed, 0});
  if (m_closed && !m_points.empty()) m_internal.push_back(m_internal.front());
}

// Emits points of the quadratic curve from a to b with control point q, without the ends
// themselves. The middle is m = (a + 2q + b) / 4: a = (0, 0), q = (10, 0), b = (10, 10) give (7.5,
// 2.5). A half is split further only while its end lies more than 4 units from q, and one corner
// yields at most 2^depth - 1 points, 15 at depth 4.
void Path::Subdivide(const PathNode& a, const PathNode& q, const PathNode& b, int32_t depth) {
  if (depth <= 0) return;
  const PathNode aq = {a.x + q.x, a.y + q.y, a.speed + q.speed};
  const PathNode m = {(q.x + aq.x + b.x) * 0.25f, (q.y + aq.y + b.y) * 0.25f, (q.speed + aq.speed + b.speed) * 0.25f};
  if (SquaredXY(a, q) > 16.0f) Subdivide(a, Mid(a, q), m, depth - 1);
  // Pushed between the two recursive calls so that the points come out in order along the curve;
  // the running lengths depend on that order.
  m_internal.push_back({m.x, m.y, m.speed, 0});
  if (SquaredXY(q, b) > 16.0f) Subdivide(m, Mid(q, b), b, depth - 1);
}

void Path::BuildSmooth() {
  const int32_t count = GetCount();
  // The code below reads m_points[0] and takes remainders by count, so it needs at least one
  // point.
  if (count == 0) return;
  if (!m_closed) m_internal.push_back({m_points[0].x, m_points[0].y, m_points[0].speed, 0});
  // Each pass rounds the corner at q, between the midpoints of its two sides. Open paths round
  // only inner points: 4 points give corners 1 and 2. Closed paths round all of them, the
  // remainder wrapping round: 3 points give corners 1, 2 and 0.
  const int32_t last = m_closed ? count : count - 2;
  const int32_t depth = std::min(m_precision, kMaxPrecision);
  for (int32_t i = 1; i <= last; ++i) {
    const PathNode& p = m_points[static_cast<size_t>((i - 1) % count)];
    const PathNode& q = m_points[static_cast<size_t>(i % count)];
    const PathNode& n = m_points[static_cast<size_t>((i + 1) % count)];
    Subdivide(Mid(p, q), q, Mid(q, n), depth);
  }
  if (!m_closed) {
    const PathNode& e = m_points.back();
    m_internal.push_back({e.x, e.y, e.speed, 0});
  } else if (!m_internal.empty()) {
    m_internal.push_back(m_internal.front());
  } else {
    // No interior point to close on: the points themselves, closed as a straight path.
    BuildStraight();
  }
}

void Path::Rebuild() {
  m_internal.clear();
  if (m_kind == 1) {
    BuildSmooth();
  } else {
    BuildStraight();
  }
  m_length = 0;
  m_time = 0;
  // Runs over the closing point too, so length and time of a closed path include the way back to
  // the start.
  for (size_t i = 1; i < m_internal.size(); ++i) {
    Internal& b = m_internal[i];
    const Internal& a = m_internal[i - 1];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const auto segment = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    b.length = a.length + segment;
    // Each segment counts at the mean speed factor of its ends, with 100 as normal: 50 units at
    // factor 50 add 100, at factor 100 they add 50.
    m_time += segment / (((a.speed + b.speed) * 0.5f) / 100.0f);
  }
  if (!m_internal.empty()) {
    m_internal.front().length = 0;
    m_length = m_internal.back().length;
  }
}

// ---------------------------------------------------------------------------------------------
// The table

void Path_FreeAll() {
  for (PathSlot& s : g_paths) delete s.path;
  g_paths.clear();
  g_paths.shrink_to_fit();
}

void Path_InitTable() { Path_FreeAll(); }

bool Path_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // The old table goes before any check, so a failed load leaves an empty table, not the previous
  // one.
  Path_FreeAll();
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size)) return Archive_Damaged("the path chunk lies outside the archive");
  uint32_t count = 0;
  if (size < 4 || !view.U32(at, &count)) return Archive_Damaged("the path chunk has no count");
  // The size was checked to be at least 4, so size - 4 cannot wrap, and the product is taken in 64
  // bits. A 12-byte chunk has room for 2 offsets. The bound also limits the allocations below, and
  // ids fit int32_t.
  if (count > INT32_MAX || uint64_t{count} * 4 > size - 4) {
    return Archive_Damaged("%u paths do not fit the path chunk", count);
  }
  struct Entry {
    const char* name = nullptr;
    int32_t kind = 0, closed = 0, precision = 0, points = 0;
    uint64_t pointsAt = 0;
  };
  std::vector<Entry> entries(count);
  std::vector<bool> present(count, false);
  // Every entry is checked before the first path is built.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    view.U32(at + 4 + uint64_t{i} * 4, &offset);
    // A zero offset is a gap: the slot stays empty, so later paths keep their index as id.
    if (offset == 0) continue;
    Entry& e = entries[i];
    uint32_t name = 0;
    if (!view.U32(offset, &name) || !view.I32(offset + 4, &e.kind) || !view.I32(offset + 8, &e.closed) ||
        !view.I32(offset + 12, &e.precision) || !view.I32(offset + 16, &e.points)) {
      return Archive_Damaged("path %u lies outside the archive", i);
    }
    if (!view.Text(name, &e.name)) return Archive_Damaged("the name of path %u lies outside the archive", i);
    // Five 4-byte fields come before the points, and each point is three floats, 12 bytes.
    e.pointsAt = uint64_t{offset} + 20;
    if (e.points < 0 || !view.Fits(e.pointsAt, uint64_t(e.points) * 12)) {
      return Archive_Damaged("the %d points of path %u do not fit the archive", e.points, i);
    }
    present[i] = true;
  }
  g_paths.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!present[i]) continue;
    const Entry& e = entries[i];
    std::vector<PathNode> points(static_cast<size_t>(e.points));
    for (int32_t k = 0; k < e.points; ++k) {
      const uint64_t p = e.pointsAt + uint64_t(k) * 12;
      view.F32(p, &points[k].x);
      view.F32(p + 4, &points[k].y);
      view.F32(p + 8, &points[k].speed);
    }
    auto* path = new Path;
    path->Load(e.kind, e.closed != 0, e.precision, std::move(points));
    g_paths[i].path = path;
    g_paths[i].name = e.name != nullptr ? e.name : "";
  }
  return true;
}

int32_t Path_GetCount() { return static_cast<int32_t>(g_paths.size()); }

bool Path_Exists(int32_t id) { return Path_Data(id) != nullptr; }

Path* Path_Data(int32_t id) {
  if (id < 0 || id >= Path_GetCount()) return nullptr;
  return g_paths[static_cast<size_t>(id)].path;
}

// The text belongs to the slot, so the pointer must not be kept across calls that change the
// table.
const char* Path_GetName(int32_t id) {
  if (!Path_Exists(id)) return "<undefined>";
  return g_paths[static_cast<size_t>(id)].name.c_str();
}

int32_t Path_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_paths.size(); ++i) {
    // Empty slots are skipped because their names are empty too; otherwise searching for "" could
    // answer a deleted id. The lowest matching id wins.
    if (g_paths[i].path != nullptr && g_paths[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// The id doubles as the name's number: with 5 slots the new path is "__newpath5". It starts
// without points, straight and closed, with precision 4.
int32_t Path_Add() {
  const int32_t id = Path_GetCount();
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", id);
  g_paths.push_back({new Path, name});
  return id;
}

int32_t Path_Duplicate(int32_t id) {
  const Path* source = Path_Data(id);
  if (source == nullptr) return -1;
  // The copy keeps its generated name; Assign carries over only the path's settings and points.
  const int32_t copy = Path_Add();
  g_paths[static_cast<size_t>(copy)].path->Assign(source);
  return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
  const Path* from = Path_Data(source);
  if (from == nullptr || target < 0 || target >= Path_GetCount()) return false;
  if (target == source) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  PathSlot& slot = g_paths[static_cast<size_t>(target)];
  // An empty slot is a valid target, so a deleted id can come back into use this way. The slot's
  // name is left alone.
  if (slot.path == nullptr) slot.path = new Path;
  slot.path->Assign(from);
  return true;
}

// The slot stays in the table, so other ids do not shift and Path_GetCount still counts it.
bool Path_Delete(int32_t id) {
  if (!Path_Exists(id)) return false;
  PathSlot& slot = g_paths[static_cast<size_t>(id)];
  delete slot.path;
  slot.path = nullptr;
  slot.name.clear();
  return true;
}

// ---------------------------------------------------------------------------------------------

double Path_LengthOf(int32_t id) {
  const Path* p = Path_Data(id);
  return p != nullptr ? p->GetLength() : 0.0;
}

void Path_PointOf(int32_t id, double t, double* x, double* y, double* speed) {
  const Path* p = Path_Data(id);
  if (p == nullptr) {
    *x = 0;
    *y = 0;
    *speed = 100;
    return;
  }
  p->GetPosition(t, x, y, speed);
}

