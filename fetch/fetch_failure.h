// The failures a fetch can end in, told apart by the phase in which they happen.
//
// Every failure of `zab::fetch::fetch` is thrown as one of the three classes below; callers catch
// the class they handle and let the others pass. All of them are immutable and safe to hand from
// a worker thread to another thread (the pool moves them through a std::exception_ptr).
//
// Where each failure of the real client (fetch.cc) is decided:
// - a transfer that libcurl ends with an error code of its own: classify() (classify.h), by the
//   code and how far the hop had got; the three kinds all come from there;
// - what the response's own checks refuse, all kOther, in perform() in fetch.cc: a link that
//   client_link() or libcurl's link parser refuses (no request is made), header lines (a
//   proxy's CONNECT reply and trailers included) past 256 KiB in a hop or 288 KiB in a fetch and
//   a body past kMaxBodyBytes (the callbacks end the transfer and say why, so the error code
//   libcurl then gives is not classified), header fields or trailers past libcurl's own HTTP/2
//   cap, which it meets before the callbacks see them (http2_cap_refusal() in classify.h), and
//   a body that does not decode;
// - libcurl that cannot be set up: kOther, in new_handle(); an option libcurl refuses:
//   classify(), as a failure while connecting.
// The response's status decides nothing: an error page's body is returned like any other.
#ifndef ZAB_FETCH_FETCH_FAILURE_H_
#define ZAB_FETCH_FETCH_FAILURE_H_

#include <stdexcept>
#include <string>

namespace zab::fetch {

enum class FailureKind {
  // The site could not be reached, or the connection failed before the response arrived: name
  // resolution, refused or timed-out connect, TLS or proxy failure, a reset while the request was
  // sent or the response awaited; also a time-out reported while the body was being read.
  kConnection,
  // Connected, but the response did not arrive in time: a client read time-out expired, or the
  // operating system reported the connection timed out while the response was awaited.
  kReadTimeout,
  // Everything else: an incomplete body, too many redirects, a link that is not an absolute http
  // or https link, an undecodable content encoding, out of memory, ...
  kOther,
};

// FetchFailure: the base of the three kinds. what() is a plain sentence naming the link and the
// HTTP client's own message, e.g. "Failed to fetch https://x.example/: Couldn't connect to server";
// a link of more than 300 bytes is shown by its start and a note of how much was left out.
class FetchFailure : public std::runtime_error {
 public:
  FetchFailure(FailureKind kind, std::string link, std::string detail);

  FailureKind kind() const { return kind_; }
  // The link whose fetch failed, as it was asked for (not the last redirect target).
  const std::string& link() const { return link_; }
  // The HTTP client's message for the failure.
  const std::string& detail() const { return detail_; }
  // The same sentence as what(), whole: a NUL in the link or the detail ends what() early.
  const std::string& sentence() const { return sentence_; }

 private:
  FailureKind kind_;
  std::string link_;
  std::string detail_;
  std::string sentence_;
};

class ConnectionFailure : public FetchFailure {
 public:
  ConnectionFailure(std::string link, std::string detail);
};

class ReadTimeout : public FetchFailure {
 public:
  ReadTimeout(std::string link, std::string detail);
};

class OtherFetchFailure : public FetchFailure {
 public:
  OtherFetchFailure(std::string link, std::string detail);
};

// throw_fetch_failure()
//
// Throws the class that belongs to `kind`, so code that classifies a failure needs no switch.
//
//   throw_fetch_failure(FailureKind::kConnection, link, "refused");  // ConnectionFailure
[[noreturn]] void throw_fetch_failure(FailureKind kind, std::string link, std::string detail);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_FETCH_FAILURE_H_
