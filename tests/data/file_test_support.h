// Test support for the file layer: a fresh temporary home with its save area and program folder,
// the environment restored afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/ds_test_support.h"
#include "data/file_builtins.h"
#include "data/file_layer.h"

namespace filetest {

namespace fs = std::filesystem;

// The parent folders are made first because opening an ofstream does not create them. Binary mode
// keeps line ends such as \r\n exactly as given.
inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SavedEnv {
 public:
  // An unset variable leaves m_value without a value, unlike one set to an empty text, so the
  // destructor knows whether to restore or unset. The value is copied because a later setenv may
  // invalidate getenv's pointer; the name is not, so it must outlive the object, as a string
  // literal does.
  explicit SavedEnv(const char* name) : m_name(name) {
    if (const char* v = std::getenv(name)) m_value = v;
  }
  ~SavedEnv() {
    if (m_value) {
      setenv(m_name, m_value->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_value;
};

class FileTest : public dst::DsTest {
 protected:
  static void SetUpTestSuite() {
    dst::DsTest::SetUpTestSuite();
    // gtest calls this once per suite built on the fixture, so the flag keeps the registration to
    // once per process.
    static bool registered = false;
    if (!registered) {
      File_RegisterFunctions();
      registered = true;
    }
  }

  void SetUp() override {
    dst::DsTest::SetUp();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    m_root =
        fs::path(testing::TempDir()) / (std::string("lumenar_files_") + info->test_suite_name() + "_" + info->name());
    // An interrupted run may have left a folder of the same name behind.
    fs::remove_all(m_root);
    home = m_root / "home";
    data = m_root / "xdg_data";
    config = m_root / "xdg_config";
    program = m_root / "program";
    fs::create_directories(home);
    fs::create_directories(program);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    LoadSave_SetProgramFolder(program.c_str());
    FileWhitelist_Clear();
    save = data / "Tarn";
  }

  void TearDown() override {
    File_CloseAll();
    FileWhitelist_Clear();
    LoadSave_SetGameName("Tarn");  // drops the cached root of this test's home
    std::error_code ec;
    // Gives the owner access to the root again in case a test took it away, since the removal
    // needs it. Errors go to ec instead of being thrown.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_root, ec);
    dst::DsTest::TearDown();
  }

  std::string SaveRoot() const { return save.string() + "/"; }
  std::string ProgramRoot() const { return program.string() + "/"; }

  fs::path home, data, config, program, save;

 private:
  fs::path m_root;
  // Built with the fixture, before SetUp changes the variables, and destroyed after TearDown, so
  // the earlier values come back last.
  SavedEnv m_home{"HOME"};
  SavedEnv m_data{"XDG_DATA_HOME"};
  SavedEnv m_config{"XDG_CONFIG_HOME"};
};

}  // namespace filetest
