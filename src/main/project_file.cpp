// Project files: the version-7 writer and the reader of versions 1 to 7.

#include "main/project_file.h"

#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "plate/nwell_plate.h"

namespace quorix {

namespace {

// The bytes a record loader consumed, from `start` to where the reader stands now.
std::string Consumed(const TByteReader& r, std::string_view bytes, size_t start) {
  return std::string(bytes.substr(start, r.Position() - start));
}

}  // namespace

std::string ProjectBytes(const TProjectFile& p) {
  TByteWriter w;
  w.WriteInt32(p.Version);
  w.WriteBytes(p.PregateRecord.data(), p.PregateRecord.size());
  w.WriteBytes(p.MainGateRecord.data(), p.MainGateRecord.size());
  w.WriteSingle(p.ClusterAmount);
  w.WriteInt32(p.ClusterMetric);
  w.WriteInt32(p.InterClusterDistance);
  w.WriteSingle(p.NoiseLevel);
  w.WriteSingle(p.HaploidSet);
  w.WriteBool(p.UsePeaks);
  w.WriteBytes(p.PlateRecord.data(), p.PlateRecord.size());
  w.WriteInt32(p.InternalStandardPeak);
  w.WriteInt32(p.ControlStandardPeak);
  w.WriteString(p.CValue);
  w.WriteString(p.PloidyLevel);
  w.WriteSingle(p.PValue);
  w.WriteBool(p.UseMedian);
  w.WriteInt32(p.HybridMode);
  w.WriteInt32(p.RangePeak);
  w.WriteString(p.Reference2C);
  w.WriteString(p.RangePercent);
  w.WriteString(p.MinimumPercent);
  w.WriteString(p.MinimumAbsolute);
  w.WriteBool(p.LegendPresent);
  if (p.LegendPresent) w.WriteBytes(p.LegendRecord.data(), p.LegendRecord.size());
  const auto& b = w.Bytes();
  return std::string(b.begin(), b.end());
}

TProjectFile ParseProject(std::string_view bytes, TPlateType plateType) {
  TByteReader r(bytes);
  TProjectFile p;
  p.Version = r.ReadInt32();
  {
    // Scratch objects without registrar or plate: loading them only checks and measures the record.
    const size_t start = r.Position();
    TGateChain chain;
    chain.LoadFromStream(r);
    p.PregateRecord = Consumed(r, bytes, start);
  }
  {
    const size_t start = r.Position();
    TMultiBandGate gate;
    gate.LoadFromStream(r);
    p.MainGateRecord = Consumed(r, bytes, start);
  }
  p.ClusterAmount = r.ReadSingle();
  p.ClusterMetric = r.ReadInt32();
  p.InterClusterDistance = r.ReadInt32();
  p.NoiseLevel = r.ReadSingle();
  p.HaploidSet = r.ReadSingle();
  TNWellPlate plate;
  if (p.Version > 1) {
    p.UsePeaks = r.ReadBool();
    plate.SetPlateType(plateType);
    const size_t start = r.Position();
    plate.LoadFromStream(r);
    p.PlateRecord = Consumed(r, bytes, start);
  }
  if (p.Version > 2) {
    p.InternalStandardPeak = r.ReadInt32();
    p.ControlStandardPeak = r.ReadInt32();
    p.CValue = r.ReadString();
    p.PloidyLevel = r.ReadString();
  }
  if (p.Version > 3) {
    p.PValue = r.ReadSingle();
    p.UseMedian = r.ReadBool();
  }
  if (p.Version > 4) p.HybridMode = r.ReadInt32();
  if (p.Version > 5) {
    p.RangePeak = r.ReadInt32();
    p.Reference2C = r.ReadString();
    p.RangePercent = r.ReadString();
    p.MinimumPercent = r.ReadString();
    p.MinimumAbsolute = r.ReadString();
  }
  if (p.Version > 6) {
    p.LegendPresent = r.ReadBool();
    if (p.LegendPresent) {
      const size_t start = r.Position();
      plate.ConFromStream(r);  // a plate without a table reads the cells and drops them
      p.LegendRecord = Consumed(r, bytes, start);
    }
  }
  return p;
}

bool HasProjectExtension(const std::filesystem::path& file) {
  return UpperCase(file.extension().string()) == ".QPRJ";
}

}  // namespace quorix
