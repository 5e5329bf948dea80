// Motion planning: stepping the calling instance towards a goal around obstacles (straight, or by
// a potential field), whole paths made of such steps, and path-finding grids whose breadth-first
// search writes a shortest cell path into a path asset.
//
// The obstacle test: a target other than -3 blocks where the caller would meet it; -3 blocks at
// any instance (checkall) or any solid instance. Main thread only; the grid search shares one
// queue and is not reentrant.
#pragma once
#include <cstdint>

class CInstance;
class Path;

struct PotentialSettings {
  float maxRotation = 30;
  float rotationStep = 10;
  float ahead = 3;
  bool onSpot = true;
};
// Numbers below 1 are stored as 1.
void MotionPlanning_SetPotential(float maxRotation, float rotationStep, float ahead, bool onSpot);
PotentialSettings MotionPlanning_Potential();

// Each answers whether the goal was reached (steps) or a path found (paths).
bool Command_LinearStep(CInstance* self, float gx, float gy, float stepsize, int32_t target, bool checkall);
bool Command_PotentialStep(CInstance* self, float gx, float gy, float stepsize, int32_t target, bool checkall);
bool Command_LinearPath(CInstance* self, int32_t path, float gx, float gy, float stepsize, int32_t target,
                        bool checkall);
bool Command_PotentialPath(CInstance* self, int32_t path, float gx, float gy, float stepsize, float factor,
                           int32_t target, bool checkall);

// A grid of hcells x vcells cells over a room area; 0 free, -1 forbidden. During a search a reached
// cell holds its distance + 1; every positive value is back to 0 when the search ends.
class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  void ClearAll();
  void ClearCell(int32_t h, int32_t v);
  void AddCell(int32_t h, int32_t v);
  int32_t GetCell(int32_t h, int32_t v) const;  // -1 outside
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddInstance(CInstance* instance, bool precise);
  // False (the path untouched) when an end lies outside, on a forbidden cell, or cannot be reached.
  bool FindPath(Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowdiag);
  void Draw() const;

  int32_t HCells() const { return m_hcells; }
  int32_t VCells() const { return m_vcells; }

 private:
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  void Walk(Path* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
            bool allowdiag) const;

  int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_hcells, m_vcells;
  int32_t* m_cells;
  int32_t m_cellCount;
};

// The largest grid mp_grid_create makes (hcells x vcells).
constexpr int64_t kMpGridMaxCells = int64_t{1} << 24;
// A new grid in the first empty slot; -1 (nothing made) for sizes or counts below 1 or too many cells.
int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
CGrid* MpGrid_Get(int32_t id);  // null outside the table or for an empty slot
void MpGrid_Destroy(int32_t id);
void MpGrid_FreeAll();
// The ds_grid copy, with its two reports.
void MpGrid_ToDsGrid(int32_t source, int32_t destination);
