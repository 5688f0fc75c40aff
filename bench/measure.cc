#include "bench/measure.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "bench/child_run.h"

namespace zab::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Where results go so that the work producing them is not optimized away.
std::atomic<std::size_t> sink{0};

double seconds_for(const std::function<std::size_t()>& run, std::size_t calls) {
  const Clock::time_point start = Clock::now();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < calls; ++i) kept += run();
  const Clock::time_point stop = Clock::now();
  sink.fetch_add(kept, std::memory_order_relaxed);
  return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

void Contest::add(std::string name, std::function<std::size_t()> run) {
  contenders_.push_back({std::move(name), std::move(run)});
}

std::vector<Timing> Contest::run(int samples, double min_sample_seconds) {
  std::vector<std::size_t> calls;
  for (const Contender& contender : contenders_) {
    // The first call pays for first touches of memory and of the pattern caches; only the
    // second says how long a call takes.
    seconds_for(contender.run, 1);
    const double once = std::max(seconds_for(contender.run, 1), 1e-9);
    calls.push_back(static_cast<std::size_t>(std::ceil(min_sample_seconds / once)));
  }
  std::vector<std::vector<double>> per_call(contenders_.size());
  for (int round = 0; round < samples; ++round) {
    for (std::size_t i = 0; i < contenders_.size(); ++i) {
      // What the previous contender freed is still work for the allocator: glibc merges freed
      // small blocks at the next large request, which after libxml2 made one 8 MB parse of ours
      // take ten times as long. One untimed call first puts that work, and the faults of
      // memory handed back meanwhile, outside the sample.
      if (contenders_.size() > 1) seconds_for(contenders_[i].run, 1);
      per_call[i].push_back(seconds_for(contenders_[i].run, calls[i]) /
                            static_cast<double>(calls[i]));
    }
  }
  std::vector<Timing> timings;
  for (std::vector<double>& seconds : per_call) {
    std::sort(seconds.begin(), seconds.end());
    timings.push_back({seconds.front(), seconds[seconds.size() / 2]});
  }
  return timings;
}

std::vector<Timing> Contest::run_each_alone(int samples, double min_sample_seconds) {
  std::vector<Timing> timings;
  for (Contender& contender : contenders_) {
    const std::optional<Timing> timing = in_child_process<Timing>([&]() -> std::optional<Timing> {
      Contest alone;
      alone.add(contender.name, contender.run);
      return alone.run(samples, min_sample_seconds).front();
    });
    if (!timing) throw std::runtime_error("the process measuring " + contender.name + " failed");
    timings.push_back(*timing);
  }
  return timings;
}

RunSettings read_run_settings(int argc, char** argv) {
  RunSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      settings.samples = 3;
      settings.min_sample_seconds = 0.01;
    } else if (arg == "--samples" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      settings.samples = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: " << argv[0] << " [--samples N] [--quick]\n";
      std::exit(2);
    }
  }
  return settings;
}

double page_fault_microseconds() {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kSize = 16 << 20;
  double best = 1e9;
  for (int attempt = 0; attempt < 5; ++attempt) {
    void* const memory =
        mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 0;
    auto* const bytes = static_cast<volatile char*>(memory);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < kSize; i += kPage) bytes[i] = 1;
    const Clock::time_point stop = Clock::now();
    munmap(memory, kSize);
    best = std::min(best, std::chrono::duration<double, std::micro>(stop - start).count() /
                              static_cast<double>(kSize / kPage));
  }
  return best;
}

double megabytes_per_second(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

}  // namespace zab::bench
