/*
 * Writes a simulated plate to a new, empty folder. SimulatePlate checks the options, then uses one
 * generator seeded from options.Seed to lay out empty, failed and sample wells with ploidy 2, 3, 4
 * or 6. The same generator gives each well its CV, peak positions and its own seed. GenerateEvents
 * fills a reused float buffer with one well's events, which WriteWell stores as a five-parameter
 * FCS file with timestamps derived from the seed. truth.csv with the drawn values and an INFO
 * legend table follow, so one seed reproduces the same bytes.
 */
#include "plate_events/plate_simulator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "fcs/fcs_writer.h"
#include "infra/atomic_file.h"
#include "infra/progress.h"
#include "infra/text_utils.h"
#include "plate_layout/cell_info.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

// ---- TSimRandom ----------------------------------------------------------------------------------

uint64_t TSimRandom::Below(uint64_t n) {
  // n must not be zero. For n = 3, UINT64_MAX % 3 is 0, so only UINT64_MAX itself is redrawn and
  // the remaining 2^64-1 values split evenly into the three residues.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;  // the largest multiple of n the generator reaches
  uint64_t x;
  do x = Next();
  while (x >= limit);
  return x % n;
}

double TSimRandom::Normal() {
  // Each accepted pair yields two normals, and the second is returned by the next call. s == 0 is
  // redrawn because log(0) is undefined.
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u, v, s;
  do {
    u = 2 * Uniform() - 1;
    v = 2 * Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  const double f = std::sqrt(-2 * std::log(s) / s);
  spare_ = v * f;
  haveSpare_ = true;
  return u * f;
}

int32_t TSimRandom::Poisson(double mean) {
  // Counts how many uniforms can be multiplied before the product falls to e^-mean or below. The
  // cost grows with the mean, which GenerateEvents keeps at 50 or less.
  const double limit = std::exp(-mean);
  int32_t k = 0;
  for (double p = Uniform(); p > limit; p *= Uniform()) ++k;
  return k;
}

const char* SimWellStateName(TSimWellState s) {
  // wsSample falls through to the shared return below.
  switch (s) {
    case wsEmpty:
      return "empty";
    case wsFailed:
      return "failed";
    case wsSample:
      break;
  }
  return "sample";
}

namespace {

constexpr int32_t kParCount = 5;  // FSC-H, SSC-H, FL-3-H, FL-3-A, Time
constexpr double kChannelMax = 1023;
constexpr double kEventsPerTick = 3;  // 300 events per second, Time counted in 0.01 s ticks
constexpr int64_t kFirstDay = 19723;  // 2024-01-01, days since 1970-01-01

struct TParDef {
  const char* name;
  const char* stain;
};
// WriteWell names parameter n from entry n, and GenerateEvents appends each event's values in this
// same order. An empty stain writes no $PnS.
constexpr std::array<TParDef, kParCount> kPars = {{{"FSC-H", ""},
                                                   {"SSC-H", ""},
                                                   {kSimReporterName, kSimReporterStain},
                                                   {"FL-3-A", "DAPI P450 A"},
                                                   {"Time", ""}}};

std::string SimWellName(int32_t row, int32_t col) {
  // Row 1, column 0 gives "B1"; file names pad the column instead (see SimulatePlate).
  return std::string(1, static_cast<char>('A' + row)) + std::to_string(col + 1);
}

// 3.14159 becomes 3.14.
double Round2(double v) { return std::nearbyint(v * 100) / 100; }

// A value of a 1024-channel parameter, held to the range and to 1/100 channel (so the last bit of a
// library's log or sqrt cannot change the file).
float Channel(double v) { return static_cast<float>(Round2(std::clamp(v, 0.0, kChannelMax))); }

// "yyyy-mm-ddThh:mm:ss" of seconds since 1970-01-01 (civil calendar, no zone).
std::string IsoDateTime(int64_t seconds) {
  // Counts days from a March-based year so the leap day ends the year, in 400-year eras of 146097
  // days. For seconds = 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1,
  // year 1970.
  int64_t z = seconds / 86400 + 719468;
  const int64_t sod = seconds % 86400;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                static_cast<long long>(sod % 60));
  return buf;
}

// Event mixture of one well, as fractions of its events.
struct TMixture {
  // The defaults are all debris; DrawMixture returns them unchanged for an empty well.
  double debris = 1, standard = 0, doublets = 0;
  double g2 = 0, s = 0;  // of the sample's nuclei (the rest is G1)
};

TMixture DrawMixture(TSimWellState state, TSimRandom& r) {
  // The three fractions leave the rest to the phase mix. A sample with 0.1 debris, 0.1 standard
  // and 0.02 doublets has 78% of its events as nuclei. A failed well is at least 93% debris.
  TMixture m;
  if (state == wsEmpty) return m;
  if (state == wsSample) {
    m.debris = r.Uniform(0.06, 0.16);
    m.standard = r.Uniform(0.08, 0.14);
    m.doublets = r.Uniform(0.01, 0.025);
  } else {
    m.debris = r.Uniform(0.93, 0.97);
    m.standard = r.Uniform(0.005, 0.015);
    m.doublets = 0.002;
  }
  m.g2 = r.Uniform(0.08, 0.15);
  m.s = r.Uniform(0.06, 0.14);
  return m;
}

// Where the instrument puts `content` (in channels of a linear instrument whose 2C G1 lies at
// kSimDiploidG1): an amplifier that is not linear puts twice the content at `linearity` times.
double Placed(double content, double linearity) {
  // The exponent is log2(linearity). With 1.8 the exponent is about 0.848, so content
  // 2·kSimDiploidG1 lands at 1.8·kSimDiploidG1.
  if (linearity == 2) return content;
  return kSimDiploidG1 * std::pow(content / kSimDiploidG1, std::log2(linearity));
}

// Appends the events of one well (rows of kParCount singles) and sets well.Events and well.Nuclei;
// returns the Time of the last event in ticks. An empty well records a few noise events, as a
// sampler does until it gives up on a well.
double GenerateEvents(TSimWell& well, uint64_t seed, const TPlateSimOptions& options, std::vector<float>& rows) {
  const int32_t sampleEvents = options.Events;
  TSimRandom r(seed);
  // An empty well draws a Poisson count with a mean of Events/200 held to 2..50, then held to
  // 1..Events. 10000 events give a mean of 50; 100 events give 0.5, raised to 2.
  const int32_t events =
      well.State == wsEmpty
          ? std::clamp(r.Poisson(std::clamp(sampleEvents / 200.0, 2.0, 50.0)), 1, sampleEvents)
          : sampleEvents;
  well.Events = events;
  well.Nuclei = 0;
  TMixture m = DrawMixture(well.State, r);
  // A negative G2Share keeps the drawn fraction.
  if (options.G2Share >= 0) m.g2 = options.G2Share;
  const double endo = options.EndoShare;
  // A G2 of 0 means twice the G1 position.
  const double g2 = well.G2 > 0 ? well.G2 : 2 * well.G1;
  const double cv = well.CV / 100;
  // Each call draws its own normal, so a doublet's two G1 peaks vary independently.
  auto peak = [&](double position) { return position * (1 + cv * r.Normal()); };
  rows.reserve(static_cast<size_t>(events) * kParCount);
  double ticks = 0;
  for (int32_t e = 0; e < events; ++e) {
    double height, area;
    bool nucleus = true;
    const double u = r.Uniform();
    // u picks a class by cumulative fractions: with 0.1/0.1/0.02, below 0.1 is debris, below 0.2
    // the standard, below 0.22 a doublet, and the rest nuclei. Standards and doublets get nucleus
    // scatter, but only the last branch counts toward Nuclei.
    if (u < m.debris) {
      height = 1 + r.Exponential(25);  // fragments decaying from the lowest channels
      area = height * r.Uniform(0.95, 1.1);
      nucleus = false;
    } else if (u < m.debris + m.standard) {
      height = peak(well.Standard);
      area = height * (1 + 0.015 * r.Normal());
    } else if (u < m.debris + m.standard + m.doublets) {
      area = peak(well.G1) + peak(well.G1);  // two G1 nuclei passing together
      height = area * r.Uniform(0.80, 0.95);
    } else {
      const double phase = r.Uniform();
      double dna;
      if (phase < m.g2) {
        dna = peak(g2);
      } else if (phase < m.g2 + m.s) {
        const double u2 = r.Uniform();
        // S phase lies uniformly between G1 and G2: G1 200, G2 380 and u2 0.5 give 290.
        dna = peak(g2 == 2 * well.G1 ? well.G1 * (1 + u2) : well.G1 + (g2 - well.G1) * u2);
      } else if (phase < m.g2 + m.s + endo) {
        dna = peak(g2 * g2 / well.G1);  // endoreduplicated: twice the G2's content
      } else {
        dna = peak(well.G1);
      }
      height = dna;
      area = dna * (1 + 0.015 * r.Normal());
      ++well.Nuclei;
    }
    double fsc, ssc;
    if (nucleus) {
      fsc = 220 + 0.35 * height + 25 * r.Normal();
      ssc = 120 + 0.2 * height + 25 * r.Normal();
    } else {
      fsc = 10 + r.Exponential(70);
      ssc = 10 + r.Exponential(90);
    }
    // Gaps are exponential with a mean of 1/3 tick. The stored Time is the floored running total.
    ticks += r.Exponential(1 / kEventsPerTick);
    rows.insert(rows.end(), {Channel(fsc), Channel(ssc), Channel(height), Channel(area),
                             static_cast<float>(std::floor(ticks))});
  }
  // The unfloored total lets the caller round the end time up.
  return ticks;
}

void WriteWell(const TPlateSimOptions& options, const std::filesystem::path& folder, const TSimWell& well,
               const std::vector<float>& rows, int64_t begin, int64_t end) {
  // The file goes to folder / well.FileName.
  TFCSWrite w(folder / well.FileName);
  w.SetValue("$BEGINDATETIME", IsoDateTime(begin));  // from the seed, so the bytes repeat
  w.SetValue("$ENDDATETIME", IsoDateTime(end));
  w.SetValue("$CYT", "Quorix plate simulator");
  w.SetValue("$PLATENAME", options.PlateName);
  w.SetValue("$WELLID", well.Name);
  w.SetValue("$SRC", options.PlateName + " " + well.Name);
  w.SetValue("$TIMESTEP", "0.01");
  w.Text.Set_PAR(kParCount);
  for (int32_t n = 0; n < kParCount; ++n) {
    w.Text.SetPnN(n, kPars[static_cast<size_t>(n)].name);
    if (*kPars[static_cast<size_t>(n)].stain) w.Text.SetPnS(n, kPars[static_cast<size_t>(n)].stain);
    // Every parameter is stored as a 32-bit value on a linear scale. A range of 1024 matches
    // Channel's clamp to 1023.
    w.Text.SetPnB(n, 32);
    w.Text.SetPnE(n, "0,0");
    w.Text.SetPnR(n, "1024");
  }
  // rows is event-major: kParCount floats per event.
  w.WriteData(rows, kParCount);
}

std::string Csv(const std::vector<std::vector<std::string>>& lines) {
  std::string out;
  for (const auto& fields : lines) {
    // Fields are joined by commas without quoting, and lines end in CRLF.
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    out += "\r\n";
  }
  return out;
}

std::string TruthCsv(const std::vector<TSimWell>& wells) {
  std::vector<std::vector<std::string>> lines = {{"well", "file", "status", "ploidy", "g1_position",
                                                  "cv_percent", "standard_position", "events", "nuclei"}};
  for (const auto& w : wells) {
    // Empty wells were never given G1, CV or a standard, so those cells stay blank.
    const bool empty = w.State == wsEmpty;
    lines.push_back({w.Name, w.FileName, SimWellStateName(w.State), std::to_string(w.Ploidy),
                     empty ? "" : FormatFixed(w.G1, 2), empty ? "" : FormatFixed(w.CV, 2),
                     empty ? "" : FormatFixed(w.Standard, 2), std::to_string(w.Events),
                     std::to_string(w.Nuclei)});
  }
  return Csv(lines);
}

// The plate's legend table as the program keeps it: "V2", the dilution factor and count, then one
// line per plate row with the legend of each column ("Sample n" or "empty").
std::string LegendTable(const std::vector<TSimWell>& wells, int32_t rows, int32_t cols) {
  std::vector<std::vector<std::string>> table(static_cast<size_t>(rows),
                                                std::vector<std::string>(static_cast<size_t>(cols)));
  int32_t sample = 0;
  // Samples are numbered in row-major well order, and failed wells are numbered as samples too.
  for (const auto& w : wells)
    table[static_cast<size_t>(w.Row)][static_cast<size_t>(w.Col)] = w.State == wsEmpty ? "empty" : "Sample " + std::to_string(++sample);
  std::string text = "V2\r\n" + FormatReal23(TCellInfoTable::kDefaultDilutionFactor) + "," +
                     std::to_string(TCellInfoTable::kDefaultDilutionNumber) + "\r\n";
  for (const auto& row : table) {
    for (size_t c = 0; c < row.size(); ++c) text += (c ? "," : "") + row[c];
    text += "\r\n";
  }
  return text;
}

void CheckFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // An existing path must be an empty folder. An error while checking emptiness counts as not
  // empty, and a missing folder is created with its INFO subfolder.
  if (std::filesystem::exists(folder, ec)) {
    if (!std::filesystem::is_directory(folder, ec))
      throw std::runtime_error(folder.string() + " is not a folder");
    if (!std::filesystem::is_empty(folder, ec) || ec)
      throw std::runtime_error("The folder " + folder.string() +
                               " is not empty; a simulated plate needs a new folder");
  }
  std::filesystem::create_directories(folder / "INFO", ec);
  if (ec) throw std::runtime_error("Cannot create the folder " + folder.string() + ": " + ec.message());
}

}  // namespace

std::vector<TSimWell> SimulatePlate(const TPlateSimOptions& options, const std::filesystem::path& folder) {
  // Every option is checked before anything is written.
  if (options.Wells != 96 && options.Wells != 384)
    throw std::runtime_error("A plate has 96 or 384 wells, not " + std::to_string(options.Wells));
  if (options.Events < 1 || options.Events > kSimMaxEvents)
    throw std::runtime_error("The events per well must lie between 1 and " + std::to_string(kSimMaxEvents));
  if (options.PlateName.empty() || options.PlateName.find_first_of("/\\") != std::string::npos)
    throw std::runtime_error("The plate name must be a plain file name");
  if (!(options.Linearity >= 1.5 && options.Linearity <= 2.5))
    throw std::runtime_error("The linearity (G2/G1) must lie between 1.5 and 2.5");
  // The negated comparisons also reject NaN. A negative G2Share passes and keeps the drawn
  // fraction.
  if (!(options.G2Share <= 0.9) || !(options.EndoShare >= 0 && options.EndoShare <= 0.5))
    throw std::runtime_error("The G2 share must be at most 0.9 and the endopolyploid share 0 to 0.5");
  if (!(options.StandardPosition >= 10 && options.StandardPosition <= 1000))
    throw std::runtime_error("The standard's channel must lie between 10 and 1000");
  if (!(options.MinCV >= 0.5 && options.MaxCV <= 15 && options.MinCV <= options.MaxCV))
    throw std::runtime_error("The CVs must lie between 0.5 and 15 %");
  CheckFolder(folder);

  // 96 wells are laid out as 8 rows of 12 columns, 384 wells as 16 of 24, both in row-major order.
  const int32_t cols = options.Wells == 96 ? 12 : 24;
  std::vector<TSimWell> wells(static_cast<size_t>(options.Wells));
  for (size_t i = 0; i < wells.size(); ++i) {
    TSimWell& w = wells[i];
    w.Row = static_cast<int32_t>(i) / cols;
    w.Col = static_cast<int32_t>(i) % cols;
    w.Name = SimWellName(w.Row, w.Col);
    // The column is padded to two digits: row 0, column 0 gives "<plate>_A01.fcs".
    const std::string col = (w.Col < 9 ? "0" : "") + std::to_string(w.Col + 1);
    w.FileName = options.PlateName + "_" + static_cast<char>('A' + w.Row) + col + ".fcs";
  }

  // Layout: a few empty and failed wells at random places, every ploidy level at least once, the rest
  // drawn with the weights of a typical screen.
  TSimRandom plate(options.Seed);
  std::vector<size_t> order(wells.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // This shuffle makes order a random permutation of the wells, so the special wells land at
  // random places.
  for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[plate.Below(i + 1)]);
  // 96 wells give 2 empty and 2 failed wells; 384 give 8 and 8.
  const size_t odd = wells.size() / 48;  // empty wells, and as many failed ones
  constexpr std::array<int32_t, 4> kLevels = {2, 3, 4, 6};
  for (size_t k = 0; k < order.size(); ++k) {
    TSimWell& w = wells[order[k]];
    if (k < odd) {
      w.State = wsEmpty;
      continue;
    }
    w.State = k < 2 * odd ? wsFailed : wsSample;
    // The first four sample positions take levels 2, 3, 4 and 6 in turn. Later ones draw 2, 3, 4
    // or 6 with weights of 40, 15, 30 and 15%.
    if (k >= 2 * odd && k < 2 * odd + kLevels.size()) {
      w.Ploidy = kLevels[k - 2 * odd];
    } else {
      const double u = plate.Uniform();
      w.Ploidy = u < 0.40 ? 2 : u < 0.55 ? 3 : u < 0.85 ? 4 : 6;
    }
  }
  std::vector<uint64_t> seeds(wells.size());
  for (size_t i = 0; i < wells.size(); ++i) {
    TSimWell& w = wells[i];
    // The seed, CV and drift are drawn for every well, empty or not, so each well uses the same
    // three draws from the plate generator.
    seeds[i] = plate.Next();
    const double cv = Round2(plate.Uniform(options.MinCV, options.MaxCV));
    const double drift = plate.Uniform(-0.02, 0.02);  // staining and instrument drift between wells
    if (w.State == wsEmpty) continue;
    w.CV = cv;
    // Ploidy 4 with no drift gives 2·kSimDiploidG1 before the linearity is applied.
    const double content = kSimDiploidG1 * w.Ploidy / 2 * (1 + drift);
    w.G1 = Round2(Placed(content, options.Linearity));
    // With linearity 2, G2 is exactly twice the rounded G1, which the S-phase branch of
    // GenerateEvents tests for.
    w.G2 = options.Linearity == 2 ? 2 * w.G1 : Round2(Placed(2 * content, options.Linearity));
    w.Standard = options.StandardPosition;
  }

  if (options.Progress) options.Progress->Restart("Simulating plate", static_cast<double>(wells.size()));
  // The day offset comes from the seed, so the timestamps, like the events, repeat for one seed.
  int64_t clock = (kFirstDay + static_cast<int64_t>(options.Seed % 366)) * 86400 + 9 * 3600;  // 09:00
  std::vector<float> rows;
  for (size_t i = 0; i < wells.size(); ++i) {
    // Files already written stay in the folder, and truth.csv and the legend table are not
    // written.
    if (options.Progress && options.Progress->Cancelled()) throw std::runtime_error("Cancelled");
    TSimWell& w = wells[i];
    rows.clear();
    const double ticks = GenerateEvents(w, seeds[i], options, rows);
    // Ticks are 0.01 s, so the end time is the run length in seconds, rounded up.
    const int64_t end = clock + static_cast<int64_t>(std::ceil(ticks / 100));
    WriteWell(options, folder, w, rows, clock, end);
    // Each well starts 10 s after the previous one ends.
    clock = end + 10;  // the sampler moves to the next well
    if (options.Progress) options.Progress->StepIt(w.Name);
  }
  // Written after the loop because GenerateEvents sets each well's Events and Nuclei.
  WriteFileAtomic(folder / "truth.csv", TruthCsv(wells));
  WriteFileAtomic(folder / "INFO" / "QuorixConcentration.csv",
                  LegendTable(wells, options.Wells == 96 ? 8 : 16, options.Wells == 96 ? 12 : 24));
  return wells;
}

}  // namespace quorix
