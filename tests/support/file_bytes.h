// A file's whole contents, byte for byte, for tests that check what the program wrote.
//
//   EXPECT_EQ(zab::testing::file_bytes(folder.path() / "UdemyCoupons.txt"), "2026-12-16\n\n");
#ifndef ZAB_TESTS_SUPPORT_FILE_BYTES_H_
#define ZAB_TESTS_SUPPORT_FILE_BYTES_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zab::testing {

// The bytes of the file at `path`, or the empty text when there is none.
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_FILE_BYTES_H_
