// Test support for the archive loader: a scope that puts the loader's process-wide state back,
// records what the loader would show or end the process with, and helpers to build archives with
// the writer and load them while capturing the console.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "tools/archive_writer.h"

namespace archfix {

// What the loader did instead of showing a box or ending the process.
struct Events {
  std::vector<int> exits;             // exit codes handed to the exit hook
  std::vector<std::string> boxes;     // message-box texts
  std::vector<std::string> dialogs;   // error-dialog texts
  int gameEnds = 0;
};
Events& Recorded();

// While alive: loader hooks and chunk readers at their defaults except that the process never
// ends (the exit code is recorded), boxes and dialogs are recorded, the console writes to stdout,
// and the start-up log is on. Everything the loads made is released afterwards.
class LoaderScope {
 public:
  LoaderScope();
  ~LoaderScope();
  LoaderScope(const LoaderScope&) = delete;
  LoaderScope& operator=(const LoaderScope&) = delete;

 private:
  ErrorState savedErrors_;
  RuntimeServices savedServices_;
  bool savedHeadless_;
  bool savedVersion2_;
  bool savedSteam_;
  bool savedGC_;
};

// The writer's image; fails the test when the writer refuses.
std::vector<uint8_t> Build(const lumarc::ArchiveWriter& writer, lumarc::BuiltArchive* placement = nullptr);

// Runs the pre-scan and the chunk load on the image, capturing what they write to stdout.
struct LoadResult {
  bool loaded;  // Archive_LoadChunks' answer (false when the pre-scan already failed)
  std::string out;
};
LoadResult Load(std::vector<uint8_t>& image);

// A header of the given format (and major version) with everything else at the writer's defaults.
lumarc::HeaderSpec Header(uint8_t format, uint32_t major = 1);

// Little-endian words of an image, for forging corrupt fields.
uint32_t ReadWord(const std::vector<uint8_t>& image, size_t at);
void WriteWord(std::vector<uint8_t>& image, size_t at, uint32_t value);

}  // namespace archfix
