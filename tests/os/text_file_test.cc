#include "os/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/run_failure.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_text.h"
#include "tests/support/temp_folder.h"

namespace zab::os {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  std::string contents(const std::string& path) { return testing::file_bytes(path); }

  testing::TempFolder temp_;
  const std::filesystem::path& folder_ = temp_.path();
};

TEST_F(TextFileTest, EmptiesAnExistingFileAndWritesThePlatformsLineEnds) {
  const std::string path = (folder_ / "UdemyCoupons.txt").string();
  std::ofstream(path) << "an older and much longer content\n";
  TextFile file(path);
  EXPECT_EQ(contents(path), "");
  file.write("2026-12-16\n\n");
  file.write("https://x.example/a?b=c\n\n");
  file.close();
  EXPECT_EQ(contents(path), testing::stored_text("2026-12-16\n\nhttps://x.example/a?b=c\n\n"));
  file.close();  // a second close does nothing
}

TEST_F(TextFileTest, WritesUtf8AsItIsWhereTextFilesAreUtf8) {
  if (!testing::kTextFilesAreUtf8) GTEST_SKIP() << "text files here are in the ANSI code page";
  const std::string path = (folder_ / "f.txt").string();
  TextFile file(path);
  file.write("https://x.example/caf\xC3\xA9/\xD0\xB4\xF0\x9F\x8E\x93\n");
  file.close();
  EXPECT_EQ(contents(path), "https://x.example/caf\xC3\xA9/\xD0\xB4\xF0\x9F\x8E\x93\n");
}

TEST_F(TextFileTest, TheDestructorKeepsWhatWasWritten) {
  const std::string path = (folder_ / "f.txt").string();
  { TextFile(path).write("kept\n"); }
  EXPECT_EQ(contents(path), testing::stored_text("kept\n"));
}

TEST_F(TextFileTest, CreationFailuresNameThePathAndTheReason) {
  const std::string path = (folder_ / "no-such-folder" / "f.txt").string();
  try {
    TextFile file(path);
    FAIL() << "created " << path;
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create the file " + path + ": No such file or directory");
  }
}

TEST_F(TextFileTest, WriteFailuresSurfaceByTheCloseAtTheLatest) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TextFile file("/dev/full");
  bool failed = false;
  try {
    file.write(std::string(1 << 16, 'x'));
    file.close();
  } catch (const RunFailure& failure) {
    failed = std::string(failure.what()).find("/dev/full") != std::string::npos;
  }
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace zab::os
