#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  // Death tests re-run the program from the start, which is safe with the helper threads some
  // tests leave behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each test program gets a temporary folder of its own, so runs side by side never share files.
  // A re-run death-test child inherits its parent's folder and leaves its removal to the parent.
  std::string ownFolder;
  if (std::getenv("LUMENAR_TEST_TMPDIR") == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumenar-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      ownFolder = pattern;
      setenv("LUMENAR_TEST_TMPDIR", ownFolder.c_str(), 1);
      setenv("TEST_TMPDIR", (ownFolder + "/").c_str(), 1);
    }
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!ownFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(ownFolder, ec);
  }
  return result;
}
