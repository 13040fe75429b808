// fcs_sample_writer: writes FCS files byte by byte (HEADER, TEXT, DATA), for the demo of the run
// command, as the seed corpus of the FCS reader's fuzz target, and large files for the reading
// benchmarks.
//
//   fcs_sample_writer demo FILE      one DNA-content data set (nuclei with G1 and G2 peaks)
//   fcs_sample_writer seeds FOLDER   small files of every data layout the reader decodes
//   fcs_sample_writer float32 FILE [EVENTS [PARS]]   32-bit little-endian floats through the FCS
//                                    writer of the core (default 1,000,000 events x 8 parameters)
//   fcs_sample_writer int16be FILE [EVENTS [PARS]]   16-bit big-endian integers ($BYTEORD 2,1)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fcs/fcs_writer.h"
#include "infra/atomic_file.h"

namespace {

using Keywords = std::vector<std::pair<std::string, std::string>>;

struct DataSet {
  std::string version = "FCS3.1";
  char delim = '/';
  Keywords keywords;
  std::string data;
  bool headerDataOffsets = true;  // false: HEADER DATA fields 0, offsets only in $BEGINDATA/$ENDDATA
  int64_t nextData = 0;
  std::string rawText;  // appended to the TEXT as it stands (no delimiter doubling)
};

std::string Field8(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(v));
  return buf;
}

std::string Text(const DataSet& s, int64_t beginData, int64_t endData) {
  std::string t(1, s.delim);
  auto add = [&](const std::string& k, const std::string& v) {
    for (const std::string* token : {&k, &v}) {
      for (char c : *token) {
        t += c;
        if (c == s.delim) t += c;  // a delimiter inside a value is doubled
      }
      t += s.delim;
    }
  };
  add("$BEGINDATA", std::to_string(beginData));
  add("$ENDDATA", std::to_string(endData));
  add("$NEXTDATA", std::to_string(s.nextData));
  for (const auto& [k, v] : s.keywords) add(k, v);
  return t + s.rawText;
}

// HEADER at 0, TEXT from byte 58, DATA right after the TEXT.
std::string Build(const DataSet& s) {
  const int64_t textStart = 58;
  int64_t dataStart = 0;
  std::string text;
  for (int i = 0; i < 8; ++i) {  // the offsets' digits move the DATA: settle them
    text = Text(s, dataStart, dataStart + static_cast<int64_t>(s.data.size()) - 1);
    const int64_t next = textStart + static_cast<int64_t>(text.size());
    if (next == dataStart) break;
    dataStart = next;
  }
  const int64_t dataEnd = dataStart + static_cast<int64_t>(s.data.size()) - 1;
  std::string version = s.version;
  version.resize(10, ' ');
  std::string out = version + Field8(textStart) + Field8(textStart + static_cast<int64_t>(text.size()) - 1) +
                    Field8(s.headerDataOffsets ? dataStart : 0) + Field8(s.headerDataOffsets ? dataEnd : 0) +
                    Field8(0) + Field8(0);
  return out + text + s.data;
}

std::string Chain(std::vector<DataSet> sets) {
  std::string out;
  for (size_t i = 0; i < sets.size(); ++i) {
    if (i + 1 < sets.size())
      for (int k = 0; k < 8; ++k) {
        const auto len = static_cast<int64_t>(Build(sets[i]).size());
        if (len == sets[i].nextData) break;
        sets[i].nextData = len;
      }
    out += Build(sets[i]);
  }
  return out;
}

struct Par {
  std::string name, bits, range = "1024", exponent = "0,0", longName = "";
};

Keywords ListMode(const std::string& datatype, const std::string& byteord, const std::vector<Par>& pars,
                  int64_t tot) {
  Keywords k = {{"$DATATYPE", datatype},
                {"$BYTEORD", byteord},
                {"$MODE", "L"},
                {"$PAR", std::to_string(pars.size())},
                {"$TOT", std::to_string(tot)}};
  for (size_t i = 0; i < pars.size(); ++i) {
    const std::string p = "$P" + std::to_string(i + 1);
    k.insert(k.end(), {{p + "N", pars[i].name},
                       {p + "B", pars[i].bits},
                       {p + "R", pars[i].range},
                       {p + "E", pars[i].exponent}});
    if (!pars[i].longName.empty()) k.emplace_back(p + "S", pars[i].longName);
  }
  return k;
}

// Appends `width` bytes of v, least significant first unless bigEndian.
void PutUInt(std::string& d, uint64_t v, int width, bool bigEndian) {
  for (int i = 0; i < width; ++i) d += static_cast<char>((v >> (8 * (bigEndian ? width - 1 - i : i))) & 0xFF);
}
void PutF32(std::string& d, float f, bool bigEndian) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutUInt(d, u, 4, bigEndian);
}
void PutF64(std::string& d, double f, bool bigEndian) {
  uint64_t u;
  std::memcpy(&u, &f, 8);
  PutUInt(d, u, 8, bigEndian);
}

// Deterministic pseudo-random numbers (xorshift64*), so every build writes the same files.
class Random {
 public:
  double Uniform() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
  }
  double Normal(double mean, double sd) {
    const double u = std::max(Uniform(), 1e-300), v = Uniform();
    return mean + sd * std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

int Channel(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1023.0))); }

// Propidium-iodide-like DNA content of nuclei: debris, G1 at channel 200, S phase, G2 at 400.
std::string Demo() {
  const int events = 5000;
  Random rnd;
  DataSet s;
  s.keywords = ListMode("I", "4,3,2,1",
                        {{"FSC-H", "16"},
                         {"SSC-H", "16", "1024", "4,1"},
                         {"FL-3-H", "16", "1024", "0,0", "DAPI P450 H"},
                         {"Time", "16"}},
                        events);
  s.keywords.insert(s.keywords.end(), {{"$CYT", "Quorix demo cytometer"},
                                       {"$FIL", "sample.fcs"},
                                       {"$SRC", "demo well A1"},
                                       {"$DATE", "02-Jan-2024"},
                                       {"$TIMESTEP", "0.01"}});
  for (int e = 0; e < events; ++e) {
    const double r = rnd.Uniform();
    double dna;
    if (r < 0.10)
      dna = 30 + 120 * rnd.Uniform() * rnd.Uniform();  // debris
    else if (r < 0.70)
      dna = rnd.Normal(200, 8);  // G1
    else if (r < 0.85)
      dna = 200 + 200 * rnd.Uniform();  // S phase
    else
      dna = rnd.Normal(400, 14);  // G2
    const double fsc = rnd.Normal(300 + 0.4 * dna, 40);
    const double ssc = rnd.Normal(450, 60);  // channel of a 4-decade log amplifier
    PutUInt(s.data, static_cast<uint64_t>(Channel(fsc)), 2, true);
    PutUInt(s.data, static_cast<uint64_t>(Channel(ssc)), 2, true);
    PutUInt(s.data, static_cast<uint64_t>(Channel(dna)), 2, true);
    PutUInt(s.data, static_cast<uint64_t>(e * 1023 / events), 2, true);
  }
  return Build(s);
}

// Small files of every layout; each stays well under a few kilobytes so mutations reach all of it.
std::vector<std::pair<std::string, std::string>> Seeds() {
  std::vector<std::pair<std::string, std::string>> out;
  Random rnd;
  const int n = 12;

  {  // 16-bit big-endian with a log channel
    DataSet s;
    s.keywords = ListMode("I", "4,3,2,1", {{"FSC", "16"}, {"FL1", "16", "1024", "4,1"}}, n);
    for (int e = 0; e < n; ++e) {
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 1024), 2, true);
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 1024), 2, true);
    }
    out.emplace_back("i16_be_log.fcs", Build(s));
  }
  {  // 16-bit little-endian words with flag bits above a 10-bit range, "!" delimiter, FCS 2.0
    DataSet s;
    s.version = "FCS2.0";
    s.delim = '!';
    s.keywords = ListMode("I", "1,2", {{"FS", "16"}, {"SS", "16"}, {"PRISM", "16"}}, n);
    for (int e = 0; e < 3 * n; ++e) PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 65536), 2, false);
    out.emplace_back("i16_le_flags.fcs", Build(s));
  }
  {  // mixed integer widths, ranges that mask
    DataSet s;
    s.keywords =
        ListMode("I", "1,2,3,4", {{"A", "8", "255"}, {"B", "16", "65536"}, {"C", "32", "2147483647"}}, n);
    for (int e = 0; e < n; ++e) {
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 256), 1, false);
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 65536), 2, false);
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 4294967296.0), 4, false);
    }
    out.emplace_back("i_mixed_widths.fcs", Build(s));
  }
  {  // 24-bit big-endian
    DataSet s;
    s.keywords = ListMode("I", "4,3,2,1", {{"A", "24", "16777216"}, {"B", "24", "30000"}}, n);
    for (int e = 0; e < 2 * n; ++e)
      PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 16777216.0), 3, true);
    out.emplace_back("i24_be.fcs", Build(s));
  }
  {  // 10-bit values packed bit after bit
    DataSet s;
    s.keywords = ListMode("I", "1,2", {{"A", "10"}, {"B", "10"}}, n);
    uint64_t acc = 0;
    int bits = 0;
    for (int e = 0; e < 2 * n; ++e) {
      acc = (acc << 10) | static_cast<uint64_t>(rnd.Uniform() * 1024);
      bits += 10;
      while (bits >= 8) {
        s.data += static_cast<char>((acc >> (bits - 8)) & 0xFF);
        bits -= 8;
      }
    }
    if (bits > 0) s.data += static_cast<char>((acc << (8 - bits)) & 0xFF);
    out.emplace_back("i10_packed.fcs", Build(s));
  }
  {  // float big-endian with SPILL, form-feed delimiter, FCS 3.0
    DataSet s;
    s.version = "FCS3.0";
    s.delim = '\f';
    s.keywords = ListMode(
        "F", "4,3,2,1", {{"FSC-A", "32", "262144"}, {"FL1-A", "32", "262144"}, {"FL2-A", "32", "262144"}}, n);
    s.keywords.emplace_back("SPILL", "2,FL1-A,FL2-A,1,0.12,0.05,1");
    for (int e = 0; e < 3 * n; ++e) PutF32(s.data, static_cast<float>(rnd.Normal(1000, 300)), true);
    out.emplace_back("f32_be_spill.fcs", Build(s));
  }
  {  // float little-endian with $SPILLOVER, "|" delimiter, float data with a log exponent
    DataSet s;
    s.delim = '|';
    s.keywords = ListMode("F", "1,2,3,4", {{"FSC", "32", "262144"}, {"B1-A", "32", "262144", "4,0"}}, n);
    s.keywords.emplace_back("$SPILLOVER", "2,FSC,B1-A,1,0.01,0.02,1");
    for (int e = 0; e < 2 * n; ++e) PutF32(s.data, static_cast<float>(rnd.Normal(5000, 2000)), false);
    out.emplace_back("f32_le_spillover.fcs", Build(s));
  }
  {  // double precision
    DataSet s;
    s.keywords = ListMode("D", "1,2,3,4,5,6,7,8", {{"Time", "64", "1000000"}, {"Ir191", "64", "1024"}}, n);
    for (int e = 0; e < 2 * n; ++e) PutF64(s.data, rnd.Normal(10, 30), false);
    out.emplace_back("d64_le.fcs", Build(s));
  }
  {  // fixed-width ASCII
    DataSet s;
    s.keywords = ListMode("A", "1,2,3,4", {{"A", "4"}, {"B", "6"}}, n);
    for (int e = 0; e < n; ++e) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%4d%6d", static_cast<int>(rnd.Uniform() * 1024),
                    static_cast<int>(rnd.Uniform() * 99999));
      s.data += buf;
    }
    out.emplace_back("ascii.fcs", Build(s));
  }
  {  // FCS 3.2 per-parameter data types
    DataSet s;
    s.version = "FCS3.2";
    s.keywords = ListMode(
        "I", "1,2,3,4", {{"Time", "32", "4294967296"}, {"FSC", "32", "262144"}, {"SSC", "64", "262144"}}, n);
    s.keywords.insert(s.keywords.end(), {{"$P2DATATYPE", "F"}, {"$P3DATATYPE", "D"}});
    for (int e = 0; e < n; ++e) {
      PutUInt(s.data, static_cast<uint64_t>(e), 4, false);
      PutF32(s.data, static_cast<float>(rnd.Normal(50000, 9000)), false);
      PutF64(s.data, rnd.Normal(30000, 5000), false);
    }
    out.emplace_back("mixed_types.fcs", Build(s));
  }
  {  // two chained data sets; offsets only in the keywords in the second
    DataSet a, b;
    a.version = "FCS2.0";
    a.delim = '\\';
    a.keywords = ListMode("I", "1,2", {{"FS", "16"}, {"FL3", "16", "1024", " 4.0,0.1024"}}, n);
    for (int e = 0; e < 2 * n; ++e) PutUInt(a.data, static_cast<uint64_t>(rnd.Uniform() * 1024), 2, false);
    b.version = "FCS3.0";
    b.headerDataOffsets = false;
    b.keywords = ListMode("I", "1,2,3,4", {{"FS", "32", "1048576"}, {"FL3", "32", "262144"}}, n);
    for (int e = 0; e < 2 * n; ++e) PutUInt(b.data, static_cast<uint64_t>(rnd.Uniform() * 1048576), 4, false);
    out.emplace_back("chained.fcs", Chain({a, b}));
  }
  {  // empty values written as doubled delimiters right after their keyword
    DataSet s;
    s.delim = '\\';
    s.keywords = ListMode("I", "4,3,2,1", {{"FSC-H", "16"}, {"SSC-H", "16"}}, n);
    s.rawText = "$P1S\\\\$P2S\\\\$COM\\empty long names\\";
    for (int e = 0; e < 2 * n; ++e) PutUInt(s.data, static_cast<uint64_t>(rnd.Uniform() * 1024), 2, true);
    out.emplace_back("empty_values.fcs", Build(s));
  }
  return out;
}

// Scatter-like and DNA-like values of one event: parameter p of a population with G1 and G2 peaks.
double LargeValue(Random& rnd, int p, bool g2, double scale) {
  switch (p % 4) {
    case 0:
      return rnd.Normal(0.45 * scale, 0.08 * scale);  // forward scatter
    case 1:
      return scale * 0.05 * std::exp(rnd.Normal(1.5, 0.6));  // side scatter, skewed
    case 2:
      return rnd.Normal(g2 ? 0.4 * scale : 0.2 * scale, 0.01 * scale);  // DNA stain
    default:
      return scale * rnd.Uniform();  // a flat channel
  }
}

std::vector<float> LargeEvents(int64_t events, int pars, double scale) {
  Random rnd;
  std::vector<float> v;
  v.reserve(static_cast<size_t>(events * pars));
  for (int64_t e = 0; e < events; ++e) {
    const bool g2 = rnd.Uniform() < 0.3;
    for (int p = 0; p < pars; ++p)
      v.push_back(static_cast<float>(std::clamp(LargeValue(rnd, p, g2, scale), 0.0, scale - 1)));
  }
  return v;
}

std::string LargeName(int p) { return "Ch" + std::to_string(p + 1) + (p % 4 == 2 ? "-DNA" : ""); }

// Through the core's writer, as an export of the program writes it.
void WriteLargeFloat32(const std::filesystem::path& file, int64_t events, int pars) {
  const std::vector<float> values = LargeEvents(events, pars, 262144);
  quorix::TFCSWrite w(file);
  w.SetValue("$CYT", "Quorix benchmark");
  w.Text.Set_PAR(pars);
  for (int32_t n = 0; n < pars; ++n) {
    w.Text.SetPnN(n, LargeName(n));
    w.Text.SetPnB(n, 32);
    w.Text.SetPnE(n, "0,0");
  }
  w.WriteData(values, pars);
}

void WriteLargeInt16BigEndian(const std::filesystem::path& file, int64_t events, int pars) {
  const std::vector<float> values = LargeEvents(events, pars, 65536);
  DataSet s;
  std::vector<Par> list;
  for (int p = 0; p < pars; ++p) list.push_back({LargeName(p), "16", "65536"});
  s.keywords = ListMode("I", "2,1", list, events);
  s.keywords.emplace_back("$CYT", "Quorix benchmark");
  s.data.reserve(static_cast<size_t>(events * pars * 2));
  for (float v : values) PutUInt(s.data, static_cast<uint64_t>(v), 2, true);
  quorix::WriteFileAtomic(file, Build(s));
}

int Usage() {
  std::fprintf(stderr,
               "usage: fcs_sample_writer demo FILE      write the demo data set\n"
               "       fcs_sample_writer seeds FOLDER   write small files of every layout\n"
               "       fcs_sample_writer float32|int16be FILE [EVENTS [PARS]]\n"
               "                                        a large file (default 1000000 x 8)\n");
  return 2;
}

// A whole positive number of at most `limit`, else nothing.
std::optional<int64_t> Count(const char* text, int64_t limit) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > limit) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1];
  const std::filesystem::path target = argv[2];
  const bool large = what == "float32" || what == "int16be";
  if (argc > (large ? 5 : 3)) return Usage();
  const auto events = argc > 3 ? Count(argv[3], 100000000) : std::optional<int64_t>(1000000);
  const auto pars = argc > 4 ? Count(argv[4], 1000) : std::optional<int64_t>(8);
  if (!events || !pars) return Usage();
  try {
    if (large) {
      if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
      if (what == "float32")
        WriteLargeFloat32(target, *events, static_cast<int>(*pars));
      else
        WriteLargeInt16BigEndian(target, *events, static_cast<int>(*pars));
    } else if (what == "demo") {
      if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
      quorix::WriteFileAtomic(target, Demo());
    } else if (what == "seeds") {
      std::filesystem::create_directories(target);
      for (const auto& [name, bytes] : Seeds()) quorix::WriteFileAtomic(target / name, bytes);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fcs_sample_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
