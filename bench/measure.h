// Timing under load: the machine the benchmarks run on is shared, so a single run says little.
//
// In the same process, each contender is calibrated so that one sample lasts long enough for the
// clock, then all contenders take their samples in turns, round after round, so that a burst of
// load from elsewhere falls on all of them alike instead of on whichever ran at that moment. Every
// call is a separate parse or scan with its memory freed in between, and each sample follows one
// untimed call of its own, so that no contender pays for the state another left the allocator in.
// The best sample shows what the code can do, the median what it usually does.
#ifndef ZAB_BENCH_MEASURE_H_
#define ZAB_BENCH_MEASURE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zab::bench {

// Seconds per call.
struct Timing {
  double best = 0;
  double median = 0;
};

class Contest {
 public:
  // `run` does one call's work and returns something derived from its result, which is kept so
  // that the compiler cannot drop the work.
  void add(std::string name, std::function<std::size_t()> run);

  // Takes `samples` samples of each contender, each at least `min_sample_seconds` long, and
  // returns their timings in the order added.
  [[nodiscard]] std::vector<Timing> run(int samples, double min_sample_seconds);

  // As run(), but each contender alone in a child process of its own, one after another: the
  // allocator then holds only that contender's memory, as in a program that uses just one of
  // them. Call it before anything else has allocated much, since the children start from this
  // process's allocator state.
  [[nodiscard]] std::vector<Timing> run_each_alone(int samples, double min_sample_seconds);

 private:
  struct Contender {
    std::string name;
    std::function<std::size_t()> run;
  };
  std::vector<Contender> contenders_;
};

// Settings shared by the benchmark programs' command lines.
struct RunSettings {
  int samples = 7;
  double min_sample_seconds = 0.05;
};

// Reads "--samples N" and "--quick" (3 samples of 10 ms, for a smoke run); exits with a usage
// line on anything else.
[[nodiscard]] RunSettings read_run_settings(int argc, char** argv);

// Microseconds that the first write to a fresh 4 KB page of memory costs (the page fault), best
// of a few tries: on virtual machines it can be tens of times the cost on bare metal, and it
// decides how much a parser pays for memory that the allocator hands back and takes again.
[[nodiscard]] double page_fault_microseconds();

// Megabytes (10^6 bytes) per second.
[[nodiscard]] double megabytes_per_second(std::size_t bytes, double seconds);

}  // namespace zab::bench

#endif  // ZAB_BENCH_MEASURE_H_
