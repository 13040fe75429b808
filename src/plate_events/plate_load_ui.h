#pragma once
// What loading a plate asks the user. The desktop program answers with windows; the defaults are
// the silent answers used by the command line and by silent reopening: no open dialog, "Abort" to
// the different-names question (the files are then merged by parameter name, never mixed by
// position), and no parameter window.

#include <string>
#include <vector>

#include "plate_layout/multi_open_dialog.h"

namespace quorix {

enum TAbortIgnore { aiAbort, aiIgnore };

// The parameter identifiers (short name, blank, long name) of one file of the plate.
struct TFileParameters {
  std::string FileName;
  std::vector<std::string> Identifiers;
};

class TPlateLoadUi : public TMultiOpenDialogFace {
 public:
  // "File x haves different par names!-y" with the buttons Abort and Ignore.
  virtual TAbortIgnore AskDifferentParNames(const std::string& /*question*/) { return aiAbort; }
  // The window listing the parameters of every file after a file with another parameter set.
  virtual void ShowParameterLists(const std::vector<TFileParameters>& /*files*/) {}
};

}  // namespace quorix
