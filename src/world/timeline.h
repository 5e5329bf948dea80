// Timelines: moments sorted by step, each running an archive event or a script attached at run
// time; the timeline table, the TMLN chunk and the timeline builtins.
#pragma once
#include <cstddef>
#include <cstdint>

class CEvent;
struct ChunkImage;

// A moment's entry: a CEvent*, or a script index tagged as index * 2 + 1, or 0 for none.
using TimeLineEntry = uintptr_t;
inline bool TimeLineEntry_IsScript(TimeLineEntry e) { return (e & 1u) != 0; }
inline int32_t TimeLineEntry_Script(TimeLineEntry e) { return static_cast<int32_t>(e >> 1); }
inline CEvent* TimeLineEntry_Event(TimeLineEntry e) {
  return TimeLineEntry_IsScript(e) ? nullptr : reinterpret_cast<CEvent*>(e);
}

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads a TMLN entry; false (with the reason in ChunkImage_LastError) when it does not fit.
  bool LoadFromChunk(const ChunkImage& image, uint64_t entryOffset);
  void Clear();
  bool Prepare();
  int32_t GetMomentCount() const { return m_count; }
  TimeLineEntry GetMomentEvent(int32_t i) const;
  int32_t GetMomentTime(int32_t i) const;
  int32_t FindMoment(int32_t step) const;
  int32_t FindFirstAtOrAfter(double position) const;
  int32_t FindLastAtOrBefore(double position) const;
  void AddMomentScript(int32_t step, int32_t script);
  void SetMomentScript(int32_t step, int32_t script);
  void ClearMoment(int32_t step);

  int32_t m_count = 0;
  TimeLineEntry* m_entries = nullptr;
  int32_t* m_steps = nullptr;

 private:
  void Resize(int32_t count);
};

void TimeLine_Init();
void TimeLine_Free();
// Reads the TMLN chunk; every offset and count is checked against the image. A bad record leaves
// the table as it was and answers false, with the reason in ChunkImage_LastError.
bool TimeLine_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
bool TimeLine_PrepareAll();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
// The name, or "<undefined>"; installed as the runtime's timeline-name service.
const char* TimeLine_NameOf(int32_t index);
int32_t TimeLine_FindByName(const char* text);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);

// The timeline rows of the resource group.
void TimeLine_AddResourceRows();
