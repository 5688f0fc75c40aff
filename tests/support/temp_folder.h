// A folder of its own for one test, removed with everything in it when the test ends.
//
//   zab::testing::TempFolder folder;
//   std::string path = (folder.path() / "UdemyCoupons.txt").string();
#ifndef ZAB_TESTS_SUPPORT_TEMP_FOLDER_H_
#define ZAB_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zab::testing {

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = std::filesystem::temp_directory_path() / ("zab-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("cannot make a temporary folder");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_TEMP_FOLDER_H_
