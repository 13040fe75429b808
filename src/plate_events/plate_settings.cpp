// The plate's settings files in its INFO folder: Defaults.ini (section "Main") and the per-parameter
// default scales DefaultsV2.par (older plates: Defaults.par).

#include <cmath>
#include <system_error>

#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "plate_layout/plate_text_files.h"
#include "scales/scale.h"

namespace quorix {

namespace {

// Keys of Defaults.ini live in this one section; both the reader and SaveDefaults use it.
constexpr const char* kMain = "Main";

// A stored value that is not what the key holds is reported and the current value kept.
class TCheckedIni {
 public:
  // Holds a reference to the ini, so the TIniFile must outlive the checker, as the locals of one
  // block do in LoadDefaults.
  TCheckedIni(const TIniFile& ini, std::string label) : ini_(ini), label_(std::move(label)) {}

  int32_t Integer(const char* key, int32_t current) const {
    // Reading twice with different defaults tells a real value from a fallback: an absent or
    // unparseable key gives 0 and then 1, so the two differ, while a stored 7 gives 7 both times.
    const int32_t a = ini_.ReadInteger(kMain, key, 0), b = ini_.ReadInteger(kMain, key, 1);
    if (a == b) return a;
    Warn(key);
    return current;
  }
  bool Bool(const char* key, bool current) const {
    // Same test with false and true: only a value the reader really parses yields the same answer
    // twice.
    const bool a = ini_.ReadBool(kMain, key, false), b = ini_.ReadBool(kMain, key, true);
    if (a == b) return a;
    Warn(key);
    return current;
  }
  bool Has(const char* key) const { return ini_.ValueExists(kMain, key); }

 private:
  void Warn(const char* key) const {
    // An absent key is an ordinary fallback and stays silent; only a key that is present but
    // unreadable is reported.
    if (!ini_.ValueExists(kMain, key)) return;
    ReportWarning(label_ + ": [" + kMain + "] " + key + "=" + ini_.ReadString(kMain, key, "") +
                  " is not valid; the current value is kept");
  }
  const TIniFile& ini_;
  std::string label_;
};

bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code form makes a path that cannot be examined count as absent instead of throwing.
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool Tdata::DefaultIgnoreNames(const std::filesystem::path& dir) {
  const auto file = InfoFolder(dir) / kDefaultsFile;
  // A plate without a defaults file does not ignore names.
  if (!FileExists(file)) return false;
  const TIniFile ini(file);
  return TCheckedIni(ini, file.string()).Bool("IgnoreNames", false);
}

void Tdata::LoadDefaults() {
  namespace fs = std::filesystem;
  const fs::path info = GetInfoDirectory();
  const fs::path file = info / kDefaultsFile;
  // A Defaults.ini lying in the plate folder itself is moved into INFO. If the move fails, the
  // file is not in INFO, so the check below skips reading settings on this load.
  if (!FileExists(file) && FileExists(fPath / kDefaultsFile)) {
    std::error_code ec;
    fs::create_directories(info, ec);
    fs::rename(fPath / kDefaultsFile, file, ec);
    if (ec)
      ReportWarning("Cannot move " + (fPath / kDefaultsFile).string() + " into " + info.string() + ": " +
                    ec.message());
  }
  if (dataset && FileExists(file)) {
    const TIniFile ini(file);
    const TCheckedIni c(ini, file.string());
    TDataSet& ds = *dataset;
    // Decades always becomes a whole number here. An absent or bad key returns the rounded current
    // value, so 2.5 becomes 2.
    ds.Decades = c.Integer("Decades", static_cast<int32_t>(RoundHalfEven(ds.Decades)));
    ds.CropOutliers = c.Bool("CropOutliers", ds.CropOutliers);
    ds.NormalizeSpillOver = c.Bool("NormalizeSpillOver", ds.NormalizeSpillOver);
    ds.ApplySpillover = c.Bool("ApplySpillover", ds.ApplySpillover);
    IgnoreNames = c.Bool("IgnoreNames", IgnoreNames);
    int32_t kind = ds.ScaleType;
    // ScaleType2 wins when both keys exist. An old value of 3 becomes kind 2, and 0 stays 0. A bad
    // old value returns -1 and leaves the kind as it was.
    if (c.Has("ScaleType2")) {
      kind = c.Integer("ScaleType2", kind);
    } else if (c.Has("ScaleType")) {
      // The older numbering had one more kind before the logarithmic ones.
      const int32_t old = c.Integer("ScaleType", -1);
      if (old >= 0) kind = old > 0 ? old - 1 : old;
    }
    // Only kinds from stLin through stBiExp are taken; anything else keeps the current kind.
    if (kind >= stLin && kind <= stBiExp)
      ds.ScaleType = static_cast<TScaleType>(kind);
    else
      ReportWarning(file.string() + ": scale kind " + std::to_string(kind) +
                    " is unknown; the current kind is kept");
    Laser488or532 = c.Integer("Laser488or532", Laser488or532);
    Laser561or594 = c.Integer("Laser561or594", Laser561or594);
  }
  if (!dataset) return;

  // Stored scales give the logarithmic or linear choice per parameter.
  TDataSet& ds = *dataset;
  const auto pars = static_cast<size_t>(ds.ParCountAfter());
  // resize keeps the scales already set, and new logpar entries start linear.
  ds.Scales.resize(pars);
  ds.logpar.resize(pars, false);
  // The newer file is keyed by short name, so parameter order does not matter. Parameters it lacks
  // keep their scale, and a damaged file still gives the entries read before the damage.
  if (const auto bytes = ReadOptionalFile(info / kScaleDefaultsFile)) {
    TScaleSet set;
    if (!ReadScaleSet(*bytes, set))
      ReportWarning((info / kScaleDefaultsFile).string() + " is damaged; " +
                    std::to_string(set.Items().size()) + " stored scale(s) used");
    for (size_t i = 0; i < pars; ++i) {
      const auto it = set.Items().find(ds.GetParShortName(static_cast<int32_t>(i)));
      if (it == set.Items().end()) continue;
      ds.Scales[i] = it->second;
      ds.logpar[i] = it->second.Kind != stLin;
    }
  } else if (const auto old = ReadOptionalFile(info / kOldScaleDefaultsFile)) {
    std::vector<TScale> scales;
    // The older file is positional and only used when its leading count equals the parameter
    // count. A count mismatch is ignored silently; a warning comes only when the count matches but
    // the body does not read.
    if (ReadOldScales(*old, pars, scales)) {
      for (size_t i = 0; i < pars; ++i) {
        ds.Scales[i] = scales[i];
        ds.logpar[i] = scales[i].Kind != stLin;
      }
    } else if (old->size() >= 4 && TByteReader(*old).ReadInt32() == static_cast<int32_t>(pars)) {
      ReportWarning((info / kOldScaleDefaultsFile).string() + " is damaged; not used");
    }
  }
}

bool ReadScaleSet(std::string_view bytes, TScaleSet& set) {
  TByteReader r(bytes);
  set.LoadFromStream(r);
  // The set is parsed first. It is accepted only if the whole buffer was consumed and the second
  // int32 of the header equals the number of entries read.
  if (bytes.size() < 8) return false;
  TByteReader head(bytes);
  head.ReadInt32();
  const int32_t declared = head.ReadInt32();
  return r.Position() == bytes.size() && declared == static_cast<int32_t>(set.Items().size());
}

bool ReadOldScales(std::string_view bytes, size_t parCount, std::vector<TScale>& scales) {
  scales.clear();
  try {
    TByteReader r(bytes);
    // On a count mismatch or a read error, scales stays empty, so callers never index a short
    // vector.
    if (r.ReadInt32() != static_cast<int32_t>(parCount)) return false;
    std::vector<TScale> read(parCount);
    for (auto& s : read) s.LoadFromStream(r);
    scales = std::move(read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Tdata::SaveDefaults() {
  namespace fs = std::filesystem;
  const fs::path info = GetInfoDirectory();
  const auto ini = OpenIniFile(info / kDefaultsFile);
  // Without a data set, 4 decades are written.
  const double decades = dataset ? dataset->Decades : 4;
  ini->Update([&] {
    ini->WriteInteger(kMain, "Decades", static_cast<int32_t>(RoundHalfEven(decades)));
    if (dataset) {
      ini->WriteBool(kMain, "CropOutliers", dataset->CropOutliers);
      ini->WriteBool(kMain, "NormalizeSpillOver", dataset->NormalizeSpillOver);
      ini->WriteBool(kMain, "ApplySpillover", dataset->ApplySpillover);
      ini->WriteInteger(kMain, "ScaleType2", dataset->ScaleType);
    }
    ini->WriteBool(kMain, "IgnoreNames", IgnoreNames);
    // The old key is removed so that only ScaleType2 carries the kind from now on.
    ini->DeleteKey(kMain, "ScaleType");
    ini->WriteInteger(kMain, "Laser488or532", Laser488or532);
    ini->WriteInteger(kMain, "Laser561or594", Laser561or594);
  });
  if (!dataset) return;
  TScaleSet set;
  if (const auto bytes = ReadOptionalFile(info / kScaleDefaultsFile)) {
    TByteReader r(*bytes);
    // The result is not checked: whatever entries of the old file can be read are kept and then
    // overwritten by name below.
    set.LoadFromStream(r);  // keeps the entries of other plates' parameters that can be read
  }
  // Bounded by both counts, so a Scales vector shorter than the parameter list is never overrun.
  for (int32_t i = 0; i < dataset->ParCountAfter() && i < static_cast<int32_t>(dataset->Scales.size()); ++i)
    set.Items()[dataset->GetParShortName(i)] = dataset->Scales[static_cast<size_t>(i)];
  TByteWriter w;
  set.SaveToStream(w);
  WriteFileAtomic(info / kScaleDefaultsFile,
                  std::string_view(reinterpret_cast<const char*>(w.Bytes().data()), w.Size()));
}

}  // namespace quorix
