#pragma once
// The plate-open dialog without its window: the folder shown, its files and their wells, the
// plate table the user edits, the parameters to load, and the two INFO files that keep those
// choices (PlateMap.csv, selectedpars.ini). The desktop program's dialog shows this model and
// calls its operations; the plate loader uses GetDirInfo to reopen a known plate silently.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plate_layout/well_names.h"

namespace quorix {

class TIniFile;
class TMultiOpenDialog;

// What the dialog needs a window for. The defaults are the answers without a window: nothing is
// shown and nothing is accepted.
class TMultiOpenDialogFace {
 public:
  virtual ~TMultiOpenDialogFace() = default;
  // Shows the dialog modally over `dialog`; true when the user pressed "OK".
  virtual bool ShowModal(TMultiOpenDialog& /*dialog*/) { return false; }
  // A selection window titled `title` over `items`; `checked` holds the current choice on entry
  // and the user's choice on exit. True when accepted.
  virtual bool CheckItems(const std::string& /*title*/, const std::vector<std::string>& /*items*/,
                          std::vector<bool>& /*checked*/) {
    return false;
  }
};

class TMultiOpenDialog {
 public:
  static constexpr const char* kSettingsSection = "Main";
  static constexpr const char* kOpenPlatePathKey = "OpenPlatePath";
  static constexpr const char* kParameterWindowTitle = "Check";

  TMultiOpenDialog();

  // Without showing anything: ParList from selectedpars.ini, TabList from PlateMap.csv
  // (PlateMapExists when the map was read completely), List from the folder with decoded wells
  // (decoding off when DoNotDecodeFileNames is set or a map exists). Returns the decoding result.
  // ExcludedWells is the caller's list of wells not to load; the silent path adds none.
  bool GetDirInfo(const std::filesystem::path& Dir, bool DoNotDecodeFileNames,
                  const std::vector<TWellPoint>& ExcludedWells, bool& PlateMapExists, TWellFileList& TabList,
                  TWellFileList& List);

  // Interactive: ParList from dir's selectedpars.ini, the table sized for the plate type, the
  // folder shown, then the window. On "OK": dir is the folder shown, TabList one entry per
  // non-empty cell, DirList the folder's files, ExcludedWells (when given) gains the wells of
  // files the user unchecked.
  bool Execute(std::filesystem::path& dir, TWellFileList& TabList, TWellFileList& DirList,
               TMultiOpenDialogFace& face, std::vector<TWellPoint>* ExcludedWells = nullptr);

  // ---- Operations of the window ----
  // Lists the folder's files (fDirList with decoded wells, fAllList every file) and places the
  // decoded wells on the table. A folder that cannot be listed leaves both lists empty and
  // returns its message.
  std::string ShowFolder(const std::filesystem::path& dir, bool decode = true);
  // "Auto": the table takes the decoded wells of the folder's files (and their plate type).
  void Auto();
  // Files dropped on a cell: unless AllowDuplicates, a name is first removed from every other
  // cell; filling continues in reading order onto the next row after the last column.
  void PlaceFiles(int32_t row, int32_t col, const std::vector<std::string>& names);
  // "Insert": shifts the row right from `col`, leaving the cell empty. When the row's last cell is
  // occupied, shows "Row X is full. Delete a cell in it before inserting." and returns false.
  bool Insert(int32_t row, int32_t col);
  void Delete(int32_t row, int32_t col);
  void DeleteAll();
  // "Select Parameters": the short names of the first file of the folder (TEXT only) in the window
  // "Check"; the choice is kept in INFO/selectedpars.ini and becomes ParList.
  bool SelectParameters(TMultiOpenDialogFace& face);
  std::vector<std::string> FirstFileParameters() const;
  // "OK": ParList from the shown folder's selectedpars.ini unless parameters were chosen while
  // open; the folder is stored under "Main"/"OpenPlatePath" of `settings` (when given).
  void OK(TIniFile* settings);
  // "(Un)Check" of one file of fDirList: unchecked files are placed but not loaded.
  void SetChecked(size_t fileIndex, bool checked);
  bool GetChecked(size_t fileIndex) const;
  // "N of M files placed" for the information line.
  std::string InfoLine() const;

  // The table: rows x columns of file names (empty = no file).
  TPlateType GetPlateType() const { return plateType_; }
  void SetPlateType(TPlateType type);  // keeps the cells that still fit
  int32_t TableRows() const { return static_cast<int32_t>(table_.size()); }
  int32_t TableCols() const { return table_.empty() ? 0 : static_cast<int32_t>(table_.front().size()); }
  const std::string& Cell(int32_t row, int32_t col) const;
  void SetCell(int32_t row, int32_t col, const std::string& name);
  TWellFileList TableAsList() const;

  // State (names as the dialog keeps them).
  std::filesystem::path fdir;
  TWellFileList fDirList;            // the folder's plate files with decoded wells
  TWellFileList fTabList;            // the files placed on the plate
  TWellFileList fAllList;            // every file of the folder, while shown
  std::vector<std::string> ParList;  // parameters to load; empty = all
  bool DefencePhotonCount = false;
  bool AllowDuplicates = false;
  bool ShowAllFiles = false;

 private:
  TPlateType plateType_ = pt96;
  std::vector<std::vector<std::string>> table_;
  std::vector<bool> checked_;  // per fDirList entry
  bool parsChosen_ = false;
};

}  // namespace quorix
