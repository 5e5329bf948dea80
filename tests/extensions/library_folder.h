// Test support: a program folder holding the fixture libraries (ext_fixture.so, and
// sub/libext_dependent.so beside its dependency sub/libext_sibling.so) and an empty save area,
// named for the running test and removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/file_layer.h"

namespace extfix {

inline const std::filesystem::path& FixtureDir() {
  static const std::filesystem::path dir = LUMENAR_NET_FIXTURE_DIR;
  return dir;
}

class LibraryFolder {
 public:
  LibraryFolder() {
    namespace fs = std::filesystem;
    // current_test_info() is null while no test runs, so build the object inside a test or its
    // SetUp; as a global it would dereference null here. The suite and test names keep the folders
    // apart: suite A, test B gives lumenar_ext_A_B.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_ext_") + info->test_suite_name() + "_" + info->name());
    // Clears what an interrupted run left behind; copy_file below throws when its target already
    // exists.
    fs::remove_all(root_);
    program_ = root_ / "program";
    save_ = root_ / "data" / "Tarn";
    fs::create_directories(program_ / "sub");
    fs::create_directories(save_);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    LoadSave_SetProgramFolder(program_.c_str());
    // The copy loses the lib prefix here, while the two files in sub keep theirs.
    fs::copy_file(FixtureDir() / "libext_fixture.so", program_ / "ext_fixture.so");
    fs::copy_file(FixtureDir() / "libext_dependent.so", program_ / "sub" / "libext_dependent.so");
    fs::copy_file(FixtureDir() / "libext_sibling.so", program_ / "sub" / "libext_sibling.so");
  }
  ~LibraryFolder() {
    LoadSave_SetProgramFolder("");
    std::filesystem::remove_all(root_);
  }
  // The destructor deletes the tree, so a copy going out of scope would remove the folder from
  // under the object still using it.
  LibraryFolder(const LibraryFolder&) = delete;
  LibraryFolder& operator=(const LibraryFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Program() const { return program_; }
  const std::filesystem::path& Save() const { return save_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path program_;
  std::filesystem::path save_;
};

}  // namespace extfix
