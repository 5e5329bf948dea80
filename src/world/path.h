// Paths: lists of points with speed factors, straight or smooth, open or closed, turned into
// internal points with cumulative lengths so a position and a speed can be read at any fraction of
// the length. The path table holds the archive's paths and those made while running; ids are slot
// indices, slots are never reused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PathNode {
  float x = 0;
  float y = 0;
  float speed = 100;
};

class Path {
 public:
  struct Internal {
    float x, y, speed, length;  // length: from the first internal point
  };

  // Outside 0 .. count - 1: {0, 0, 1}.
  PathNode GetPoint(int32_t n) const;
  // Values at a fraction of the length; without internal points 0, 0 and speed 100.
  void GetPosition(double t, double* x, double* y, double* speed) const;
  float GetLength() const { return m_length; }
  float GetTime() const { return m_time; }
  int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  const std::vector<Internal>& InternalPoints() const { return m_internal; }

  void SetKind(int32_t kind);  // anything but 0 and 1 becomes 0
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);  // clamped to 0..8
  // The archive's fields as stored, then one rebuild.
  void Load(int32_t kind, bool closed, int32_t precision, std::vector<PathNode> points);

  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t n, float x, float y, float speed);  // 0 <= n <= count
  void ChangePoint(int32_t n, float x, float y, float speed);  // 0 <= n < count
  void DeletePoint(int32_t n);
  void Clear();
  void Reverse();
  void Shift(float dx, float dy);
  void Mirror();
  void Flip();
  void Rotate(float angle);
  void Rescale(float xscale, float yscale);
  void Append(const Path* other);
  void Assign(const Path* other);

 private:
  void Rebuild();
  void BuildStraight();
  void BuildSmooth();
  void Subdivide(const PathNode& a, const PathNode& q, const PathNode& b, int32_t depth);
  void Centre(float* cx, float* cy) const;

  std::vector<PathNode> m_points;
  std::vector<Internal> m_internal;
  int32_t m_kind = 0;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
  float m_time = 0;
};

// The table.
void Path_InitTable();
void Path_FreeAll();
// Reads the PATH chunk (offsets from the start of the image); false, with a reason, when a count,
// offset or point list does not fit the image.
bool Path_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
int32_t Path_GetCount();
bool Path_Exists(int32_t id);
Path* Path_Data(int32_t id);  // null outside the table or for an empty slot
const char* Path_GetName(int32_t id);  // "<undefined>" when there is no path
int32_t Path_FindByName(const char* name);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t id);  // -1 when the source is missing
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t id);

// Path following's view of a path: its length (0 when missing) and its point and speed factor at a
// fraction (0, 0 and 100 when missing).
double Path_LengthOf(int32_t id);
void Path_PointOf(int32_t id, double t, double* x, double* y, double* speed);
// The path builtins of the resource group.
void Path_AddResourceRows();
