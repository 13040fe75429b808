#pragma once
// The wells of a loaded plate: one TVial per well with the well's event range in the plate's
// matrix, its file names, keyword store and plate-information fields, kept in a row-by-column
// matrix (TVialList); TPVialList orders references to them for exports.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fcs/keyword_store.h"
#include "plate_layout/well_names.h"

namespace quorix {

enum TVialType : uint8_t { vtSample, vtPositiveControl, vtNegativeControl };

struct TAnalyteInfo {
  std::string FileName;
  std::string Analyte;
  std::string Stain;
};

class TVial {
 public:
  TVial() = default;
  TVial(const TVial&) = delete;  // Clone copies the keyword store
  TVial& operator=(const TVial&) = delete;
  TVial(TVial&&) = default;
  TVial& operator=(TVial&&) = default;

  int32_t Row = 0;
  int32_t Col = 0;
  std::string Legend;
  std::string AnalyteName;
  std::string StainName;
  int32_t Offset = 0;  // first event of the well in the plate matrix
  int32_t Count = 0;   // events of the well
  int32_t Drug = 0;
  double Concentration = 0;
  TVialType _Type = vtSample;
  std::string rname;  // the well's file name
  std::string fname;  // the name stored in the file's $FIL
  TUnmixingData UnmixingData;
  std::unique_ptr<TText> Text;  // the well's own copy of its keyword store

  // rname without folder and extension.
  std::string FileName() const;
  // The keywords SINGLESTAIN and $CELLS of Text; empty without Text.
  std::string SingelStain() const;
  std::string Cells() const;
  std::unique_ptr<TVial> Clone() const;
  // RowCol: x is the column, y the row.
  void SetOffsetCount(int32_t aOffset, int32_t aCount, TWellPoint RowCol);
};

// rows x columns of vials; cells may be empty (no vial object) when created without vials.
class TVialMatrix {
 public:
  TVialMatrix() = default;
  TVialMatrix(int32_t rows, int32_t cols, bool withVials);

  int32_t fRows = 0;
  int32_t fCols = 0;
  std::vector<std::vector<std::unique_ptr<TVial>>> fMat;  // [row][column]
};

class TVialList {
 public:
  TVialList();

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  // A new matrix of empty vials, aHeight rows by aWidth columns.
  void SetSize(int32_t aWidth, int32_t aHeight);

  // The vial, or Dummy outside the plate or when the vial has no events.
  TVial& GetWell(int32_t row, int32_t col);
  const TVial& GetWell(int32_t row, int32_t col) const;
  // The vial object at the position whether or not it has events; nullptr outside the plate.
  TVial* At(int32_t row, int32_t col);
  const TVial* At(int32_t row, int32_t col) const;
  // Ignored outside the plate.
  void SetWell(int32_t row, int32_t col, std::unique_ptr<TVial> vial);
  // rname of the vial there; empty outside the plate.
  std::string FileName(int32_t row, int32_t col) const;
  // The first vial with events whose FileName equals wname ignoring case, or nullptr.
  const TVial* WellByName(std::string_view wname) const;
  std::vector<std::string> WellNames() const;
  int32_t Count() const;  // vials with events
  // Vials with events, row by row, each row left to right.
  std::vector<TVial*> NonEmpty();
  std::vector<const TVial*> NonEmpty() const;

  // Reads the plate information table INFO/PlateInfo.csv (a missing file is ignored).
  void LoadFromCSV(const std::filesystem::path& fname);
  void LoadFromCSVText(std::string_view bytes);
  std::unique_ptr<TVialList> Clone() const;

  int32_t fWidth = 0;
  int32_t fHeight = 0;
  std::vector<std::array<std::string, 4>> Text;  // plate information rows
  TVialMatrix Vials;
  TVial Dummy;  // "Empty", no events
};

// References to vials of a TVialList (not owned).
class TPVialList {
 public:
  // Every position row by row through GetWell (so empty positions add Dummy), then sorted.
  void AddList(TVialList& vlist);
  // Adds, sorts, returns pv's index.
  int32_t AddSorted(TVial* pv);
  // Vials with events by ascending Offset, then the vials without events.
  void Sort();
  // Each vial's Count becomes the number of its events set in Mask, Offset the running sum of the
  // new counts in list order (the layout of a filtered export). Events beyond Mask count as unset.
  void ApplyMask(const std::vector<bool>& Mask);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVial* operator[](size_t i) const { return items_[i]; }
  const std::vector<TVial*>& Items() const { return items_; }

 private:
  std::vector<TVial*> items_;
};

}  // namespace quorix
