#pragma once
// The "Parameters" page of the main window without its controls: the plate's parameters with
// their log flags, "Crop Outliers", "Normalize", "Use Spillover Table" and the spillover table,
// read from the loaded data set and, on "Apply", written back into it before the display matrix
// is computed again.

#include <string>
#include <vector>

namespace quorix {

class Tdata;
class TVare;

struct TParametersPage {
  std::vector<std::string> Names;              // the plate's parameters
  std::vector<bool> Log;                       // the "log" flag of each
  bool CropOutliers = false;                   // "Crop Outliers"
  bool Normalize = false;                      // "Normalize"
  bool UseSpillover = false;                   // "Use Spillover Table"
  std::vector<std::string> SpillNames;         // the parameters the spillover table covers
  std::vector<std::vector<double>> Spillover;  // [source][receiving], diagonal 1

  // "LOG": every parameter's flag takes the box's state.
  void SetAllLog(bool on) { Log.assign(Names.size(), on); }
};

// The page filled from the plate's data set (empty without one).
TParametersPage ReadParametersPage(const Tdata& data);

// "Apply": the page copied into the data set (log flags, options, spillover values; the diagonal
// stays 1), the display matrix computed again and the gates re-applied, the plate's settings files
// written (when the window writes files), then RefreshAll. A spillover table that cannot be
// inverted throws its message before anything changes; without a plate nothing happens.
void ApplyParametersPage(TVare& v, const TParametersPage& page);

}  // namespace quorix
