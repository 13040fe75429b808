#pragma once
// The proliferation view's data: one well position followed across several plates. Every plate
// contributes a copy of that well's reporter histogram (TProlData); the copies of one position
// form a list ordered by time (TProlList), and the lists of all positions a list of lists
// (TProlListList). Each copy gets a Gaussian mixture fitted over the run of bins that holds 99 %
// of its events, and the positions of those fits give the division values: how far each plate's
// peak has moved between those of the first and the last plate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fitting/band_list.h"
#include "fitting/histogram.h"
#include "scales/scale.h"

namespace quorix {

class TProlData {
 public:
  TProlData() = default;
  TProlData(const void* parent, int32_t col, int32_t row, std::unique_ptr<Thistogram> histo);

  // The plate's window the copy came from; only compared, never used to reach the window.
  const void* Parent = nullptr;
  std::unique_ptr<Thistogram> Histo;
  // The plate's time; 0 when nothing sets it (the list then numbers its plates by intensity).
  double Time = 0;
  int32_t col = 0, row = 0;
  // The well's legend text in that plate, the reporter's name, and the plate's name.
  std::string Caption;
  std::string ParName;
  std::string PlateName;
  // The reporter's display scale of that plate: it turns a fitted position (display units) back
  // into an intensity. Without one, positions count as intensities.
  std::optional<TScale> Scale;
  std::unique_ptr<TGaussMixture> GaussMixture;

  // The histogram's mean (0 without one).
  double Average() const;
  // The mixture's position, NaN without a fitted mixture.
  double Position() const;
  // A display position as an intensity through Scale.
  double Intensity(double position) const;
  // Fits a new mixture; `single`: one Gaussian only (the first plate of a list).
  void Decompose(bool single);
};

// One well position across plates, in the order of ascending Time and, at equal Time, descending
// histogram mean.
class TProlList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TProlData& operator[](int32_t i) const { return *Items[static_cast<size_t>(i)]; }
  bool Empty() const { return Items.empty(); }

  // Inserts in order (after items that compare equal).
  void Add(std::unique_ptr<TProlData> item);
  // Whether some item has a Time other than 0.
  bool IsTimeSet() const;
  // Descending histogram mean, then Time := 0, 1, 2, ...
  void AutoTime();
  void SortByIntensity();
  void SortByTime();
  // Fits every item; the first one with a single Gaussian.
  void Decompose();
  // Whether every item holds a mixture (fitted, or tried and failed).
  bool Decomposed() const;

  // Division points (Time_i, (I_first − I_last) / (I_i − I_last)) for every item whose peak
  // intensity I_i lies above that of the last item; I is the fitted position as an intensity.
  struct TPoint {
    double Time = 0, Value = 0;
  };
  std::vector<TPoint> DivisionPoints() const;

  std::vector<std::unique_ptr<TProlData>> Items;
};

class TProlListList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Lists.size()); }
  TProlList& operator[](int32_t k) const { return *Lists[static_cast<size_t>(k)]; }
  void Clear() { Lists.clear(); }

  // The first non-empty list whose first item has this position, else −1.
  int32_t IndexOf(int32_t col, int32_t row) const;
  // Puts the item into the list of its position, which is made when there is none.
  void Add(std::unique_ptr<TProlData> item);
  // Fits list k (nothing for an index out of range), or every list.
  void Decompose(int32_t k);
  void Decompose();

  std::vector<std::unique_ptr<TProlList>> Lists;
};

}  // namespace quorix
