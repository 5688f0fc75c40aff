// A whole run of the real program against the demo sites, against the floor: the same fetches
// made by a bare libcurl loop (fetch_floor.cc). The floor runs twice, as it is and with glibc's
// allocator tuned through GLIBC_TUNABLES to keep freed memory (the best a bare loop does here),
// and the program is judged against the tuned one; the program also runs with the same tunables,
// which must change nothing if its own setting is in effect: its minor faults and peak RSS, the
// figures that setting moves, are held to those of the untuned program, and the harness exits with
// status 3 after its tables when they differ. All run as the same throwaway user,
// in turns, round after round, so that load from elsewhere falls on all alike; each round starts
// one later in the line. bench/whole_run.sh sets up the sites, the user and the list of links,
// then runs this.
//
//   zab_bench_whole_run --user NAME --zab PATH --floor PATH --ca PEM --links FILE --log FILE
//                       --work DIR [--samples N] [--quick]
//
// --log is the demo sites' request log: every run's requests are counted from it, so that the
// table shows that both made the same number.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/child_run.h"
#include "bench/measure.h"
#include "bench/table.h"
#include "fetch/proxy_variables.h"

namespace zab::bench {
namespace {

constexpr double kWallTarget = 1.05;
constexpr double kCpuTarget = 1.05;
constexpr double kFaultTarget = 1.3;
constexpr double kPageAllowance = 3;
constexpr double kFixedAllowanceMib = 8;
constexpr unsigned kRunLimitSeconds = 300;
// How far apart the same program's faults and peak RSS may lie from round to round, beyond what
// the rounds themselves spread: the effect that the tunables would have without the program's own
// setting is some 50% more faults.
constexpr double kSameFiguresSlack = 0.03;
constexpr int kTunablesChangedStatus = 3;
// The thresholds that os::keep_freed_memory() sets, as glibc reads them from the environment.
constexpr char kTunedAllocator[] =
    "GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432";

struct Contender {
  Contender(std::string label, std::vector<std::string> argv, std::vector<std::string> environment,
            std::string output_path)
      : label(std::move(label)),
        argv(std::move(argv)),
        environment(std::move(environment)),
        output_path(std::move(output_path)) {}

  std::string label;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::string output_path;
  std::vector<double> seconds;
  std::vector<double> rss_mib;
  std::vector<double> cpu_seconds;
  std::vector<double> minor_faults;
  std::vector<std::size_t> requests;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count_lines(const std::string& path) {
  const std::string text = read_file(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

double worst(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// The lowest and highest of `values`, each widened by `slack` times their median.
struct Spread {
  double low = 0;
  double median = 0;
  double high = 0;
};

Spread spread(const std::vector<double>& values, double slack) {
  const double middle = median(values);
  return {best(values) - slack * middle, middle, worst(values) + slack * middle};
}

bool overlap(const Spread& a, const Spread& b) { return a.low <= b.high && b.low <= a.high; }

// "1119 against 1120".
std::string against(const Spread& a, const Spread& b, int decimals) {
  return fixed(a.median, decimals) + " against " + fixed(b.median, decimals);
}

// "204", or "203-204" when the runs differ.
std::string span(const std::vector<std::size_t>& counts) {
  const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
  return *low == *high ? std::to_string(*low) : std::to_string(*low) + "-" + std::to_string(*high);
}

[[noreturn]] void give_up(const Contender& contender, const std::string& why) {
  std::cout << "Benchmark 3 stopped: " << contender.label << " " << why << "; its output:\n"
            << read_file(contender.output_path);
  std::exit(1);
}

// The size of the largest page the floor fetched, from its summary line.
std::size_t largest_page(const Contender& floor) {
  const std::string output = read_file(floor.output_path);
  constexpr std::string_view kKey = "largest_bytes=";
  const std::size_t at = output.find(kKey);
  if (at == std::string::npos) give_up(floor, "printed no summary");
  return std::strtoull(output.c_str() + at + kKey.size(), nullptr, 10);
}

// A run that reached a site it could not fetch from still ends with status 0, after a "[-]" line.
void check_program_output(const Contender& zab) {
  const std::string output = read_file(zab.output_path);
  if (output.find("\n[-]") != std::string::npos ||
      output.find("[+] File Location") == std::string::npos) {
    give_up(zab, "did not finish its run");
  }
}

// A loopback run must not be sent to a proxy.
ProgramRun run_as(const Account& account, const Contender& contender, unsigned limit_seconds) {
  for (const char* variable : fetch::kProxyVariables) unsetenv(variable);
  setenv("HOME", account.home.c_str(), 1);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  environment.insert(environment.end(), contender.environment.begin(), contender.environment.end());
  return run_program({contender.argv, environment, contender.output_path, account, limit_seconds});
}

struct Options {
  std::map<std::string, std::string> paths;
  RunSettings settings;
};

Options read_options(int argc, char** argv) {
  Options options;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 < argc && (arg == "--user" || arg == "--zab" || arg == "--floor" || arg == "--ca" ||
                         arg == "--links" || arg == "--log" || arg == "--work")) {
      options.paths[arg.substr(2)] = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  for (const char* needed : {"user", "zab", "floor", "ca", "links", "log", "work"}) {
    if (options.paths.count(needed) == 0) {
      std::cerr << "usage: " << argv[0] << " --user NAME --zab PATH --floor PATH --ca PEM "
                << "--links FILE --log FILE --work DIR [--samples N] [--quick]\n";
      std::exit(2);
    }
  }
  options.settings = read_run_settings(static_cast<int>(rest.size()), rest.data());
  return options;
}

}  // namespace

int run(int argc, char** argv) {
  Options options = read_options(argc, argv);
  auto& paths = options.paths;
  const int samples = options.settings.samples;
  const Account account = find_account(paths["user"]);
  const std::size_t links = count_lines(paths["links"]);

  const std::vector<std::string> floor_argv{paths["floor"], paths["ca"], paths["links"]};
  std::vector<Contender> contenders{
      {"zab (release, demo build)", {paths["zab"]}, {}, paths["work"] + "/zab.out"},
      {"zab, allocator tuned", {paths["zab"]}, {kTunedAllocator}, paths["work"] + "/zab-tuned.out"},
      {"floor: bare libcurl loop", floor_argv, {}, paths["work"] + "/floor.out"},
      {"floor, allocator tuned", floor_argv, {kTunedAllocator}, paths["work"] + "/floor-tuned.out"},
  };
  const Contender& zab = contenders[0];
  const Contender& tuned_zab = contenders[1];
  const Contender& floor = contenders[3];
  std::size_t largest = 0;
  for (int round = 0; round < samples; ++round) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      Contender& contender = contenders[(round + turn) % contenders.size()];
      const std::size_t before = count_lines(paths["log"]);
      const ProgramRun run = run_as(account, contender, kRunLimitSeconds);
      if (run.status != 0) give_up(contender, "ended with status " + std::to_string(run.status));
      if (contender.argv[0] == paths["floor"]) {
        largest = std::max(largest, largest_page(contender));
      } else {
        check_program_output(contender);
      }
      contender.seconds.push_back(run.seconds);
      contender.rss_mib.push_back(static_cast<double>(run.peak_rss_kib) / 1024);
      contender.cpu_seconds.push_back(run.cpu_seconds);
      contender.minor_faults.push_back(static_cast<double>(run.minor_faults));
      contender.requests.push_back(count_lines(paths["log"]) - before);
    }
  }

  const double largest_mib = static_cast<double>(largest) / (1024 * 1024);
  const double floor_rss = median(floor.rss_mib);
  const double budget = floor_rss + kPageAllowance * largest_mib + kFixedAllowanceMib;
  const double zab_rss = median(zab.rss_mib);
  const double best_ratio = best(zab.seconds) / best(floor.seconds);
  const double median_ratio = median(zab.seconds) / median(floor.seconds);
  const double cpu_ratio = median(zab.cpu_seconds) / median(floor.cpu_seconds);
  const double fault_ratio = median(zab.minor_faults) / median(floor.minor_faults);

  const std::string of = ", best (median) of " + std::to_string(samples);
  Table runs({"run", "wall s" + of, "x tuned floor", "CPU s, best (median)", "minor faults, median",
              "peak RSS MiB, median (max)", "fetches", "requests"});
  for (const Contender& contender : contenders) {
    runs.add_row({contender.label,
                  best_and_median(best(contender.seconds), median(contender.seconds), 3),
                  best_and_median(best(contender.seconds) / best(floor.seconds),
                                  median(contender.seconds) / median(floor.seconds), 2),
                  best_and_median(best(contender.cpu_seconds), median(contender.cpu_seconds), 3),
                  fixed(median(contender.minor_faults), 0),
                  best_and_median(median(contender.rss_mib), worst(contender.rss_mib), 1),
                  std::to_string(links), span(contender.requests)});
  }
  std::cout << "Benchmark 3: a whole run against the demo sites (2 x 50 offers, 50 cards; pages "
            << "of 20 to 400 KB), against the same fetches in a bare libcurl loop; runs taken in "
            << "turns; \"allocator tuned\": run with " << kTunedAllocator << "\n";
  runs.print(std::cout);

  std::ostringstream budget_text;
  budget_text << fixed(budget, 1) << " = " << fixed(floor_rss, 1) << " + 3 x "
              << fixed(largest_mib, 2) << " + 8";
  Table targets({"target", "limit", "measured", "met"});
  targets.add_row({"wall time, zab / tuned floor, best (median)", fixed(kWallTarget, 2),
                   best_and_median(best_ratio, median_ratio, 2),
                   median_ratio <= kWallTarget ? "yes" : "no"});
  targets.add_row({"CPU time, zab / tuned floor, median", fixed(kCpuTarget, 2), fixed(cpu_ratio, 2),
                   cpu_ratio <= kCpuTarget ? "yes" : "no"});
  targets.add_row({"minor page faults, zab / tuned floor, median", fixed(kFaultTarget, 2),
                   fixed(fault_ratio, 2), fault_ratio <= kFaultTarget ? "yes" : "no"});
  targets.add_row({"peak RSS MiB of zab, median", budget_text.str(), fixed(zab_rss, 1),
                   zab_rss <= budget ? "yes" : "no"});
  const Spread tuned_faults = spread(tuned_zab.minor_faults, kSameFiguresSlack);
  const Spread faults = spread(zab.minor_faults, kSameFiguresSlack);
  const Spread tuned_rss = spread(tuned_zab.rss_mib, kSameFiguresSlack);
  const Spread rss = spread(zab.rss_mib, kSameFiguresSlack);
  const bool same_faults = overlap(tuned_faults, faults);
  const bool same_rss = overlap(tuned_rss, rss);
  const std::string within = "spreads meet, +-" + fixed(kSameFiguresSlack * 100, 0) + "%";
  targets.add_row({"minor faults, zab allocator tuned / zab, median", within,
                   against(tuned_faults, faults, 0), same_faults ? "yes" : "NO"});
  targets.add_row({"peak RSS MiB, zab allocator tuned / zab, median", within,
                   against(tuned_rss, rss, 1), same_rss ? "yes" : "NO"});
  std::cout << "\nLargest page: " << largest << " bytes (" << fixed(largest / 1024.0, 1)
            << " KiB, as decoded); fetches: links in the list the floor fetches, requests: "
            << "what the sites logged per run, redirect hops included\n";
  targets.print(std::cout);
  if (!same_faults || !same_rss) {
    std::cout << "\nBenchmark 3: the tunables changed zab's figures: its own allocator setting "
              << "(os::keep_freed_memory) is not in effect\n";
    return kTunablesChangedStatus;
  }
  return 0;
}

}  // namespace zab::bench

int main(int argc, char** argv) { return zab::bench::run(argc, argv); }
