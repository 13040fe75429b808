/*
 * Holds the well plate's model. TWell extends the grid cell with per-well counts, a type bitset,
 * ploidy band sums and concentration text. TNWellPlate creates TWells for the grid and keeps them
 * in step with an optional concentration table, where column 0 holds row letters and well column c
 * sits at table column c + 1. SetConcentrations copies table text into each well, and RefillTable
 * copies the wells' briefs back. ApplyRanges gives each well a ploidy number by comparing its
 * histogram sums with the plate-wide maximum.
 */
#include "plate_layout/nwell_plate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "infra/binary_stream.h"
#include "infra/text_utils.h"
#include "plate_layout/pcre_pattern.h"

namespace quorix {

namespace {

constexpr int32_t kWellPartVersion = 1;
// Cell records from this version on carry the well's int32 and WellType byte.
constexpr int32_t kCellVersionWithWellType = 4;

// A finite number, or nothing.
std::optional<double> FiniteNumber(std::string_view text) {
  // The text is trimmed first, and NaN and infinities count as not a number, so such wells get no
  // concentration.
  const auto v = ParseDouble(TrimView(text));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string FormatReal23(double v) {
  if (!std::isfinite(v)) return FormatGeneral(v);
  char buf[64];
  // Formats the magnitude in scientific notation; the sign and exponent are rebuilt below.
  // Example: -1234.5 gives "1.23450000000000E+03", exponent 3, and the result
  // "-1.23450000000000E+0003". A positive value starts with a space, so finite values with
  // exponents up to four digits come out 23 characters long.
  std::snprintf(buf, sizeof buf, "%.14E", std::fabs(v));  // d.ddddddddddddddE+xx
  std::string s(buf);
  const size_t e = s.find('E');
  const int exp10 = std::atoi(s.c_str() + e + 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exp10 < 0 ? '-' : '+', std::abs(exp10));
  return std::string(1, std::signbit(v) ? '-' : ' ') + s.substr(0, e) + tail;
}

// --- TConTable -------------------------------------------------------------------------------

void TConTable::SetSize(int32_t cols, int32_t rows) {
  // Negative sizes clamp to zero, and resizing keeps the existing text in cells that still fit.
  cols_ = std::max(cols, 0);
  rows_ = std::max(rows, 0);
  cells_.resize(size_t(rows_));
  for (auto& row : cells_) row.resize(size_t(cols_));
  headers_.resize(size_t(cols_));
}

std::string TConTable::GetCell(int32_t col, int32_t row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return {};
  return cells_[size_t(row)][size_t(col)];
}

void TConTable::SetCell(int32_t col, int32_t row, std::string_view text) {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
  cells_[size_t(row)][size_t(col)] = std::string(text);
}

void TConTable::ClearFrom(int32_t col) {
  for (auto& row : cells_)
    for (size_t c = size_t(std::max(col, 0)); c < row.size(); ++c) row[c].clear();
}

void TConTable::SetColumnHeader(int32_t col, std::string_view text) {
  if (col >= 0 && col < cols_) headers_[size_t(col)] = std::string(text);
}

// --- TWell -----------------------------------------------------------------------------------

void TWell::Clear() {
  TGridCell::Clear();
  Pars.Count = 0;
  Pars.Percent = 0;
  Pars.FilteredCount = 0;
  Pars.TotalCount = 0;
}

void TWell::SaveToStream(TByteWriter& w) const {
  TGridCell::SaveToStream(w);
  w.WriteInt32(kWellPartVersion);
  w.WriteUInt8(WellType.Bits());
}

int32_t TWell::LoadFromStream(TByteReader& r) {
  const int32_t version = TGridCell::LoadFromStream(r);
  if (version >= kCellVersionWithWellType) {
    // The version int written by SaveToStream is read and ignored. Records older than
    // kCellVersionWithWellType carry neither field and keep the current WellType.
    r.ReadInt32();
    WellType = TWellType::FromBits(r.ReadUInt8());
  }
  return version;
}

void TWell::ApplyRanges(const TPloidyRanges& R) {
  Ranger.fill(0);
  PloidyNumber = 0;
  // Without a histogram, every band sum stays zero.
  if (!fHisto) return;
  const auto& x = fHisto->Xvalue;
  const auto& y = fHisto->Yvalue;
  // Ranger[i] sums the counts of the bins whose x lies in [x1, x2); the upper edge is excluded.
  for (size_t i = 0; i < kPloidyBandCount; ++i)
    for (size_t j = 0; j < x.size() && j < y.size(); ++j)
      if (x[j] >= R[i].x1 && x[j] < R[i].x2) Ranger[i] += y[j];
}

int32_t TWell::GetHistoShift() const { return fHisto ? fHisto->GetFullShift() : 0; }

void TWell::SetHistoShift(int32_t v) {
  if (fHisto) fHisto->SetFullShift(v);
}

int32_t TWell::DilutionIndex() const {
  // Matches a leading c or C followed by digits. Example: "C12 dil" yields 12, and a text without
  // that start yields -1. The brief of CellInfo is used first, and the Legend only when that brief
  // is empty.
  static const TPcrePattern pattern("^[cC]{1}\\d+");
  std::string text = CellInfo ? CellInfo->GetBrief(0) : std::string();
  if (text.empty()) text = Legend;
  const auto m = pattern.Find(text);
  if (!m) return -1;
  return ParseInt32(std::string_view(text).substr(m->start + 1, m->length - 1)).value_or(-1);
}

int32_t TWell::BandIndex(std::string_view title) const {
  // The first band whose Name equals title by SameText wins.
  for (int32_t i = 0; i < Gauss.Count(); ++i)
    if (SameText(Gauss[i]->Name, title)) return i;
  return -1;
}

int32_t TWell::G1ind() const { return BandIndex("G1"); }
int32_t TWell::G2ind() const { return BandIndex("G2"); }
int32_t TWell::Sind() const { return BandIndex("S"); }

// --- TNWellPlate -----------------------------------------------------------------------------

TNWellPlate::TNWellPlate(TMousePaintArea* image, TConTable* table) : TPlateGrid(image), ConTable(table) {}

std::unique_ptr<TGridCell> TNWellPlate::NewCell() const { return std::make_unique<TWell>(); }

TWell* TNWellPlate::Well(int32_t row, int32_t col) const { return static_cast<TWell*>(Cell(row, col)); }

std::vector<TWell*> TNWellPlate::EnumerateWells() const {
  std::vector<TWell*> list;
  for (TGridCell* c : Enumerate()) list.push_back(static_cast<TWell*>(c));
  return list;
}

void TNWellPlate::SetPlateType(TPlateType v) {
  const bool changed = v != GetPlateType();
  TPlateGrid::SetPlateType(v);
  if (!ConTable) return;
  // The 13 and 25 columns are the row-letter column plus 12 or 24 wells. ptNone leaves the table
  // size as it is.
  if (v == pt96)
    SizeTable(13, 8);
  else if (v != ptNone)
    SizeTable(25, 16);
  // Re-reading the table moves each cell's concentration text into its well after the resize.
  SetConcentrations();
  // Every refresh sets the type again; the window redraws the table only when it changed.
  if (changed) ConTable->Changed();
}

void TNWellPlate::SizeTable(int32_t cols, int32_t rows) {
  ConTable->SetSize(cols, rows);
  // Column 0 gets the letters A, B, ... by row, and headers 1 to cols-1 number the well columns.
  for (int32_t r = 0; r < rows; ++r) ConTable->SetCell(0, r, std::string(1, static_cast<char>('A' + r)));
  for (int32_t c = 1; c < cols; ++c) ConTable->SetColumnHeader(c, std::to_string(c));
}

void TNWellPlate::ApplyRanges(const TPloidyRanges& aR, double minPercent) {
  Peakmax = 0;
  const auto wells = EnumerateWells();
  for (TWell* w : wells) {
    w->ApplyRanges(aR);
    // Peakmax is the largest band sum over every band of every well.
    for (double v : w->Ranger) Peakmax = std::max(Peakmax, v);
  }
  if (!(Peakmax > 0)) {
    for (TWell* w : wells) w->PloidyNumber = 0;  // no level stays from an earlier call
    return;
  }
  for (TWell* w : wells) {
    w->PloidyNumber = 0;
    for (size_t i = 0; i < kPloidyBandCount; ++i) {
      bool peaksValid = true;
      for (const auto& band : w->Gauss) {
        const double pos = band->GetPosition();
        // A disabled fitted peak inside the band's closed range disqualifies that band for this
        // well.
        if (pos >= aR[i].x1 && pos <= aR[i].x2 && !band->GetEnabled()) peaksValid = false;
      }
      // The first band in order whose sum reaches minPercent of the plate maximum gives the
      // number. Example: with minPercent 0.1 and Peakmax 1000, a band summing 150 is accepted and
      // one summing 90 is not.
      if (peaksValid && w->Ranger[i] >= minPercent * Peakmax) {
        w->PloidyNumber = aR[i].Number;
        break;
      }
    }
  }
}

double TNWellPlate::StandardMean(TWellTypeItem type, int32_t PeakNumber) const {
  double sum = 0;
  int32_t n = 0;
  for (const auto& row : Wells)
    for (const auto& cell : row) {
      const auto& w = static_cast<const TWell&>(*cell);
      // Only wells of the given type with an enabled peak at that index count, and the result is
      // the mean of their positions. Example: positions 50 and 54 give 52; with no such well the
      // result is 0.
      if (!w.WellType.Contains(type) || PeakNumber < 0 || PeakNumber >= w.Gauss.Count()) continue;
      const TBandPars& b = *w.Gauss[PeakNumber];
      if (!b.GetEnabled()) continue;
      sum += b.GetPosition();
      ++n;
    }
  return n > 0 ? sum / n : 0;
}

double TNWellPlate::InternalStandard(int32_t PeakNumber) const {
  return StandardMean(wtInternalStandard, PeakNumber);
}

double TNWellPlate::ExternalStandard(int32_t PeakNumber) const {
  return StandardMean(wtExternalStandard, PeakNumber);
}

TWellType TNWellPlate::GetWellType(int32_t i) const {
  // The flat index becomes x = column, y = row. A missing well reads as the default type, and
  // SetWellType ignores it.
  const TWellPoint p = IndexToColRow(i);
  const TWell* w = Well(p.y, p.x);
  return w ? w->WellType : TWellType{};
}

void TNWellPlate::SetWellType(int32_t i, TWellType value) {
  const TWellPoint p = IndexToColRow(i);
  if (TWell* w = Well(p.y, p.x)) w->WellType = value;
}

int64_t TNWellPlate::RowTotal(int32_t n) const {
  int64_t sum = 0;
  // The sum is kept in 64 bits, and wells missing from row n add nothing.
  for (int32_t c = 0; c < ColCount(); ++c)
    if (const TWell* w = Well(n, c)) sum += w->Pars.TotalCount;
  return sum;
}

void TNWellPlate::SetConcentration(int32_t col, int32_t row, std::string_view con) {
  // The table column is col + 1 because column 0 holds row letters. The table keeps the raw text,
  // the well gets it trimmed, and Concentration falls back to 0 when the text is not a finite
  // number.
  if (ConTable) ConTable->SetCell(col + 1, row, con);
  TWell* w = Well(row, col);
  if (!w) return;
  const std::string text = Trim(con);
  w->Legend = text;
  w->CellInfo->SetBrief(0, text);
  w->Pars.Concentration = FiniteNumber(text).value_or(0);
}

void TNWellPlate::SetConcentrations() {
  if (!ConTable) return;
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c) SetConcentration(c, r, ConTable->GetCell(c + 1, r));
}

double TNWellPlate::MaxConcentration() const {
  // Only wells whose Legend is a finite number take part, and with none the result is 0. Example:
  // legends 10, abc and 2.5 give a maximum of 10 and a minimum of 2.5.
  std::optional<double> m;
  for (const auto& row : Wells)
    for (const auto& cell : row)
      if (FiniteNumber(cell->Legend))
        m = std::max(m.value_or(-std::numeric_limits<double>::infinity()),
                     static_cast<const TWell&>(*cell).Pars.Concentration);
  return m.value_or(0);
}

double TNWellPlate::MinConcentration() const {
  std::optional<double> m;
  for (const auto& row : Wells)
    for (const auto& cell : row)
      if (FiniteNumber(cell->Legend))
        m = std::min(m.value_or(std::numeric_limits<double>::infinity()),
                     static_cast<const TWell&>(*cell).Pars.Concentration);
  return m.value_or(0);
}

void TNWellPlate::GetDilutionFactorAndNumber(float& factor, int32_t& number) const {
  factor = DilutionFactor;
  number = DilutionNumber;
  // The handler may overwrite the stored values returned through factor and number.
  if (OnGetDilutionFactorAndNumber) OnGetDilutionFactorAndNumber(factor, number);
}

void TNWellPlate::SetDilution(float factor, int32_t number) {
  DilutionFactor = factor;
  DilutionNumber = number;
  if (OnSetDilutionFactorAndNumber) OnSetDilutionFactorAndNumber(factor, number);
}

void TNWellPlate::RefillTable() {
  // The table only grows here and keeps room for the row letters. Columns from 1 on are cleared
  // before the wells' briefs are written back.
  ConTable->SetSize(std::max(ConTable->ColCount(), ColCount() + 1),
                    std::max(ConTable->RowCount(), RowCount()));
  ConTable->ClearFrom(1);
  for (int32_t r = 0; r < RowCount(); ++r)
    for (int32_t c = 0; c < ColCount(); ++c) ConTable->SetCell(c + 1, r, Well(r, c)->CellInfo->GetBrief(0));
}

}  // namespace quorix
