#pragma once
// The plate view model of the ploidy workflow (TNWellPlate): a plate grid of TWell cells, each
// with the well's gated counts, histogram and fitted peaks, the event sums of the ploidy bands,
// the ploidy number assigned to it and its standard flags; plus the plate's legend table (one
// text per well) with the dilution factor and number, as a text file and in the project stream.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plate_layout/con_table.h"
#include "plate_layout/plate_grid.h"

namespace quorix {

struct TNSingleMatrix;
class TVialList;
class TMultiThread;

struct TWellData {
  bool FilteredOut = false;
  int32_t Count = 0;  // gated events
  int32_t Percent = 0;
  int32_t FilteredCount = 0;
  int32_t TotalCount = 0;  // events of the well
  double Concentration = 0;
};

// One ploidy band on the reporter axis (display units) and the ploidy number it stands for.
struct TPloidyBand {
  double x1 = 0;  // lower bound
  double c = 0;   // centre
  double x2 = 0;  // upper bound
  int32_t Number = 0;
  bool operator==(const TPloidyBand&) const = default;
};
inline constexpr size_t kPloidyBandCount = 11;
using TPloidyRanges = std::array<TPloidyBand, kPloidyBandCount>;
using TPloidyArray = std::array<double, kPloidyBandCount>;

// One sample of the hybrid analysis: row, column and the two peak indexes used (-1 when absent).
struct TPloidyPoint {
  int32_t r = 0, c = 0, g1 = -1, g2 = -1;
  bool operator==(const TPloidyPoint&) const = default;
};

enum TWellTypeItem : uint8_t { wtInternalStandard = 0, wtExternalStandard = 1 };

// A set of TWellTypeItem; its stream byte has bit 0 for the internal standard, bit 1 for the
// external (control) standard.
class TWellType {
 public:
  constexpr TWellType() = default;
  constexpr TWellType(std::initializer_list<TWellTypeItem> items) {
    for (auto i : items) bits_ |= uint8_t(1u << i);
  }
  static constexpr TWellType FromBits(uint8_t bits) {
    TWellType t;
    t.bits_ = bits & 3u;
    return t;
  }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool Contains(TWellTypeItem i) const { return (bits_ >> i) & 1u; }
  void Include(TWellTypeItem i) { bits_ |= uint8_t(1u << i); }
  void Exclude(TWellTypeItem i) { bits_ &= uint8_t(~(1u << i)); }
  bool operator==(const TWellType&) const = default;

 private:
  uint8_t bits_ = 0;
};

class TWell : public TGridCell {
 public:
  // The grid cell, and the counts Count, Percent, FilteredCount, TotalCount.
  void Clear() override;
  // The grid cell's record, then int32 1 and the WellType byte.
  void SaveToStream(TByteWriter& w) const override;
  // The grid cell's record and, from cell record version 4 on (the version that writes them),
  // the int32 and the WellType byte. Returns the cell record's version.
  int32_t LoadFromStream(TByteReader& r) override;

  // Ranger[i] = the histogram's counts over bins with R[i].x1 <= x < R[i].x2; PloidyNumber 0.
  void ApplyRanges(const TPloidyRanges& R);
  int32_t GetHistoShift() const;
  void SetHistoShift(int32_t v);
  // The number after "C" when the brief text (the legend without one) starts with C and digits;
  // -1 otherwise.
  int32_t DilutionIndex() const;
  // Index of the first fitted band titled "G1", "G2" or "S" (any case); -1 when none.
  int32_t G1ind() const;
  int32_t G2ind() const;
  int32_t Sind() const;

  TWellData Pars;
  int32_t PloidyNumber = 0;  // 0 = none
  // Beside the histogram (not stored): events of the reporter in its top channel and at or below
  // zero, and the reduced chi-square of the well's population fit (0: none).
  int64_t OffScaleCount = 0, ZeroCount = 0;
  double FitRcs = 0;
  TPloidyArray Ranger{};  // event sum per ploidy band
  TWellType WellType;

 private:
  int32_t BandIndex(std::string_view title) const;
};

class TNWellPlate : public TPlateGrid {
 public:
  static constexpr float kDefaultDilutionFactor = 2.0f;
  static constexpr int32_t kDefaultDilutionNumber = 14;

  // The grid drawing on image, with table as the legend table (both optional, not owned).
  explicit TNWellPlate(TMousePaintArea* image = nullptr, TConTable* table = nullptr);

  // The well, or nullptr outside the plate.
  TWell* Well(int32_t row, int32_t col) const;
  // The wells row by row (skipping those OnIsWellEnabled turns down).
  std::vector<TWell*> EnumerateWells() const;

  // Besides rebuilding the grid: the legend table gets 13 x 8 (pt96) or 25 x 16 cells, column 0
  // the row letters, headers 1, 2, ...; then SetConcentrations.
  void SetPlateType(TPlateType v) override;

  // Every well applies the bands; Peakmax = the largest band sum; when it is above 0 each well
  // gets the Number of the first band whose fitted peaks are all enabled and whose sum is at
  // least minPercent x Peakmax (0 when none).
  void ApplyRanges(const TPloidyRanges& aR, double minPercent);
  // Mean position of fitted peak PeakNumber over the internal (external) standard wells whose
  // peak of that number exists and is enabled; 0 when there is none.
  double InternalStandard(int32_t PeakNumber) const;
  double ExternalStandard(int32_t PeakNumber) const;
  // By well index (ColRowToIndex); an index outside the plate reads empty and writes nothing.
  TWellType GetWellType(int32_t i) const;
  void SetWellType(int32_t i, TWellType value);
  int64_t RowTotal(int32_t n) const;  // Σ TotalCount over row n

  // The legend cell of the well (col, row) becomes `con`, and the well takes it.
  void SetConcentration(int32_t col, int32_t row, std::string_view con);
  // Every legend cell into its well: the trimmed text as legend and first brief line, and its
  // number (0 when it is none) as the concentration.
  void SetConcentrations();
  // Over the wells whose legend text is a number; 0 when there is none.
  double MaxConcentration() const;
  double MinConcentration() const;
  void GetDilutionFactorAndNumber(float& factor, int32_t& number) const;

  // Legend-table text: "V2"; the factor (23-character real form) "," the number; then each table
  // row's cells from column 1 on, joined by "," (CRLF). Nothing without a table.
  std::string ConText() const;
  void SaveCon(const std::filesystem::path& fname) const;
  // A missing file does nothing. A first line matching "[V]{1}[0-9]+" is the version; from V1 on
  // the next line holds factor and number; the data lines (one per plate row) fill the wells'
  // first brief lines, then the table is refilled from the wells and SetConcentrations runs.
  void LoadCon(const std::filesystem::path& fname);
  void LoadConText(std::string_view bytes);
  // int32 1; bool table present; single factor; int32 number; int32 rows; int32 columns; the
  // cells of columns 1 .. last of every row as strings. Reading grows the table as needed (the
  // strings are dropped without a table); EStreamReadError on a short or absurd record, which
  // changes nothing.
  void ConToStream(TByteWriter& w) const;
  void ConFromStream(TByteReader& r);

  // The selected wells in row-major order, as points (x column, y row) and as names.
  std::vector<TWellPoint> SelectedWellArray() const;
  std::vector<std::string> SelectedWellNames() const;

  // The reporter histogram of the enabled wells' events (those set in mask, when given) with
  // `bins` bins over their range; nothing when no value is finite. The pool, when given, shares
  // the search for the range.
  std::unique_ptr<Thistogram> GetHistogram(const TNSingleMatrix& events, const TVialList& wells,
                                           int32_t parIndex, int32_t bins,
                                           const std::vector<bool>* mask = nullptr,
                                           TMultiThread* pool = nullptr) const;
  // One well's histogram over xmin .. xmax (values outside count in the end bins).
  static std::unique_ptr<Thistogram> GetHistogram(const TNSingleMatrix& events, const TVialList& wells,
                                                  int32_t parIndex, int32_t row, int32_t col, double xmin,
                                                  double xmax, int32_t bins,
                                                  const std::vector<bool>* mask = nullptr);
  // The plate histogram, then every well's histogram on its binning, with the wells' event
  // ranges and counts. Returns the plate histogram (nothing when there is none). The wells'
  // histograms are built on the pool when one is given (the same histograms).
  std::unique_ptr<Thistogram> BuildHistograms(const TNSingleMatrix& events, const TVialList& wells,
                                              int32_t parIndex, int32_t bins,
                                              const std::vector<bool>* mask = nullptr,
                                              TMultiThread* pool = nullptr);

  TConTable* ConTable = nullptr;
  bool ConcentrationLoaded = false;
  std::function<void(float& factor, int32_t& number)> OnGetDilutionFactorAndNumber;
  std::function<void(float factor, int32_t number)> OnSetDilutionFactorAndNumber;
  double Peakmax = 0;
  std::string PlateID;
  // The current dilution factor and number when no listener supplies them.
  float DilutionFactor = kDefaultDilutionFactor;
  int32_t DilutionNumber = kDefaultDilutionNumber;

 protected:
  std::unique_ptr<TGridCell> NewCell() const override;

 private:
  double StandardMean(TWellTypeItem type, int32_t PeakNumber) const;
  void SetDilution(float factor, int32_t number);
  // The table at least as large as the plate (rows, columns + 1), cleared from column 1 and
  // refilled from the wells' first brief lines.
  void RefillTable();
  void SizeTable(int32_t cols, int32_t rows);
};

// The platform's default 23-character real form: sign or blank, one digit, ".", 14 digits, "E",
// exponent sign and 4 digits (" 2.00000000000000E+0000").
std::string FormatReal23(double v);

}  // namespace quorix
