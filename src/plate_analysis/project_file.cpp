// Project files: the version-7 writer and the reader of versions 1 to 7.

#include "plate_analysis/project_file.h"

#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "plate_layout/nwell_plate.h"

namespace quorix {

namespace {

// The bytes a record loader consumed, from `start` to where the reader stands now.
std::string Consumed(const TByteReader& r, std::string_view bytes, size_t start) {
  return std::string(bytes.substr(start, r.Position() - start));
}

}  // namespace

std::string ProjectBytes(const TProjectFile& p) {
  // The fields between the records go through a byte writer; the records, which make up nearly
  // all of a project, are appended once into a string sized for the whole file.
  TByteWriter head, options, hybrid;
  head.WriteInt32(p.Version);
  options.WriteSingle(p.ClusterAmount);
  options.WriteInt32(p.ClusterMetric);
  options.WriteInt32(p.InterClusterDistance);
  options.WriteSingle(p.NoiseLevel);
  options.WriteSingle(p.HaploidSet);
  options.WriteBool(p.UsePeaks);
  hybrid.WriteInt32(p.InternalStandardPeak);
  hybrid.WriteInt32(p.ControlStandardPeak);
  hybrid.WriteString(p.CValue);
  hybrid.WriteString(p.PloidyLevel);
  hybrid.WriteSingle(p.PValue);
  hybrid.WriteBool(p.UseMedian);
  hybrid.WriteInt32(p.HybridMode);
  hybrid.WriteInt32(p.RangePeak);
  hybrid.WriteString(p.Reference2C);
  hybrid.WriteString(p.RangePercent);
  hybrid.WriteString(p.MinimumPercent);
  hybrid.WriteString(p.MinimumAbsolute);
  hybrid.WriteBool(p.LegendPresent);
  auto text = [](const TByteWriter& w) {
    return std::string_view(reinterpret_cast<const char*>(w.Bytes().data()), w.Size());
  };
  std::string out;
  out.reserve(head.Size() + p.PregateRecord.size() + p.MainGateRecord.size() + options.Size() +
              p.PlateRecord.size() + hybrid.Size() + p.LegendRecord.size());
  out += text(head);
  out += p.PregateRecord;
  out += p.MainGateRecord;
  out += text(options);
  out += p.PlateRecord;
  out += text(hybrid);
  if (p.LegendPresent) out += p.LegendRecord;
  return out;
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

TPlateType ProjectPlateType(const TProjectFile& p) {
  if (p.Version <= 1 || p.PlateRecord.size() < 5) return ptNone;
  TByteReader r(p.PlateRecord);
  if (r.ReadInt32() < 2) return ptNone;
  const uint8_t type = r.ReadUInt8();
  return type == pt96 || type == pt384 ? TPlateType(type) : ptNone;
}

bool HasProjectExtension(const std::filesystem::path& file) {
  return UpperCase(file.extension().string()) == ".QPRJ";
}

}  // namespace quorix
