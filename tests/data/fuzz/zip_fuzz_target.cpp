// The zip extraction's fuzz target: the input is written as an archive into a save area of its own
// and extracted into a folder there, which is emptied afterwards. Built with -fsanitize=fuzzer as
// zip_fuzzer (clang, LUMENAR_FUZZ); the data tests replay its saved inputs
// (tests/data/fuzz_corpus/zip) through the same function under another name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/file_layer.h"
#include "data/zip_extract.h"
#include "runtime/console.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY DataFuzz_Zip
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

namespace fs = std::filesystem;

fs::path& Root() {
  static fs::path root;
  return root;
}

// A save area below a fresh temporary folder, made once per process and removed at its exit.
const std::string& SaveArea() {
  static const std::string save = [] {
    g_ConsoleSettings.headless = true;
    fs::path& root = Root();
    root = fs::temp_directory_path() / ("lumenar_zip_fuzz_" + std::to_string(getpid()));
    fs::remove_all(root);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Root(), ec);
    });
    fs::create_directories(root / "program");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("ZipFuzz");
    LoadSave_SetProgramFolder((root / "program").c_str());
    const std::string path = (root / "data" / "ZipFuzz").string();
    fs::create_directories(path);
    return path;
  }();
  return save;
}

}  // namespace

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string& save = SaveArea();
  const std::string archive = save + "/in.zip";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Zip_Unzip(archive.c_str(), (save + "/out").c_str());
  std::error_code ec;
  fs::remove_all(save + "/out", ec);
  return 0;
}
