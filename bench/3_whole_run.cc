// Benchmark 3: whole runs of the real program against the demo sites, natively on Linux or under
// Wine, against the floor, the same fetches made by a bare libcurl loop (fetch_floor.cc), with
// rows beside them. All run in turns, round after round, each round starting one later in the
// line, so that load from elsewhere falls on all alike. bench/3_whole_run.sh builds what runs,
// starts the sites and makes the user or the Wine prefix, then runs this.
//
//   zab_bench_whole_run --samples-of [--samples N] [--quick]
//   zab_bench_whole_run --self-test
//   zab_bench_whole_run --launcher native --user NAME | --launcher wine --wine-dir DIR
//       --log FILE --work DIR --links FILE --sites OFFER_ORIGIN CARD_ORIGIN
//       [--against LABEL] [--held-to LABEL LABEL] [--samples N] [--quick]
//       --run LABEL KIND [NAME=VALUE...] PROGRAM [ARGUMENT...] [--run ...]
//
// --samples-of prints the number of rounds those options ask for, and nothing else; --self-test
// holds the rules that decide whether a run counts to cases of their own (bench/run.sh --quick
// runs it).
//
// Each --run is one contender, its words up to the next option. KIND is "zab" (the program's whole
// run), "floor" (a floor's), "zab-nothing" (the program with nothing it can reach) or
// "floor-nothing" (a floor with nothing to fetch), each run held to ending as its kind must. Each
// NAME=VALUE is set for that contender's runs; PROGRAM and its arguments are as the launcher takes
// them. The first "zab" is judged against the floor named by --against (the first "floor"
// without it); every whole run is set against that floor, every start-up against the first
// "floor-nothing". --held-to holds the first contender's minor faults and peak RSS to the second's.
//
// Before the timed rounds, the first "zab" runs once: its requests in the sites' log (--log), less
// the redirect hops, which libcurl follows inside the same fetch, become --links, the floor's list
// of links, each on one of --sites; the judged floor then runs once and must make the very same
// requests. The log also counts each run's requests.
//
// Wall time is taken from the fork to the reaping; CPU time, minor faults and peak RSS are those
// of the launched process alone, from wait4: the program itself, or Wine's process of it (the
// Wine server's own work is not in them). Exits 1 when a run fails or does not end as its kind
// must, 3 after the tables when the figures held by --held-to do not meet.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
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
// the rounds themselves spread: the effect that the allocator tunables would have on Linux without
// the program's own setting is some 50% more faults.
constexpr double kSameFiguresSlack = 0.03;
constexpr int kFiguresDifferStatus = 3;

// What differs between the launchers: how a contender's program is started, and as whom.
struct Platform {
  std::string_view launcher;
  std::string_view title;
  // Found on PATH and put before PROGRAM; none: PROGRAM is started itself.
  std::string_view starter;
  // The option naming what the launcher needs: the user to run as, or Wine's folder.
  std::string_view needs;
};

constexpr Platform kPlatforms[] = {
    {"native", "Benchmark 3a (Linux): zab as a throwaway user", "", "user"},
    {"wine", "Benchmark 3b (Wine): zab.exe in a Wine prefix of its own", "wine", "wine-dir"},
};

enum class Kind { kZab, kFloor, kZabNothing, kFloorNothing };

constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {"zab", Kind::kZab},
    {"floor", Kind::kFloor},
    {"zab-nothing", Kind::kZabNothing},
    {"floor-nothing", Kind::kFloorNothing},
};

bool is_start_up(Kind kind) { return kind == Kind::kZabNothing || kind == Kind::kFloorNothing; }

struct Contender {
  std::string label;
  Kind kind = Kind::kZab;
  std::vector<std::string> variables;
  std::vector<std::string> argv;
  std::string output_path;
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  std::vector<double> minor_faults;
  std::vector<double> rss_mib;
  std::vector<std::size_t> requests;
};

struct Options {
  const Platform* platform = nullptr;
  std::map<std::string, std::string> paths;
  std::string offer_origin;
  std::string card_origin;
  std::string against;
  std::vector<std::string> held;
  std::vector<Contender> contenders;
  RunSettings settings;
};

[[noreturn]] void usage(const char* program) {
  std::cerr << "usage: " << program
            << " --launcher native --user NAME | --launcher wine --wine-dir DIR --log FILE"
            << " --work DIR --links FILE --sites OFFER_ORIGIN CARD_ORIGIN [--against LABEL]"
            << " [--held-to LABEL LABEL] [--samples N] [--quick]"
            << " --run LABEL KIND [NAME=VALUE...] PROGRAM [ARGUMENT...] [--run ...]\n";
  std::exit(2);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream text(read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream text(line);
  return {std::istream_iterator<std::string>(text), std::istream_iterator<std::string>()};
}

bool has_line_starting(std::string_view text, std::string_view start) {
  for (std::size_t at = text.find(start); at != std::string_view::npos;
       at = text.find(start, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return true;
  }
  return false;
}

// Whether a run's output shows it ended as its kind must. A whole run of the program that reached
// a site it could not fetch from still ends with status 0, after a "[-]" line; with nothing it can
// reach, it ends on that line. A floor ends on its summary line.
bool finished(Kind kind, std::string_view output) {
  switch (kind) {
    case Kind::kZab:
      return has_line_starting(output, "[+] File Location") && !has_line_starting(output, "[-]");
    case Kind::kZabNothing:
      return has_line_starting(output, "[-] Please check your internet connection");
    case Kind::kFloor:
    case Kind::kFloorNothing:
      return has_line_starting(output, "pages=");
  }
  return false;
}

// The links the floor fetches: the program's requests in the sites' log, less the redirect hops.
// A request that follows one with a redirect's status is that redirect's hop, since the program
// fetches one page at a time. nullopt on a line that is no GET.
std::optional<std::vector<std::string>> floor_links(const std::vector<std::string>& requests,
                                                    const std::string& offer_origin,
                                                    const std::string& card_origin) {
  std::vector<std::string> links;
  bool hop = false;
  for (const std::string& request : requests) {
    const std::vector<std::string> words = words_of(request);
    if (words.size() < 5 || words[1] != "\"GET") return std::nullopt;
    if (!hop) links.push_back((words[0] == "offer" ? offer_origin : card_origin) + words[2]);
    hop = words[4].starts_with('3');
  }
  return links;
}

std::string find_on_path(std::string_view name) {
  const char* const path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  std::cerr << "no " << name << " on PATH\n";
  std::exit(1);
}

std::string name_of(std::string_view variable) {
  return std::string(variable.substr(0, variable.find('=')));
}

// This process's environment without `removed`, then `added` ("NAME=VALUE" each, in that order,
// each replacing a variable of its name).
std::vector<std::string> environment(const std::vector<std::string>& removed,
                                     const std::vector<std::string>& added) {
  std::vector<std::string> names = removed;
  for (const std::string& variable : added) names.push_back(name_of(variable));
  std::vector<std::string> result;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::find(names.begin(), names.end(), name_of(*variable)) == names.end()) {
      result.push_back(*variable);
    }
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

// How every contender is started on this platform.
class Launcher {
 public:
  explicit Launcher(const Options& options) : platform_(*options.platform) {
    // A loopback run must not be sent to a proxy.
    std::vector<std::string> removed(fetch::kProxyVariables.begin(), fetch::kProxyVariables.end());
    std::vector<std::string> added;
    if (platform_.needs == "user") {
      account_ = find_account(options.paths.at("user"));
      added.push_back("HOME=" + account_->home);
    } else {
      // As the Wine launcher of the tests sets them, less its start of the server, which is up.
      const std::string& wine_dir = options.paths.at("wine-dir");
      removed.insert(removed.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
      added.insert(added.end(), {"HOME=" + wine_dir + "/home", "WINEPREFIX=" + wine_dir + "/prefix",
                                 "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="});
    }
    removed_ = removed;
    added_ = added;
    if (!platform_.starter.empty()) starter_ = find_on_path(platform_.starter);
  }

  [[nodiscard]] ProgramRun run(const Contender& contender, const std::string& output_path) const {
    std::vector<std::string> argv;
    if (!starter_.empty()) argv.push_back(starter_);
    argv.insert(argv.end(), contender.argv.begin(), contender.argv.end());
    std::vector<std::string> added = added_;
    added.insert(added.end(), contender.variables.begin(), contender.variables.end());
    return run_program(
        {argv, environment(removed_, added), output_path, account_, kRunLimitSeconds});
  }

 private:
  const Platform& platform_;
  std::optional<Account> account_;
  std::string starter_;
  std::vector<std::string> removed_;
  std::vector<std::string> added_;
};

bool is_variable(std::string_view word) {
  const std::size_t equals = word.find('=');
  return equals != std::string_view::npos && equals > 0 &&
         word.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == equals &&
         (word[0] < '0' || word[0] > '9');
}

Contender read_contender(const std::vector<std::string>& words, const char* program) {
  if (words.size() < 3) usage(program);
  Contender contender;
  contender.label = words[0];
  const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const auto& entry) { return entry.first == words[1]; });
  if (kind == std::end(kKinds)) usage(program);
  contender.kind = kind->second;
  std::size_t at = 2;
  while (at + 1 < words.size() && is_variable(words[at]))
    contender.variables.push_back(words[at++]);
  contender.argv.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  return contender;
}

Options read_options(int argc, char** argv) {
  Options options;
  std::vector<char*> rest{argv[0]};
  const auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) usage(argv[0]);
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--launcher") {
      const std::string launcher = value(i);
      for (const Platform& platform : kPlatforms) {
        if (platform.launcher == launcher) options.platform = &platform;
      }
    } else if (arg == "--user" || arg == "--wine-dir" || arg == "--log" || arg == "--work" ||
               arg == "--links") {
      options.paths[arg.substr(2)] = value(i);
    } else if (arg == "--sites") {
      options.offer_origin = value(i);
      options.card_origin = value(i);
    } else if (arg == "--against") {
      options.against = value(i);
    } else if (arg == "--held-to") {
      options.held = {value(i), value(i)};
    } else if (arg == "--run") {
      std::vector<std::string> words;
      while (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--"))
        words.push_back(argv[++i]);
      options.contenders.push_back(read_contender(words, argv[0]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  options.settings = read_run_settings(static_cast<int>(rest.size()), rest.data());
  if (options.platform == nullptr || options.offer_origin.empty()) usage(argv[0]);
  const std::initializer_list<std::string_view> needed_paths = {"log", "work", "links",
                                                                options.platform->needs};
  for (const std::string_view needed : needed_paths) {
    if (options.paths.count(std::string(needed)) == 0) usage(argv[0]);
  }
  for (std::size_t i = 0; i < options.contenders.size(); ++i) {
    options.contenders[i].output_path =
        options.paths["work"] + "/timed-" + std::to_string(i) + ".out";
  }
  return options;
}

// The first contender of `kind` (and of `label`, where given); exits when there is none.
Contender& find_contender(std::vector<Contender>& contenders, Kind kind,
                          const std::string& label = "") {
  for (Contender& contender : contenders) {
    if (contender.kind == kind && (label.empty() || contender.label == label)) return contender;
  }
  std::cerr << "no contender " << (label.empty() ? "of that kind" : "\"" + label + "\"") << '\n';
  std::exit(2);
}

Contender* find_label(std::vector<Contender>& contenders, const std::string& label) {
  for (Contender& contender : contenders) {
    if (contender.label == label) return &contender;
  }
  std::cerr << "no contender \"" << label << "\"\n";
  std::exit(2);
}

[[noreturn]] void give_up(std::string_view title, const std::string& label, const std::string& why,
                          const std::string& output_path) {
  const std::string output = read_file(output_path);
  constexpr std::size_t kShown = 3000;
  std::cout << title.substr(0, title.find(':')) << " stopped: " << label << " " << why
            << "; its output:\n"
            << (output.size() > kShown ? output.substr(output.size() - kShown) : output) << '\n';
  std::exit(1);
}

// One run of `contender` into `output_path`, which must end with status 0 as its kind must; the
// requests it made come from the sites' log.
ProgramRun run_checked(const Launcher& launcher, const Options& options, const Contender& contender,
                       const std::string& output_path, std::vector<std::string>& requests) {
  const std::string& log = options.paths.at("log");
  const std::size_t before = lines_of(log).size();
  const ProgramRun run = launcher.run(contender, output_path);
  const std::string_view title = options.platform->title;
  if (run.status != 0) {
    give_up(title, contender.label, "ended with status " + std::to_string(run.status), output_path);
  }
  if (!finished(contender.kind, read_file(output_path))) {
    give_up(title, contender.label, "did not end as it must", output_path);
  }
  const std::vector<std::string> lines = lines_of(log);
  requests.assign(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
                  lines.end());
  return run;
}

// The program's first run has the sites make and keep their pages; its requests give the floor's
// links, and the floor must then make exactly the program's requests, hops and answers included.
void make_floor_links(const Launcher& launcher, Options& options, const Contender& zab,
                      const Contender& floor) {
  const std::string untimed = options.paths["work"] + "/untimed.out";
  std::vector<std::string> zab_requests;
  std::vector<std::string> floor_requests;
  static_cast<void>(run_checked(launcher, options, zab, untimed, zab_requests));
  const std::optional<std::vector<std::string>> links =
      floor_links(zab_requests, options.offer_origin, options.card_origin);
  const std::string_view title = options.platform->title;
  if (!links) give_up(title, zab.label, "left unexpected lines in the sites' log", untimed);
  {
    std::ofstream out(options.paths["links"], std::ios::trunc);
    for (const std::string& link : *links) out << link << '\n';
  }
  // For the user the floor runs as.
  chmod(options.paths["links"].c_str(), 0644);
  static_cast<void>(run_checked(launcher, options, floor, untimed, floor_requests));
  std::sort(zab_requests.begin(), zab_requests.end());
  std::sort(floor_requests.begin(), floor_requests.end());
  if (zab_requests != floor_requests) {
    std::ofstream out(untimed, std::ios::trunc);
    for (const std::string& request : zab_requests) out << "program: " << request << '\n';
    for (const std::string& request : floor_requests) out << "floor: " << request << '\n';
    give_up(title, floor.label, "made other requests than the program", untimed);
  }
}

// Who runs at `turn` of `round`: each round starts one later in the line.
std::size_t turn_of(int round, std::size_t turn, std::size_t contenders) {
  return (static_cast<std::size_t>(round) + turn) % contenders;
}

// Every contender `samples` times, in turns.
void run_rounds(const Launcher& launcher, const Options& options,
                std::vector<Contender>& contenders) {
  for (int round = 0; round < options.settings.samples; ++round) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      Contender& contender = contenders[turn_of(round, turn, contenders.size())];
      std::vector<std::string> requests;
      const ProgramRun run =
          run_checked(launcher, options, contender, contender.output_path, requests);
      contender.seconds.push_back(run.seconds);
      contender.cpu_seconds.push_back(run.cpu_seconds);
      contender.minor_faults.push_back(static_cast<double>(run.minor_faults));
      contender.rss_mib.push_back(static_cast<double>(run.peak_rss_kib) / 1024);
      contender.requests.push_back(requests.size());
    }
  }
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

std::string signed_fixed(double value, int decimals) {
  return (value >= 0 ? "+" : "") + fixed(value, decimals);
}

// One row a contender, its times also against the reference's (best to best, median to median,
// and the difference of the medians).
void print_rows(const std::vector<const Contender*>& rows, const Contender& reference, int samples,
                int ms_decimals) {
  Table table({"run", "wall s, best (median) of " + std::to_string(samples), "lowest-highest",
               "x " + reference.label, "ms over it, median", "CPU s, best (median)",
               "minor faults, median", "peak RSS MiB, median (max)", "requests"});
  const double reference_best = best(reference.seconds);
  const double reference_median = median(reference.seconds);
  for (const Contender* contender : rows) {
    const std::vector<double>& seconds = contender->seconds;
    table.add_row(
        {contender->label, best_and_median(best(seconds), median(seconds), 3),
         fixed(best(seconds), 3) + "-" + fixed(worst(seconds), 3),
         best_and_median(best(seconds) / reference_best, median(seconds) / reference_median, 2),
         signed_fixed((median(seconds) - reference_median) * 1000, ms_decimals),
         best_and_median(best(contender->cpu_seconds), median(contender->cpu_seconds), 3),
         fixed(median(contender->minor_faults), 0),
         best_and_median(median(contender->rss_mib), worst(contender->rss_mib), 1),
         span(contender->requests)});
  }
  table.print(std::cout);
}

// The size of the largest page the floors fetched, from their summary lines.
std::size_t largest_page(const std::vector<Contender>& contenders) {
  constexpr std::string_view kKey = "largest_bytes=";
  std::size_t largest = 0;
  for (const Contender& contender : contenders) {
    if (contender.kind != Kind::kFloor) continue;
    const std::string output = read_file(contender.output_path);
    const std::size_t at = output.find(kKey);
    if (at != std::string::npos) {
      largest = std::max<std::size_t>(
          largest, std::strtoull(output.c_str() + at + kKey.size(), nullptr, 10));
    }
  }
  return largest;
}

std::string verdict(bool met) { return met ? "yes" : "no"; }

// The targets of the judged program against its floor; false when the figures held to another
// contender's do not meet them.
bool print_targets(const Options& options, const Contender& zab, const Contender& floor,
                   const Contender* held, const Contender* held_to) {
  const std::size_t largest = largest_page(options.contenders);
  const double largest_mib = static_cast<double>(largest) / (1024 * 1024);
  const double floor_rss = median(floor.rss_mib);
  const double budget = floor_rss + kPageAllowance * largest_mib + kFixedAllowanceMib;
  const double zab_rss = median(zab.rss_mib);
  const double best_ratio = best(zab.seconds) / best(floor.seconds);
  const double median_ratio = median(zab.seconds) / median(floor.seconds);
  const double cpu_ratio = median(zab.cpu_seconds) / median(floor.cpu_seconds);
  const double fault_ratio = median(zab.minor_faults) / median(floor.minor_faults);

  std::cout << "\nLargest page: " << largest << " bytes (" << fixed(largest / 1024.0, 1)
            << " KiB, as decoded); " << lines_of(options.paths.at("links")).size()
            << " links in the floor's list; requests: what the sites logged per run, redirect "
            << "hops included\n";
  for (const Contender& contender : options.contenders) {
    for (const std::string& variable : contender.variables) {
      std::cout << "\"" << contender.label << "\": run with " << variable << '\n';
    }
  }
  std::cout << "Targets: zab is \"" << zab.label << "\", floor \"" << floor.label << "\"\n";
  std::ostringstream budget_text;
  budget_text << fixed(budget, 1) << " = " << fixed(floor_rss, 1) << " + 3 x "
              << fixed(largest_mib, 2) << " + 8";
  Table targets({"target", "limit", "measured", "met"});
  targets.add_row({"wall time, zab / floor, best (median)", fixed(kWallTarget, 2),
                   best_and_median(best_ratio, median_ratio, 2),
                   verdict(median_ratio <= kWallTarget)});
  targets.add_row({"CPU time, zab / floor, median", fixed(kCpuTarget, 2), fixed(cpu_ratio, 2),
                   verdict(cpu_ratio <= kCpuTarget)});
  targets.add_row({"minor page faults, zab / floor, median", fixed(kFaultTarget, 2),
                   fixed(fault_ratio, 2), verdict(fault_ratio <= kFaultTarget)});
  targets.add_row({"peak RSS MiB of zab, median", budget_text.str(), fixed(zab_rss, 1),
                   verdict(zab_rss <= budget)});
  bool same = true;
  if (held != nullptr) {
    const Spread faults = spread(held->minor_faults, kSameFiguresSlack);
    const Spread faults_to = spread(held_to->minor_faults, kSameFiguresSlack);
    const Spread rss = spread(held->rss_mib, kSameFiguresSlack);
    const Spread rss_to = spread(held_to->rss_mib, kSameFiguresSlack);
    const bool same_faults = overlap(faults, faults_to);
    const bool same_rss = overlap(rss, rss_to);
    const std::string within = "spreads meet, +-" + fixed(kSameFiguresSlack * 100, 0) + "%";
    const std::string pair = held->label + " / " + held_to->label;
    targets.add_row({"minor faults, " + pair + ", median", within, against(faults, faults_to, 0),
                     same_faults ? "yes" : "NO"});
    targets.add_row({"peak RSS MiB, " + pair + ", median", within, against(rss, rss_to, 1),
                     same_rss ? "yes" : "NO"});
    same = same_faults && same_rss;
  }
  targets.print(std::cout);
  return same;
}

// The rules that decide whether a run counts, on outputs and logs of the shapes the runs give.
int self_test() {
  struct OutputCase {
    Kind kind;
    std::string_view output;
    bool finished;
  };
  static constexpr OutputCase kOutputs[] = {
      {Kind::kZab, "[+] Please check the file\n[+] File Location : /home/u/Desktop/x.txt\n", true},
      // Wine's line ends.
      {Kind::kZab, "[+] Please check the file\r\n[+] File Location : C:\\x.txt\r\n", true},
      {Kind::kZab, "[-] an offer site failed\n[+] File Location : /x.txt\n", false},
      {Kind::kZab, "[+] a\r\n[-] a card site failed\r\n[+] File Location : C:\\x.txt\r\n", false},
      {Kind::kZab, "[+] Please check the file\n", false},
      {Kind::kZab, "no [+] File Location : /x.txt\n", false},
      {Kind::kZabNothing, "[+] a\r\n[-] Please check your internet connection and try again!\r\n",
       true},
      {Kind::kZabNothing, "[+] File Location : /x.txt\n", false},
      {Kind::kFloor, "pages=203 largest_bytes=394255 total_bytes=1\n", true},
      {Kind::kFloorNothing, "pages=0 largest_bytes=0 total_bytes=0\r\n", true},
      {Kind::kFloor, "fetch failed: https://www.offers.localhost:1/\n", false},
  };
  int failed = 0;
  const auto expect = [&failed](bool holds, std::string_view what) {
    if (!holds) {
      std::cout << "self-test failed: " << what << '\n';
      ++failed;
    }
  };
  for (const OutputCase& test : kOutputs) {
    expect(finished(test.kind, test.output) == test.finished, test.output);
  }

  const std::string offer = "https://o:1";
  const std::string card = "https://c:2";
  expect(floor_links({"offer \"GET /a HTTP/1.1\" 302 0", "offer \"GET /a-hop HTTP/1.1\" 200 9",
                      "card \"GET /b HTTP/1.1\" 200 9"},
                     offer, card) == std::vector<std::string>{offer + "/a", card + "/b"},
         "a redirect's hop is no link of its own");
  expect(!floor_links({"card \"POST /b HTTP/1.1\" 200 9"}, offer, card),
         "a line that is no GET is refused");

  const Spread faults = spread({1000, 1010, 1020}, kSameFiguresSlack);
  expect(overlap(faults, spread({1040, 1050}, kSameFiguresSlack)), "spreads 3% apart meet");
  expect(!overlap(faults, spread({1100, 1110}, kSameFiguresSlack)), "spreads 8% apart do not meet");
  expect(!overlap(faults, spread({1500, 1520}, kSameFiguresSlack)),
         "the tunables' effect without the setting does not meet");

  std::vector<std::size_t> order;
  for (std::size_t turn = 0; turn < 3; ++turn) order.push_back(turn_of(4, turn, 3));
  expect(order == std::vector<std::size_t>{1, 2, 0}, "round 4 of 3 starts with the second");

  std::cout << "Benchmark 3 harness self-test: " << (failed == 0 ? "passed" : "FAILED") << '\n';
  return failed == 0 ? 0 : 1;
}

}  // namespace

int run(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--self-test") return self_test();
  if (argc > 1 && std::string_view(argv[1]) == "--samples-of") {
    std::cout << read_run_settings(argc - 1, argv + 1).samples << '\n';
    return 0;
  }
  Options options = read_options(argc, argv);
  std::vector<Contender>& contenders = options.contenders;
  Contender& zab = find_contender(contenders, Kind::kZab);
  Contender& floor = find_contender(contenders, Kind::kFloor, options.against);
  const Contender* held = nullptr;
  const Contender* held_to = nullptr;
  if (!options.held.empty()) {
    held = find_label(contenders, options.held[0]);
    held_to = find_label(contenders, options.held[1]);
  }
  const Launcher launcher(options);
  make_floor_links(launcher, options, zab, floor);
  run_rounds(launcher, options, contenders);

  const int samples = options.settings.samples;
  std::cout << options.platform->title << ", against the demo sites (2 x 50 offers, 50 cards; "
            << "pages of 20 to 400 KB), against the same fetches in a bare libcurl loop; runs "
            << "taken in turns\n";
  std::vector<const Contender*> whole_runs;
  std::vector<const Contender*> start_ups;
  for (const Contender& contender : contenders) {
    (is_start_up(contender.kind) ? start_ups : whole_runs).push_back(&contender);
  }
  print_rows(whole_runs, floor, samples, 0);
  if (!start_ups.empty()) {
    std::cout << "\nStart-up: the same programs with nothing fetched\n";
    print_rows(start_ups, find_contender(contenders, Kind::kFloorNothing), samples, 1);
  }
  if (!print_targets(options, zab, floor, held, held_to)) {
    std::cout << "\n"
              << options.platform->title.substr(0, options.platform->title.find(':')) << ": \""
              << held->label << "\" differs from \"" << held_to->label
              << "\" in its minor faults or peak RSS\n";
    return kFiguresDifferStatus;
  }
  return 0;
}

}  // namespace zab::bench

int main(int argc, char** argv) { return zab::bench::run(argc, argv); }
