// quorix-cli info: what an FCS file holds, as Quorix reads it (values in linear units).

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_command.h"
#include "command_line.h"
#include "fcs/column_stats.h"
#include "fcs/fcs_reader.h"
#include "infra/json_writer.h"
#include "infra/text_utils.h"
#include "scales/scale.h"

namespace quorix::cli {
namespace {

// Help text handed to Describe in DeclareInfo, together with kExitStatus for the end of the help.
constexpr const char* kAbout =
    "Reads an FCS file (every data set of its $NEXTDATA chain) and prints the FCS version and, per data\n"
    "set, $PAR, $TOT, the data type, the byte order and the parameters (short name, long name, bits,\n"
    "range, logarithmic flag, display scale kind) with the statistics of their values in linear units.";
constexpr const char* kExitStatus =
    "Exit status 0 on success; 1 with the reason on stderr when the file cannot be read or its DATA\n"
    "segment ends early; 2 on a usage error.";

// One output row for one parameter. range, min and max are optional so that JSON can write null
// and text can write "-". events holds the values of events 0, 1, 2 and the last event, and a slot
// stays empty when the column has fewer values.
struct ParInfo {
  std::string name, longName;
  int32_t bits = 0;
  std::optional<double> range;
  bool log = false;
  std::string scale;
  double sum = 0;
  std::optional<double> min, max;
  std::optional<double> events[4];
};

// The values of one parameter as they were read: statistics, the first three and the last.
struct ColumnSummary {
  // Collects the statistics across every call to Add, so a column can arrive whole or in many
  // blocks.
  TColumnStatsAccumulator stats;
  // Holds at most three values over all calls together, because the push stops once the size
  // reaches 3.
  std::vector<float> first;
  float last = 0;

  // Can be called once with a whole column or once per decoded block. Example: a block of 2 values
  // and then a block of 5 give first = both values of the first block plus the first value of the
  // second, and last = the final value of the second block.
  void Add(const float* v, size_t n) {
    // An empty block returns here, so last keeps the final value of the previous block and v[n -
    // 1] is never read with n = 0.
    if (n == 0) return;
    stats.Add(v, n);
    for (size_t k = 0; k < n && first.size() < 3; ++k) first.push_back(v[k]);
    last = v[n - 1];
  }
};
using Summaries = std::vector<std::vector<ColumnSummary>>;  // [data set][parameter]

// Builds parameter i's row from the TEXT keywords and from the column summary at the same index.
// bits falls back to 0 and log to false when i lies beyond those keyword tables.
ParInfo Describe(const TDataSet& ds, int32_t i, const std::vector<ColumnSummary>& columns) {
  ParInfo p;
  const auto n = static_cast<size_t>(i);
  p.name = ds.GetParShortName(i);
  p.longName = ds.GetParLongName(i);
  p.bits = n < ds.Text.pars.size() ? ds.Text.pars[n].bits : 0;
  // range stays empty when the trimmed $PnR text does not parse as a number.
  p.range = ParseDouble(TrimView(ds.Text.GetPnR(i)));
  p.log = n < ds.logpar.size() && ds.logpar[n];
  // Only a logarithmic parameter takes the data set's scale type; every other parameter is named
  // with the linear kind.
  p.scale = ScaleKindName(p.log ? ds.ScaleType : stLin);
  // A parameter with no summary, or with no counted values, keeps sum 0 and empty min, max and
  // events.
  if (n >= columns.size() || columns[n].stats.Count() == 0) return p;
  const ColumnSummary& c = columns[n];
  const TColumnStats stats = c.stats.Result();
  p.sum = stats.Sum;
  p.min = stats.Min;
  p.max = stats.Max;
  // Slots 0 to 2 are filled up to first.size(), and slot 3 always gets last. With one event, slots
  // 0 and 3 hold the same value and slots 1 and 2 stay null.
  for (size_t k = 0; k < c.first.size(); ++k) p.events[k] = c.first[k];
  p.events[3] = c.last;
  return p;
}

void JsonOptional(TJsonWriter& w, const std::optional<double>& v) {
  if (v)
    w.Number(*v);
  else
    w.Null();
}

// Gives "-" for an empty value; otherwise the value with the given number of significant digits.
std::string Text(const std::optional<double>& v, int digits = 7) {
  return v ? FormatGeneral(*v, digits) : "-";
}

// Pads on the right to width. A longer string is kept whole, so a row can run past the column.
std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Writes the whole file as one JSON document on stdout. summaries must be indexed like
// fcs.dataset.
void PrintJson(const TFCStream& fcs, const Summaries& summaries) {
  TJsonWriter w;
  w.BeginObject();
  w.Key("file").String(fcs.fname);
  w.Key("version").String(fcs.Version(0));
  w.Key("data_sets").BeginArray();
  for (size_t k = 0; k < fcs.dataset.size(); ++k) {
    const TDataSet& ds = *fcs.dataset[k];
    w.BeginObject();
    w.Key("version").String(ds.Version);
    w.Key("offset").Int(ds.Offset);
    w.Key("par").Int(ds.ParCountAfter());
    w.Key("tot").Int(ds.GetEventCount());
    w.Key("datatype").String(ds.Text.Get_DATATYPE());
    w.Key("byteord").String(ds.Text.Get_BYTEORD());
    w.Key("mode").String(ds.Text.Get_MODE());
    w.Key("keywords").BeginObject();
    // Every TEXT keyword is written, in the order Items gives.
    for (const auto& [k, v] : ds.Text.Items()) w.Key(k).String(v);
    w.EndObject();
    w.Key("parameters").BeginArray();
    // Describe checks i against the summary's size, so a summary shorter than $PAR yields rows
    // without statistics.
    for (int32_t i = 0; i < ds.ParCountAfter(); ++i) {
      const ParInfo p = Describe(ds, i, summaries[k]);
      w.BeginObject();
      w.Key("name").String(p.name);
      w.Key("long_name").String(p.longName);
      w.Key("bits").Int(p.bits);
      w.Key("range");
      JsonOptional(w, p.range);
      w.Key("log").Bool(p.log);
      w.Key("scale").String(p.scale);
      w.Key("sum").Number(p.sum);
      w.Key("min");
      JsonOptional(w, p.min);
      w.Key("max");
      JsonOptional(w, p.max);
      w.Key("events").BeginArray();
      // Always writes four entries, null where a slot is empty.
      for (const auto& e : p.events) JsonOptional(w, e);
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

// Writes one table per data set. The keyword list is added only when keywords is set, whereas
// PrintJson always writes it.
void PrintText(const TFCStream& fcs, const Summaries& summaries, bool keywords) {
  std::printf("File:        %s\nFCS version: %s\nData sets:   %d\n", fcs.fname.c_str(),
              fcs.Version(0).c_str(), fcs.Count());
  for (int32_t k = 0; k < fcs.Count(); ++k) {
    const TDataSet& ds = *fcs.dataset[static_cast<size_t>(k)];
    std::printf("\nData set %d (FCS %s, offset %lld)\n", k + 1, ds.Version.c_str(),
                static_cast<long long>(ds.Offset));
    std::printf("  $PAR %d   $TOT %d   data type %s   byte order %s   mode %s\n", ds.ParCountAfter(),
                ds.GetEventCount(), ds.Text.Get_DATATYPE().c_str(), ds.Text.Get_BYTEORD().c_str(),
                ds.Text.Get_MODE().c_str());
    std::vector<ParInfo> pars;
    // The minimum widths are the lengths of the headings "name" and "long name", so the headings
    // always fit.
    size_t nameWidth = 4, longWidth = 9;
    // A first pass builds every row so the name columns can be sized before anything is printed.
    for (int32_t i = 0; i < ds.ParCountAfter(); ++i) {
      pars.push_back(Describe(ds, i, summaries[static_cast<size_t>(k)]));
      nameWidth = std::max(nameWidth, pars.back().name.size());
      longWidth = std::max(longWidth, pars.back().longName.size());
    }
    std::printf("  %3s  %s  %s  %4s  %10s  %-3s  %-8s  %12s  %12s  %14s\n", "#",
                Padded("name", nameWidth).c_str(), Padded("long name", longWidth).c_str(), "bits", "range",
                "log", "scale", "min", "max", "mean");
    for (size_t i = 0; i < pars.size(); ++i) {
      const ParInfo& p = pars[i];
      // The mean divides the sum by $TOT, not by the number of counted values. Example: sum 600
      // over $TOT 200 gives 3. With $TOT 0 the mean is empty and prints as "-".
      const std::optional<double> mean =
          ds.GetEventCount() > 0 ? std::optional<double>(p.sum / ds.GetEventCount()) : std::nullopt;
      std::printf("  %3zu  %s  %s  %4d  %10s  %-3s  %-8s  %12s  %12s  %14s\n", i + 1,
                  Padded(p.name, nameWidth).c_str(), Padded(p.longName, longWidth).c_str(), p.bits,
                  Text(p.range, 12).c_str(), p.log ? "yes" : "no", p.scale.c_str(), Text(p.min).c_str(),
                  Text(p.max).c_str(), Text(mean).c_str());
    }
    if (keywords) {
      std::printf("  Keywords (%d):\n", ds.Text.count());
      for (const auto& [key, value] : ds.Text.Items())
        std::printf("    %s = %s\n", key.c_str(), value.c_str());
    }
  }
}

// Returns kExitOk after printing, or kExitFailure with the reason on stderr.
int RunInfo(const std::string& file, bool json, bool keywords) {
  // The TEXT of every data set first; the events then go through the statistics block by block as
  // they are decoded, never kept. Log-amplified channels become linear values only once a whole
  // column is known: a file that has any is loaded as the plate loader loads it.
  TFCStream head(file, {}, 0, false);
  if (head.badfile) {
    std::fprintf(stderr, "quorix-cli info: %s\n", head.ErrorText.c_str());
    return kExitFailure;
  }
  bool convert = false;
  // If any data set needs log conversion, the whole file is read a second time through the full
  // loader.
  for (const auto& ds : head.dataset) convert = convert || ds->NeedsLogConversion();
  std::unique_ptr<TFCStream> loaded;
  if (convert) {
    loaded = std::make_unique<TFCStream>(file);
    if (loaded->badfile) {
      std::fprintf(stderr, "quorix-cli info: %s\n", loaded->ErrorText.c_str());
      return kExitFailure;
    }
  }
  // From here the code works on the fully loaded stream when one exists, else on the TEXT-only
  // one; the branch below picks how columns are filled to match.
  const TFCStream& fcs = loaded ? *loaded : head;
  Summaries summaries(fcs.dataset.size());
  for (size_t k = 0; k < fcs.dataset.size(); ++k) {
    TDataSet& ds = *fcs.dataset[k];
    std::vector<ColumnSummary>& columns = summaries[k];
    // std::max keeps a negative parameter count from turning into a huge size_t.
    columns.resize(static_cast<size_t>(std::max(0, ds.ParCountAfter())));
    if (loaded) {
      // The loaded values are already linear. The loop stops at the shorter of the parameter count
      // and the stored columns.
      for (size_t j = 0; j < columns.size() && j < ds.data.Values.size(); ++j)
        columns[j].Add(ds.data.Values[j].data(), ds.data.Values[j].size());
    } else {
      // Each call passes one pointer per parameter and count values for each; the third argument
      // is not used.
      ds.StreamEvents([&columns](const float* const* values, int64_t count, int64_t) {
        for (size_t j = 0; j < columns.size(); ++j) columns[j].Add(values[j], static_cast<size_t>(count));
      });
    }
    // Checked after the data set's events are read. The first truncated data set ends the run with
    // nothing printed on stdout.
    if (ds.Truncated) {
      std::fprintf(stderr, "quorix-cli info: %s: data set %zu: %s (%s)\n", fcs.fname.c_str(), k + 1,
                   kBadFcsFile, ds.LoadError.c_str());
      return kExitFailure;
    }
  }
  if (json)
    PrintJson(fcs, summaries);
  else
    PrintText(fcs, summaries, keywords);
  return kExitOk;
}

// The parsed arguments live in a shared_ptr, so the returned closure still owns them after parsing
// has filled them in.
TRun DeclareInfo(TCommandLine& line) {
  struct TArgs {
    std::string file;
    bool json = false, keywords = false;
  };
  auto a = std::make_shared<TArgs>();
  line.Describe(kAbout, kExitStatus);
  line.Positional("FILE", a->file, "", "one FILE only");
  line.Flag(
      "--json", a->json,
      "one JSON document: version, data_sets[] with par, tot, datatype, byteord, keywords, parameters[] "
      "with name, long_name, bits, range, log, scale, sum, min, max and events (the values of events 0, 1, "
      "2 and the last event; null where missing)");
  line.Flag("--keywords", a->keywords, "also list every TEXT keyword (text output)");
  return [a] { return RunInfo(a->file, a->json, a->keywords); };
}

// A namespace-scope object: its constructor runs at program start and registers the name, the
// one-line summary and DeclareInfo.
const Registrar kInfo({"info", "describe an FCS file: data sets, parameters, keywords, value statistics",
                       DeclareInfo});

}  // namespace
}  // namespace quorix::cli
