/*
 * Times nested Begin and End calls and gathers them in a tree, with one node for each key under
 * each parent. Init comes first, then SetEnabled; FrameStart turns recording on, Begin and End
 * move current_ down and up the tree, and FrameEnd closes the frame, captures it and may write a
 * dump. Tree links are indices into nodes_, with the root at 0, and overhead_ holds the frame's
 * time spent inside Begin so that it can be subtracted. Results leave as text through Dump or as
 * typed values through WriteCapture.
 */
#include "devtools/profiler.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/buffer.h"
#include "data/file_layer.h"
#include "platform/timing.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/value.h"

Profiler g_Profiler;

// The text is copied into a std::string, so path must not be null.
void Profiler_SetGamePath(const char* path) { g_Profiler.gamePath = path; }

// Listed in section index order: entry 21 is DoAStep, which is the value of kSectionDoAStep.
// EntryName reads the names by that index.
const char* const kProfilerSectionNames[kProfilerSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

namespace {

constexpr size_t kFirstNodeCapacity = 128;
constexpr size_t kStackStep = 10;
constexpr size_t kFirstCaptureCapacity = 32768;

// Every number travels as a real beside the wanted buffer type; a double holds any 32-bit integer
// exactly, so counts and indices lose nothing on the way.
void WriteTyped(IBuffer* buffer, int32_t type, double value) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_REAL;
  v.real = value;
  buffer->Write(type, &v);
}

}  // namespace

uint64_t Profiler::Now() const { return static_cast<uint64_t>(clock != nullptr ? clock() : Timing_Time()); }

// Returns an index rather than a reference, because growing the vector moves the nodes.
int32_t Profiler::AppendNode(uint32_t key) {
  // Doubled when the count reaches capacity - 1, ahead of the push that would need it.
  if (nodes_.size() + 1 >= nodes_.capacity()) nodes_.reserve(nodes_.capacity() * 2);
  nodes_.push_back({key, 0, 0, -1, -1, 0});
  return static_cast<int32_t>(nodes_.size() - 1);
}

void Profiler::Init(const std::string& dumpPath, int32_t intervalSeconds) {
  // Free drops the earlier run before Reset builds a new root. Recording stays off until
  // SetEnabled(true) and the next FrameStart, so enabling ahead of Init has no effect.
  Free();
  dumpRequested_ = !dumpPath.empty();
  initialised_ = true;
  enabled_ = paused_ = inFrame_ = false;
  intervalSeconds_ = intervalSeconds;
  lastDump_ = 0;
  frameStart_ = 0;
  overhead_ = 0;
  stack_.reserve(kStackStep);
  nodes_.reserve(kFirstNodeCapacity);
  DevTools_SetProfilerRecording(false);
  Reset();
  // Capture and dump file exclude each other: with a dump path, no per-frame data piles up in
  // memory.
  captureOn_ = !dumpRequested_;
  if (captureOn_) capture_.reserve(kFirstCaptureCapacity);
  if (dumpRequested_) {
    // A bare file name lands in the save area.
    if (dumpPath.find('/') == std::string::npos) {
      char mapped[1024];
      LoadSave_GetSavePath(mapped, sizeof mapped, dumpPath.c_str());
      dumpPath_ = mapped;
    } else {
      dumpPath_ = dumpPath;
    }
  }
}

void Profiler::Free() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<Frame>().swap(stack_);
  std::vector<ProfilerNode>().swap(nodes_);
  std::vector<int32_t>().swap(capture_);
  captureOn_ = false;
  dumpPath_.clear();
  initialised_ = enabled_ = false;
  DevTools_SetProfilerRecording(false);
}

void Profiler::Reset() {
  frameCount_ = 0;
  frameTimeTotal_ = stepTimeTotal_ = framePeriodTotal_ = lastStepTime_ = 0;
  stack_.clear();
  nodes_.clear();
  if (nodes_.capacity() < kFirstNodeCapacity) nodes_.reserve(kFirstNodeCapacity);
  // The root takes index 0 and key 0 and is the parent of each outermost Begin.
  current_ = AppendNode(0);
}

void Profiler::SetEnabled(bool on) {
  enabled_ = on;
  // Switching on only sets the flag; FrameStart starts the recording, so it begins on a frame
  // boundary.
  if (!on) DevTools_SetProfilerRecording(false);
}

void Profiler::SetPaused(bool on) {
  paused_ = on;
  if (on) DevTools_SetProfilerRecording(false);
}

void Profiler::Begin(int32_t kind, int32_t index) {
  const uint64_t t0 = Now();
  // Kind 6 with index 21 gives 0x60000015: the kind in the top four bits, the index in the lower
  // 28.
  const uint32_t key = static_cast<uint32_t>(kind) << 28 | (static_cast<uint32_t>(index) & 0x0FFFFFFFu);
  int32_t last = -1;
  int32_t found = -1;
  // Only the children of the current node are searched, so one function called from two parents
  // gets two nodes. When nothing matches, last is the final sibling, to which the new node is
  // linked.
  for (int32_t n = nodes_[static_cast<size_t>(current_)].firstChild; n >= 0; n = nodes_[static_cast<size_t>(n)].nextSibling) {
    if (nodes_[static_cast<size_t>(n)].key == key) {
      found = n;
      break;
    }
    last = n;
  }
  if (found < 0) {
    found = AppendNode(key);
    if (last < 0) {
      nodes_[static_cast<size_t>(current_)].firstChild = found;
    } else {
      nodes_[static_cast<size_t>(last)].nextSibling = found;
    }
  }
  current_ = found;
  if (stack_.size() == stack_.capacity()) stack_.reserve(stack_.capacity() + kStackStep);
  stack_.push_back({kind, index, found, 0});
  const uint64_t t1 = Now();
  overhead_ += t1 - t0;
  // Start times have the overhead taken off. With t0 = 100, t1 = 103 and no earlier overhead,
  // start is 100; a nested Begin from 110 to 112 raises overhead_ to 5 and starts at 107.
  stack_.back().start = t1 - overhead_;
}

void Profiler::End() {
  const uint64_t now = Now();
  if (stack_.empty()) return;  // no Begin of this recording is open
  const Frame frame = stack_.back();
  stack_.pop_back();
  // Continuing those numbers, the inner End at 120 gives 120 - 5 - 107 = 8, and the outer End at
  // 125 gives 125 - 5 - 100 = 20: the 22 since its Begin less the 2 spent in the nested one.
  const uint64_t elapsed = now - overhead_ - frame.start;
  ProfilerNode& node = nodes_[static_cast<size_t>(frame.node)];
  node.calls += 1;
  node.totalTime += elapsed;
  node.frameTime += static_cast<uint32_t>(elapsed);
  current_ = stack_.empty() ? 0 : stack_.back().node;
}

void Profiler::FrameStart() {
  // Without Init there is no root node to record under.
  if (!initialised_ || !enabled_ || paused_) {
    DevTools_SetProfilerRecording(false);
    // A zero start keeps the idle gap out of framePeriodTotal_ when recording resumes.
    frameStart_ = 0;
    return;
  }
  DevTools_SetProfilerRecording(true);
  inFrame_ = true;
  lastOverhead_ = overhead_;
  overhead_ = 0;
  // Entries left open when recording stopped in mid-frame must not become parents in this one.
  stack_.clear();
  current_ = 0;
  const uint64_t now = Now();
  if (frameStart_ != 0) framePeriodTotal_ += now - frameStart_;
  frameStart_ = now;
}

void Profiler::FrameEnd() {
  // Cleared even when nothing is recorded, as WriteCapture sends only a 0 while it is set.
  inFrame_ = false;
  if (!g_ProfilerRecording) return;
  frameCount_ += 1;
  const uint64_t frameTime = Now() - overhead_ - frameStart_;
  frameTimeTotal_ += frameTime;
  if (captureOn_) {
    const size_t need = capture_.size() + nodes_.size() * 3 + 3;
    if (need > capture_.capacity()) {
      size_t capacity = capture_.capacity() > 0 ? capture_.capacity() : kFirstCaptureCapacity;
      while (capacity < need) capacity *= 2;
      capture_.reserve(capacity);
    }
    capture_.push_back(static_cast<int32_t>(frameTime));
    capture_.push_back(static_cast<int32_t>(lastStepTime_));
    capture_.push_back(static_cast<int32_t>(nodes_.size()));
    // A frame's record is three words, then three more per node. Four nodes take 3 + 12 = 15
    // words, while a lone root is counted but not written.
    if (nodes_.size() > 1) {
      for (const ProfilerNode& node : nodes_) {
        const auto kind = static_cast<int32_t>(node.key >> 28);
        const auto index = static_cast<int32_t>(node.key & 0x0FFFFFFFu);
        capture_.push_back(kind * 100000 + index);
        capture_.push_back(static_cast<int32_t>(node.frameTime));
        // Both links share a word, the sibling in the high half: sibling 3 with no child gives
        // 0x0003FFFF.
        capture_.push_back(static_cast<int32_t>(static_cast<uint32_t>(node.nextSibling) << 16 |
                                                (static_cast<uint32_t>(node.firstChild) & 0xFFFFu)));
      }
    }
  }
  // Cleared only after the capture has read it; calls and totalTime keep adding up across frames.
  for (ProfilerNode& node : nodes_) node.frameTime = 0;
  if (dumpRequested_ && intervalSeconds_ >= 1) {
    const uint64_t now = Now();
    // The first recorded frame only sets the reference time. An interval of 5 then means more than
    // 5,000,000 microseconds between dumps, and below 1 there are no timed dumps.
    if (lastDump_ == 0) {
      lastDump_ = now;
    } else if (now - lastDump_ > static_cast<uint64_t>(intervalSeconds_) * 1000000u) {
      Dump();
      lastDump_ = now;
    }
  }
}

void Profiler::BeginStep() {
  // Taken ahead of Begin and with the overhead already off. EndStep must come in the same frame,
  // because FrameStart sets overhead_ back to 0.
  stepStart_ = Now() - overhead_;
  lastStepTime_ = 0;
  Begin(kProfilerKindSection, kSectionDoAStep);
}

void Profiler::EndStep() {
  End();
  lastStepTime_ = Now() - overhead_ - stepStart_;
  stepTimeTotal_ += lastStepTime_;
}

std::string Profiler::EntryName(uint32_t key) const {
  const int32_t kind = static_cast<int32_t>(key >> 28);
  const int32_t index = static_cast<int32_t>(key & 0x0FFFFFFFu);
  if (kind == kProfilerKindSection && index < kProfilerSectionCount) {
    return std::string("[") + kProfilerSectionNames[index] + "]";
  }
  if (kind == kProfilerKindBuiltin && index < BuiltinFunctionTable.count) return BuiltinFunctionTable.records[index].name;
  if (kind == kProfilerKindCode) {
    for (CCode* unit = g_CodeList; unit != nullptr; unit = unit->m_next) {
      if (unit->m_index == index && unit->m_name != nullptr) return unit->m_name;
    }
  }
  return "<?>";
}

std::string Profiler::DumpText(const char* gamePath, const char* osName) const {
  struct Merged {
    uint64_t calls = 0;
    uint64_t time = 0;
  };
  std::map<uint32_t, Merged> merged;
  // Starts at 1 to leave out the root, whose key 0 would otherwise pass for builtin 0. Nodes with
  // the same key under different parents are added together.
  for (size_t i = 1; i < nodes_.size(); ++i) {
    Merged& m = merged[nodes_[i].key];
    m.calls += nodes_[i].calls;
    m.time += nodes_[i].totalTime;
  }
  std::vector<std::pair<uint32_t, Merged>> lines(merged.begin(), merged.end());
  // The map hands over its entries in key order, and the stable sort keeps that order between
  // equal times.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second.time > b.second.time; });

  std::string out;
  char line[1023];
  auto add = [&out, &line](int written) {
    (void)written;
    out += line;
    out += '\n';
  };
  // With no frame recorded the per-frame figures read 0.
  const double frames = frameCount_ > 0 ? frameCount_ : 0;
  auto perFrame = [frames](double value) { return frames > 0 ? value / frames : 0.0; };
  const double frameMs = static_cast<double>(frameTimeTotal_) / 1000.0;
  const double stepMs = static_cast<double>(stepTimeTotal_) / 1000.0;
  add(std::snprintf(line, sizeof line, "%s (%s)\n", gamePath != nullptr ? gamePath : "", osName));
  add(std::snprintf(line, sizeof line, "%-30s %d", "Frame Count:", frameCount_));
  add(std::snprintf(line, sizeof line, "%-30s %d", "Frame total ms:", static_cast<int>(static_cast<float>(frameMs))));
  add(std::snprintf(line, sizeof line, "%-30s %.2f", "Average frame time(ms):", perFrame(frameMs)));
  add(std::snprintf(line, sizeof line, "%-30s %.2f", "Average step time(ms):", perFrame(stepMs)));
  line[0] = '\0';
  add(0);
  add(std::snprintf(line, sizeof line, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"));
  for (const auto& [key, m] : lines) {
    const double time = static_cast<double>(m.time);
    const double perCall = m.calls > 0 ? time / static_cast<double>(m.calls) * 0.001 : 0.0;
    // Microseconds become milliseconds here: 2500 over 10 frames and 5 calls prints 0.250 per
    // frame, 0.500 per call and 0.500 calls. Times include nested entries, so the lines add up to
    // more than the frame.
    add(std::snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f", EntryName(key).c_str(), perFrame(time) * 0.001,
                      perCall, perFrame(static_cast<double>(m.calls))));
  }
  return out;
}

bool Profiler::Dump() {
  DebugConsole.Output("Dumping profile data to %s\n", dumpPath_.c_str());
  const std::string text = DumpText(gamePath.c_str(), "Linux");
  if (dumpPath_.empty() || !File_WritePlain(dumpPath_.c_str(), text.data(), static_cast<int64_t>(text.size()))) {
    DebugConsole.Output("...FAILED to open file\n");
    return false;
  }
  return true;
}

void Profiler::WriteCapture(IBuffer* buffer) {
  if (buffer == nullptr) return;
  // Nothing is reset on this path, so the totals and the capture wait for the next request.
  if (inFrame_ || frameCount_ == 0) {
    WriteTyped(buffer, kBufferS32, 0);
    return;
  }
  WriteTyped(buffer, kBufferS32, frameCount_);
  WriteTyped(buffer, kBufferF32, static_cast<double>(frameTimeTotal_) / 1000.0);
  WriteTyped(buffer, kBufferF32, static_cast<double>(stepTimeTotal_) / 1000.0);
  WriteTyped(buffer, kBufferF32, static_cast<double>(framePeriodTotal_) / 1000.0);
  WriteTyped(buffer, kBufferS32, static_cast<double>(nodes_.size()));
  if (nodes_.size() > 1) {
    // Nodes go out in index order, root included, because the child and sibling links are
    // positions in this same list.
    for (const ProfilerNode& node : nodes_) {
      const uint32_t kind = node.key >> 28;
      WriteTyped(buffer, kBufferU32, kind * 100000u + (node.key & 0x0FFFFFFFu));
      WriteTyped(buffer, kBufferU32, static_cast<uint32_t>(node.calls));
      WriteTyped(buffer, kBufferU32, static_cast<uint32_t>(node.totalTime));
      WriteTyped(buffer, kBufferS32, node.firstChild);
      WriteTyped(buffer, kBufferS32, node.nextSibling);
    }
  }
  if (captureOn_) {
    WriteTyped(buffer, kBufferU32, 1);
    buffer->WriteBytes(capture_.data(), static_cast<int64_t>(capture_.size()), 4);
    capture_.clear();
  } else {
    WriteTyped(buffer, kBufferU32, 0);
  }
  Reset();
}

void Profiler::DumpAtExit() {
  if (initialised_ && dumpRequested_ && !dumpPath_.empty()) Dump();
}
