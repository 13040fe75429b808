// quorix-cli simulate: writes a demo plate folder with known ploidy levels.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli_command.h"
#include "command_line.h"
#include "infra/text_utils.h"
#include "plate_events/plate_simulator.h"
#include "progress_bar.h"

namespace quorix::cli {
namespace {

// Help text for Describe; kAfter follows it.
constexpr const char* kAbout =
    "Writes a simulated plate into OUT_DIR (created when missing; it must be empty): one FCS 3.2 file\n"
    "per well named Plate1_A01.fcs ... with the parameters FSC-H, SSC-H, FL-3-H (DAPI P450 H), FL-3-A\n"
    "(DAPI P450 A) and Time. Each well holds a nuclei DNA histogram on FL-3-H: debris at the lowest\n"
    "channels, a G0/G1 peak at the position of the well's ploidy level (2C at channel 90; levels 2, 3,\n"
    "4 and 6 mixed over the plate), S-phase nuclei, a G2 peak at twice the G1 position, a few doublets\n"
    "and an internal standard at channel 800, every peak with a CV of 2 to 6 %. A few wells are empty\n"
    "(a few noise events) and a few failed (almost only debris).";
constexpr const char* kAfter =
    "Beside the wells: truth.csv (well, file, status, ploidy, g1_position, cv_percent,\n"
    "standard_position, events, nuclei; status is \"sample\", \"empty\" or \"failed\", and an empty well\n"
    "has ploidy 0 and blank positions) and the legend table INFO/QuorixConcentration.csv (\"Sample n\"\n"
    "or \"empty\" for each well).\n"
    "\n"
    "Exit status 0 on success; 1 with the reason on stderr when the plate cannot be written; 2 on a\n"
    "usage error.";

// Accepts only decimal digits: no sign, no spaces, at most 20 characters. Before each step it
// rejects v when v * 10 + d would pass UINT64_MAX. Example: for the last digit of
// 18446744073709551616, v is 1844674407370955161 and (UINT64_MAX - 6) / 10 is 1844674407370955160,
// so it fails; with the digit 5 the limit is 1844674407370955161, and the result is exactly
// UINT64_MAX.
std::optional<uint64_t> ParseUInt64(const std::string& s) {
  // UINT64_MAX has 20 digits, so longer text cannot fit; this also rejects long runs of leading
  // zeros.
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The progress bar ends at the close of its block, before the summary line is printed.
int RunSimulate(const std::string& folder, TPlateSimOptions options) {
  std::vector<TSimWell> wells;
  {
    TProgressBar bar("Simulating plate", options.Wells);
    options.Progress = &bar;
    wells = SimulatePlate(options, folder);
  }
  int32_t empty = 0, failed = 0;
  for (const auto& w : wells) {
    // Each comparison adds 1 or 0.
    empty += w.State == wsEmpty;
    failed += w.State == wsFailed;
  }
  std::printf(
      "Wrote %d wells to %s (%d events per sample well, seed %llu; %d empty, %d failed); truth in %s\n",
      options.Wells, folder.c_str(), options.Events, static_cast<unsigned long long>(options.Seed), empty,
      failed, (std::filesystem::path(folder) / "truth.csv").string().c_str());
  return kExitOk;
}

TRun DeclareSimulate(TCommandLine& line) {
  struct TArgs {
    std::string folder;
    std::optional<int64_t> wells, events;
    std::optional<uint64_t> seed;
    std::optional<double> linearity, g2Share, endo, standard;
    std::optional<std::pair<double, double>> cv;
  };
  auto a = std::make_shared<TArgs>();
  line.Describe(kAbout, kAfter);
  line.Positional("OUT_DIR", a->folder, "OUT_DIR is missing", "one OUT_DIR only");
  // The messages name the value given, so each check is made where the text is known.
  line.Value<int64_t>(
      "--wells", a->wells, "96|384", "plate size (default 96)",
      [](const std::string& v) -> std::optional<int64_t> {
        // Anything but 96 or 384 throws a usage error quoting the given text.
        const auto n = ParseInt32(v);
        if (!n || (*n != 96 && *n != 384)) throw EUsageError("--wells takes 96 or 384, not '" + v + "'");
        return *n;
      },
      "");
  line.Value<int64_t>(
      "--events", a->events, "N",
      "events of every sample well, 1 to " + std::to_string(kSimMaxEvents) + " (default 10000)",
      [](const std::string& v) -> std::optional<int64_t> {
        // The event count must lie from 1 to kSimMaxEvents.
        const auto n = ParseInt32(v);
        if (!n || *n < 1 || *n > kSimMaxEvents)
          throw EUsageError("--events takes a whole number from 1 to " + std::to_string(kSimMaxEvents) +
                            ", not '" + v + "'");
        return *n;
      },
      "");
  line.Value<uint64_t>(
      "--seed", a->seed, "S",
      "seed of the random numbers, 0 to 18446744073709551615 (default 1); the same seed writes the same "
      "bytes",
      [](const std::string& v) -> std::optional<uint64_t> {
        // The seed is parsed as unsigned 64-bit so that the full range given in the help is
        // accepted.
        const auto seed = ParseUInt64(v);
        if (!seed)
          throw EUsageError("--seed takes a whole number from 0 to 18446744073709551615, not '" + v + "'");
        return seed;
      },
      "");
  line.Value<double>("--linearity", a->linearity, "L",
                     "the instrument's G2/G1 ratio, 1.5 to 2.5 (default 2): twice the DNA content lies at L "
                     "times the position, for the G2 peaks and the levels alike",
                     NumberIn(1.5, 2.5), "--linearity takes a ratio from 1.5 to 2.5");
  line.Value<double>("--g2-share", a->g2Share, "F",
                     "share of a sample's nuclei in G2, 0 to 0.9 (default: 0.08 to 0.15 drawn per well; "
                     "above about 0.45 the G2 outnumbers the G1)",
                     NumberIn(0, 0.9), "--g2-share takes a share from 0 to 0.9");
  line.Value<double>("--endo", a->endo, "F",
                     "share of a sample's nuclei in an endopolyploid peak at twice the G2's content, 0 to "
                     "0.5 (default 0)",
                     NumberIn(0, 0.5), "--endo takes a share from 0 to 0.5");
  line.Value<double>("--standard", a->standard, "X",
                     "channel of the internal standard stained in every sample well, 10 to 1000 (default "
                     "800, above every sample peak)",
                     NumberIn(10, 1000), "--standard takes a channel from 10 to 1000");
  line.Value<std::pair<double, double>>(
      "--cv", a->cv, "P[,Q]", "the peaks' CV in percent, or drawn from P to Q per well, 0.5 to 15 (default 2,6)",
      [](const std::string& v) -> std::optional<std::pair<double, double>> {
        // One value sets both ends: "3" gives 3 to 3, and "2,6" gives 2 to 6. "6,2" is rejected
        // because lo > hi. lo <= hi also bounds lo by 15 and hi by 0.5. The negated comparisons
        // reject NaN too, since every comparison with NaN is false.
        const size_t comma = v.find(',');
        const auto lo = ParseDouble(v.substr(0, comma));
        const auto hi = comma == std::string::npos ? lo : ParseDouble(v.substr(comma + 1));
        if (!lo || !hi || !(*lo >= 0.5) || !(*hi <= 15) || *lo > *hi)
          throw EUsageError("--cv takes a CV in percent or a range P,Q from 0.5 to 15, not '" + v + "'");
        return std::pair(*lo, *hi);
      },
      "");
  // Only the options that were given overwrite the defaults of TPlateSimOptions.
  return [a] {
    TPlateSimOptions options;
    // The parsers limit wells and events to ranges that fit in int32_t, so these casts keep the
    // values.
    if (a->wells) options.Wells = static_cast<int32_t>(*a->wells);
    if (a->events) options.Events = static_cast<int32_t>(*a->events);
    if (a->seed) options.Seed = *a->seed;
    if (a->linearity) options.Linearity = *a->linearity;
    if (a->g2Share) options.G2Share = *a->g2Share;
    if (a->endo) options.EndoShare = *a->endo;
    if (a->standard) options.StandardPosition = *a->standard;
    // Unpacks the pair: first becomes MinCV and second becomes MaxCV.
    if (a->cv) std::tie(options.MinCV, options.MaxCV) = *a->cv;
    return RunSimulate(a->folder, options);
  };
}

const Registrar kSimulate({"simulate",
                           "write a demo plate folder with known ploidy levels and its truth table",
                           DeclareSimulate});

}  // namespace
}  // namespace quorix::cli
