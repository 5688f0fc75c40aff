// Captures what is written to std::cout while it lives.
//
//   zab::testing::CaptureStdout captured;
//   std::cout << "hello\n";
//   EXPECT_EQ(captured.text(), "hello\n");
#ifndef ZAB_TESTS_SUPPORT_CAPTURE_STDOUT_H_
#define ZAB_TESTS_SUPPORT_CAPTURE_STDOUT_H_

#include <iostream>
#include <sstream>
#include <string>

namespace zab::testing {

class CaptureStdout {
 public:
  CaptureStdout() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(saved_); }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;

  [[nodiscard]] std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* saved_;
};

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_CAPTURE_STDOUT_H_
