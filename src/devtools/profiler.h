// The profiler: frame by frame, the time spent in builtins (kind 0), code units (kind 1) and
// engine sections (kind 6), arranged as a call tree. Main thread only; its own bookkeeping time is
// taken out of every measurement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

struct ProfilerNode {
  uint32_t key;  // kind << 28 | index
  uint64_t calls;
  uint64_t totalTime;
  int32_t firstChild;   // -1 none
  int32_t nextSibling;  // -1 none
  uint32_t frameTime;   // time in the current frame
};

// The engine sections, by index.
constexpr int32_t kProfilerSectionCount = 27;
extern const char* const kProfilerSectionNames[kProfilerSectionCount];
constexpr int32_t kProfilerKindBuiltin = 0;
constexpr int32_t kProfilerKindCode = 1;
constexpr int32_t kProfilerKindSection = 6;
constexpr int32_t kSectionDoAStep = 21;

class Profiler {
 public:
  // Microseconds; the platform clock unless a test sets another.
  using Clock = int64_t (*)();

  // dumpPath empty: no dump file. A path without a folder lies in the save area. Without a dump
  // file each frame's tree is also captured for the debugger link.
  void Init(const std::string& dumpPath, int32_t intervalSeconds);
  void Free();
  void FrameStart();
  void FrameEnd();
  void BeginStep();
  void EndStep();
  void Begin(int32_t kind, int32_t index);
  void End();
  void Reset();
  // Switching off (or pausing) also stops recording at once.
  void SetEnabled(bool on);
  void SetPaused(bool on);

  // The dump's text: header, totals and one line per distinct node key, largest total first.
  std::string DumpText(const char* gamePath, const char* osName) const;
  // Writes the dump file; false (reported on the debug console) when it cannot be opened.
  bool Dump();
  // The exit's dump: only when initialised, asked for and a path is set.
  void DumpAtExit();
  // For the debugger link: the totals, the tree and the per-frame capture, then a reset. During a
  // frame, or before any frame, only a 0.
  void WriteCapture(IBuffer* buffer);

  const std::vector<ProfilerNode>& Nodes() const { return nodes_; }
  size_t NodeCapacity() const { return nodes_.capacity(); }
  int32_t FrameCount() const { return frameCount_; }
  uint64_t LastFrameOverhead() const { return lastOverhead_; }
  const std::string& DumpPath() const { return dumpPath_; }
  bool CaptureOn() const { return captureOn_; }
  const std::vector<int32_t>& Capture() const { return capture_; }

  Clock clock = nullptr;
  std::string gamePath;  // the dump's first line

 private:
  struct Frame {
    int32_t kind;
    int32_t index;
    int32_t node;
    uint64_t start;
  };
  uint64_t Now() const;
  int32_t AppendNode(uint32_t key);
  std::string EntryName(uint32_t key) const;

  bool initialised_ = false;
  bool enabled_ = false;
  bool paused_ = false;
  bool inFrame_ = false;
  bool dumpRequested_ = false;
  std::string dumpPath_;
  int32_t intervalSeconds_ = 0;
  uint64_t lastDump_ = 0;
  std::vector<Frame> stack_;
  std::vector<ProfilerNode> nodes_;
  uint64_t overhead_ = 0;
  uint64_t lastOverhead_ = 0;
  int32_t frameCount_ = 0;
  uint64_t frameStart_ = 0;
  uint64_t frameTimeTotal_ = 0;
  uint64_t framePeriodTotal_ = 0;
  uint64_t stepStart_ = 0;
  uint64_t stepTimeTotal_ = 0;
  uint64_t lastStepTime_ = 0;
  int32_t current_ = 0;
  bool captureOn_ = false;
  std::vector<int32_t> capture_;
};

extern Profiler g_Profiler;
// The first line of the profiler's dumps.
void Profiler_SetGamePath(const char* path);
