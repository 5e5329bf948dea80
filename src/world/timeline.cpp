/*
 * Holds each timeline as two parallel arrays, one of tagged entries and one of steps, and keeps
 * the table that owns the timelines. Loading builds events from the archive in stored order;
 * scripts added later are inserted by step, and the position lookups count on rising steps.
 * Preparing comes after loading: TimeLine_PrepareAll names the timeline in the event context, then
 * Prepare adds each moment's step before handing over its event.
 */
#include "world/timeline.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/chunk_image.h"
#include "world/object_type.h"
#include "runtime/asset_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"


namespace {

constexpr uint64_t kActionCodeIndexOffset = 32;

// Only events are owned. A script entry is a bare number with its low bit set and must not reach
// delete.
void DeleteEntry(TimeLineEntry e) {
  if (e != 0 && !TimeLineEntry_IsScript(e)) delete TimeLineEntry_Event(e);
}

AssetTable<CTimeLine> g_timelines;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

// New slots are zeroed so that Clear can run over a timeline whose loading stopped halfway.
void CTimeLine::Resize(int32_t count) {
  m_entries = static_cast<TimeLineEntry*>(Memory_Realloc(m_entries, sizeof(TimeLineEntry) * size_t(count)));
  m_steps = static_cast<int32_t*>(Memory_Realloc(m_steps, sizeof(int32_t) * size_t(count)));
  for (int32_t i = m_count; i < count; ++i) {
    m_entries[i] = 0;
    m_steps[i] = 0;
  }
  m_count = count;
}

// The word at entry is the name offset, read by TimeLine_LoadChunk. The moment count follows at
// +4, then 8 bytes a moment: for moment 2 the step is at +24 and the action list offset at +28.
// After a false the timeline may be partly filled, and the caller deletes it.
bool CTimeLine::LoadFromChunk(const ChunkImage& image, uint64_t entry) {
  Clear();
  uint32_t moments = 0;
  if (!image.U32(entry + 4, &moments) || !image.Fits(entry + 8, uint64_t(moments) * 8)) {
    ChunkImage_SetError("TMLN: a timeline's moment table lies outside the archive");
    return false;
  }
  if (moments > 0) Resize(static_cast<int32_t>(moments));
  for (uint32_t k = 0; k < moments; ++k) {
    uint32_t list = 0, actions = 0;
    // These two reads go unchecked because the Fits test above covered the whole moment table.
    image.I32(entry + 8 + 8 * uint64_t(k), &m_steps[k]);
    image.U32(entry + 12 + 8 * uint64_t(k), &list);
    if (!image.U32(list, &actions) || !image.Fits(uint64_t(list) + 4, uint64_t(actions) * 4)) {
      ChunkImage_SetError("TMLN: the action list of moment %u lies outside the archive", k);
      return false;
    }
    int32_t codeIndex = -1;
    // Only the first action of a list is used. A moment without actions still gets an event, just
    // with no code loaded.
    if (actions > 0) {
      uint32_t action = 0;
      image.U32(uint64_t(list) + 4, &action);
      if (!image.I32(uint64_t(action) + kActionCodeIndexOffset, &codeIndex)) {
        ChunkImage_SetError("TMLN: the action of moment %u lies outside the archive", k);
        return false;
      }
    }
    auto* event = new CEvent();
    m_entries[k] = reinterpret_cast<TimeLineEntry>(event);
    if (actions > 0) event->LoadFromCodeIndex(codeIndex);
  }
  return true;
}

// Resets the pointers as well as freeing, so the timeline can be loaded, extended or cleared
// again.
void CTimeLine::Clear() {
  for (int32_t i = 0; i < m_count; ++i) DeleteEntry(m_entries[i]);
  Memory_Free(m_entries);
  Memory_Free(m_steps);
  m_entries = nullptr;
  m_steps = nullptr;
  m_count = 0;
}

bool CTimeLine::Prepare() {
  Event_SetContextType(EVENT_TIMELINE);
  for (int32_t i = 0; i < m_count; ++i) {
    Event_SetContextNumber(m_steps[i]);
    // Script moments give a null event here and are skipped.
    if (CEvent* e = TimeLineEntry_Event(m_entries[i])) e->Prepare();
  }
  return true;
}

TimeLineEntry CTimeLine::GetMomentEvent(int32_t i) const { return i >= 0 && i < m_count ? m_entries[i] : 0; }

int32_t CTimeLine::GetMomentTime(int32_t i) const { return i >= 0 && i < m_count ? m_steps[i] : 0; }

int32_t CTimeLine::FindMoment(int32_t step) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_steps[i] == step) return i;
  }
  return -1;
}

// Answers m_count when every step lies before the position. With steps 10, 20, 30, position 15
// gives 1 and 31 gives 3.
int32_t CTimeLine::FindFirstAtOrAfter(double position) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_steps[i] >= position) return i;
  }
  return m_count;
}

// Scans from the end; with steps 10, 20, 30, position 15 gives 0 and 5 gives -1.
int32_t CTimeLine::FindLastAtOrBefore(double position) const {
  for (int32_t i = m_count - 1; i >= 0; --i) {
    if (m_steps[i] <= position) return i;
  }
  return -1;
}

void CTimeLine::AddMomentScript(int32_t step, int32_t script) {
  const int32_t last = FindLastAtOrBefore(step);
  // An existing moment is left as it is; replacing is SetMomentScript's work.
  if (last >= 0 && m_steps[last] == step) return;
  const int32_t at = last + 1;
  Resize(m_count + 1);
  // m_count already includes the new slot, hence the - 1. Adding 20 to steps 10, 30 gives at = 1
  // and moves one element.
  std::memmove(m_entries + at + 1, m_entries + at, sizeof(TimeLineEntry) * size_t(m_count - 1 - at));
  std::memmove(m_steps + at + 1, m_steps + at, sizeof(int32_t) * size_t(m_count - 1 - at));
  m_steps[at] = step;
  // Script 5 is stored as 11. Going through uint32_t stops a negative index from spreading its
  // sign into the upper bits before the doubling.
  m_entries[at] = static_cast<TimeLineEntry>(static_cast<uint32_t>(script)) * 2 + 1;
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
  const int32_t i = FindMoment(step);
  if (i < 0) return;
  // The old event must go before its only pointer is overwritten.
  DeleteEntry(m_entries[i]);
  m_entries[i] = static_cast<TimeLineEntry>(static_cast<uint32_t>(script)) * 2 + 1;
}

void CTimeLine::ClearMoment(int32_t step) {
  // Without this an empty timeline would reach m_steps[-1], as the clamp below would set i to -1.
  if (m_count == 0) return;
  int32_t i = FindFirstAtOrAfter(step);
  if (i >= m_count) i = m_count - 1;
  if (m_steps[i] != step) return;
  DeleteEntry(m_entries[i]);
  std::memmove(m_entries + i, m_entries + i + 1, sizeof(TimeLineEntry) * size_t(m_count - 1 - i));
  std::memmove(m_steps + i, m_steps + i + 1, sizeof(int32_t) * size_t(m_count - 1 - i));
  --m_count;
  // The arrays are given up with the last moment; until then they keep their size and the next
  // Resize fits them.
  if (m_count == 0) {
    Memory_Free(m_entries);
    Memory_Free(m_steps);
    m_entries = nullptr;
    m_steps = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The table

void TimeLine_Init() { g_timelines.Clear(); }

void TimeLine_Free() { g_timelines.Clear(); }

bool TimeLine_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  ChunkImage_ClearError();
  const ChunkImage img{image, imageSize};
  const uint64_t base = img.OffsetOf(data);
  uint32_t count = 0;
  if (base == UINT64_MAX || !img.Fits(base, size) || size < 4 || !img.U32(base, &count)) {
    ChunkImage_SetError("TMLN: the chunk lies outside the archive");
    return false;
  }
  // Computed in 64 bits, as a count of 0x40000000 times 4 would wrap to 0 in 32.
  if (uint64_t(count) * 4 + 4 > size) {
    ChunkImage_SetError("TMLN: %u timelines do not fit the chunk", count);
    return false;
  }
  // Everything is built aside and handed to the table only when the last record has passed, so a
  // failure costs just these temporaries.
  std::vector<CTimeLine*> timelines(count, nullptr);
  std::vector<const char*> names(count, nullptr);
  auto discard = [&] {
    for (CTimeLine* t : timelines) delete t;
    return false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0, nameOffset = 0;
    img.U32(base + 4 + 4 * uint64_t(i), &entry);
    // A zero offset leaves a null slot, which keeps the indexes of later timelines unchanged.
    if (entry == 0) continue;
    if (!img.U32(entry, &nameOffset) || !img.Text(nameOffset, &names[i])) {
      ChunkImage_SetError("TMLN: timeline %u: its name lies outside the archive", i);
      return discard();
    }
    timelines[i] = new CTimeLine();
    if (!timelines[i]->LoadFromChunk(img, entry)) return discard();
  }
  g_timelines.Replace(static_cast<int32_t>(count), timelines.data(), names.data());
  return true;
}

bool TimeLine_PrepareAll() {
  for (int32_t i = 0; i < g_timelines.Count(); ++i) {
    CTimeLine* timeline = g_timelines.Data(i);
    if (timeline == nullptr) continue;
    // Must precede Prepare, which sets only the event type and the step.
    Event_SetContextObject(i);
    timeline->Prepare();
  }
  return true;
}

int32_t TimeLine_Count() { return g_timelines.Count(); }

bool TimeLine_Exists(int32_t index) { return g_timelines.Exists(index); }

CTimeLine* TimeLine_Data(int32_t index) { return g_timelines.Data(index); }

const char* TimeLine_NameOf(int32_t index) { return g_timelines.NameOf(index); }

int32_t TimeLine_FindByName(const char* text) { return g_timelines.FindByName(text); }

int32_t TimeLine_Add() {
  char name[32];
  // The number is the count before the append: with three entries the name is __newtimeline3.
  std::snprintf(name, sizeof name, "__newtimeline%d", g_timelines.Count());
  return g_timelines.Append(new CTimeLine(), name);
}

// The entry stays, empty: instances and the timeline pass name timelines by index.
bool TimeLine_Delete(int32_t index) { return g_timelines.Delete(index); }
