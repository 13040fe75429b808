/*
 * Implements the windowless plate-open model. It lists a folder into its decoded plate files and
 * all its files, and fills a rows-by-columns table of file names from the decoded wells; the
 * window then edits that table. Execute drives the interactive path through a TMultiOpenDialogFace
 * and then OK. GetDirInfo reads the saved map and parameters without any window. ParList,
 * parsChosen_ and the INFO selectedpars file decide which parameters are loaded, and checked_ runs
 * parallel to fDirList.
 */
#include "plate_layout/multi_open_dialog.h"

#include <algorithm>
#include <system_error>

#include "fcs/fcs_reader.h"
#include "infra/app_paths.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// An out-of-range Cell returns a reference to this static string, so the reference stays valid
// after the call.
const std::string kNoFile;

std::vector<std::string> AllFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads turn an unreadable folder into a shorter or empty list instead of an
  // exception. Listing stops at the first iteration error, and entries whose type cannot be read
  // are skipped.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TMultiOpenDialog::TMultiOpenDialog() { SetPlateType(pt96); }

bool TMultiOpenDialog::GetDirInfo(const std::filesystem::path& Dir, bool DoNotDecodeFileNames,
                                  const std::vector<TWellPoint>& /*ExcludedWells*/, bool& PlateMapExists,
                                  TWellFileList& TabList, TWellFileList& List) {
  ParList = ReadSelectedPars(InfoFolder(Dir) / kSelectedParsFile);
  TabList.Clear();
  PlateMapExists = false;
  if (auto map = ReadPlateMap(InfoFolder(Dir) / kPlateMapFile)) {
    TabList = std::move(*map);
    PlateMapExists = true;
  }
  // Decoding runs only when the caller has not turned it off and no plate map was found.
  return DecodeWellFileNames(Dir, !(DoNotDecodeFileNames || PlateMapExists), List);
}

bool TMultiOpenDialog::Execute(std::filesystem::path& dir, TWellFileList& TabList, TWellFileList& DirList,
                               TMultiOpenDialogFace& face, std::vector<TWellPoint>* ExcludedWells) {
  ParList = ReadSelectedPars(InfoFolder(dir) / kSelectedParsFile);
  // This reset makes OK re-read selectedpars.ini unless the user chooses parameters during this
  // showing.
  parsChosen_ = false;
  SetPlateType(plateType_);
  ShowFolder(dir);
  if (!face.ShowModal(*this)) {
    fAllList.Clear();
    return false;
  }
  OK(ProgramSettings());
  dir = fdir;
  TabList = TableAsList();
  DirList = fDirList;
  if (ExcludedWells != nullptr) {
    // An unchecked file that is placed in several cells (possible with AllowDuplicates) adds one
    // well per cell.
    for (size_t i = 0; i < fDirList.Items().size(); ++i) {
      if (GetChecked(i)) continue;
      for (const auto& placed : TabList.Items())
        if (placed.FileName == fDirList[i].FileName) ExcludedWells->push_back({placed.Col, placed.Row});
    }
  }
  fAllList.Clear();
  return true;
}

std::string TMultiOpenDialog::ShowFolder(const std::filesystem::path& dir, bool decode) {
  fdir = dir;
  fDirList.Clear();
  fAllList.Clear();
  std::string error;
  try {
    DecodeWellFileNames(dir, decode, fDirList);
    fAllList.AddStrings(AllFiles(dir));
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Every file starts checked, and the count follows whatever fDirList holds, also after an
  // exception.
  checked_.assign(fDirList.Items().size(), true);
  Auto();
  return error;
}

void TMultiOpenDialog::Auto() {
  SetPlateType(fDirList.PlateType());
  // Cells are cleared before placing, so files from the previous folder do not remain. A later
  // file with the same well overwrites an earlier one, and wells outside the table are dropped.
  for (auto& row : table_) std::fill(row.begin(), row.end(), std::string());
  for (const auto& f : fDirList.Items())
    if (f.Assigned() && f.Row < TableRows() && f.Col < TableCols()) SetCell(f.Row, f.Col, f.FileName);
}

void TMultiOpenDialog::PlaceFiles(int32_t row, int32_t col, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // Placing stops silently once the walk leaves the table. Example on a 96 plate: three names
    // dropped at row 0, column 11 land at (0,11), (1,0) and (1,1).
    if (row < 0 || col < 0 || row >= TableRows() || col >= TableCols()) return;
    if (!AllowDuplicates)
      for (auto& r : table_)
        for (auto& cell : r)
          if (cell == name) cell.clear();
    SetCell(row, col, name);
    if (++col >= TableCols()) {
      col = 0;
      ++row;
    }
  }
}

bool TMultiOpenDialog::Insert(int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= TableRows() || col >= TableCols()) return false;
  auto& r = table_[static_cast<size_t>(row)];
  if (!r.back().empty()) {
    ShowMessage("Row " + std::string(1, static_cast<char>('A' + row)) +
                " is full. Delete a cell in it before inserting.");
    return false;
  }
  // Popping the empty last cell and inserting an empty one at col keeps the row length. Example:
  // in a 12-cell row, inserting at column 3 moves cells 3..10 to 4..11.
  r.pop_back();
  r.insert(r.begin() + col, std::string());
  return true;
}

void TMultiOpenDialog::Delete(int32_t row, int32_t col) { SetCell(row, col, std::string()); }

void TMultiOpenDialog::DeleteAll() {
  for (auto& r : table_) std::fill(r.begin(), r.end(), std::string());
}

std::vector<std::string> TMultiOpenDialog::FirstFileParameters() const {
  if (fDirList.Count() == 0) return {};
  const TFCStream fcs(fdir / fDirList[0].FileName, {}, 0, false);
  std::vector<std::string> names;
  if (fcs.badfile) return names;
  for (int32_t i = 0; i < fcs.ParCount(); ++i) names.push_back(fcs.ParName(i));
  return names;
}

bool TMultiOpenDialog::SelectParameters(TMultiOpenDialogFace& face) {
  const std::vector<std::string> items = FirstFileParameters();
  if (items.empty()) return false;
  // An empty ParList means all parameters, so every item starts checked. Otherwise only the items
  // named in ParList start checked.
  std::vector<bool> checked(items.size(), ParList.empty());
  for (size_t i = 0; i < items.size(); ++i)
    for (const auto& p : ParList)
      if (p == items[i]) checked[i] = true;
  if (!face.CheckItems(kParameterWindowTitle, items, checked)) return false;
  std::vector<std::string> chosen;
  // The loop is bounded by both sizes because the face may hand back a checked vector of another
  // length.
  for (size_t i = 0; i < items.size() && i < checked.size(); ++i)
    if (checked[i]) chosen.push_back(items[i]);
  try {
    WriteSelectedPars(InfoFolder(fdir) / kSelectedParsFile, chosen);
  } catch (const std::exception& e) {
    ReportError(std::string("Cannot Save File ") + kSelectedParsFile + " " + e.what());
  }
  // A failed write is only reported; the choice still becomes ParList for this session.
  ParList = std::move(chosen);
  parsChosen_ = true;
  return true;
}

void TMultiOpenDialog::OK(TIniFile* settings) {
  const auto file = InfoFolder(fdir) / kSelectedParsFile;
  std::error_code ec;
  if (!parsChosen_ && std::filesystem::is_regular_file(file, ec)) ParList = ReadSelectedPars(file);
  if (settings != nullptr) {
    try {
      settings->WriteString(kSettingsSection, kOpenPlatePathKey, fdir.string());
    } catch (const std::exception& e) {
      ReportError(e.what());
    }
  }
}

void TMultiOpenDialog::SetChecked(size_t fileIndex, bool checked) {
  if (fileIndex < checked_.size()) checked_[fileIndex] = checked;
}

bool TMultiOpenDialog::GetChecked(size_t fileIndex) const {
  // Indexes without an entry count as checked.
  return fileIndex >= checked_.size() || checked_[fileIndex];
}

std::string TMultiOpenDialog::InfoLine() const {
  // Counts non-empty cells, so a file placed in two cells counts twice.
  return std::to_string(TableAsList().Count()) + " of " + std::to_string(fDirList.Count()) + " files placed";
}

void TMultiOpenDialog::SetPlateType(TPlateType type) {
  plateType_ = type;
  // Any type other than pt96 gets 16 x 24. Resizing keeps the cells that still fit and fills new
  // ones with empty names.
  const size_t rows = type == pt96 ? 8 : 16, cols = type == pt96 ? 12 : 24;
  table_.resize(rows);
  for (auto& r : table_) r.resize(cols);
}

const std::string& TMultiOpenDialog::Cell(int32_t row, int32_t col) const {
  if (row < 0 || col < 0 || row >= TableRows() || col >= TableCols()) return kNoFile;
  return table_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TMultiOpenDialog::SetCell(int32_t row, int32_t col, const std::string& name) {
  if (row < 0 || col < 0 || row >= TableRows() || col >= TableCols()) return;
  table_[static_cast<size_t>(row)][static_cast<size_t>(col)] = name;
}

TWellFileList TMultiOpenDialog::TableAsList() const {
  TWellFileList list;
  for (int32_t r = 0; r < TableRows(); ++r)
    for (int32_t c = 0; c < TableCols(); ++c)
      if (!Cell(r, c).empty()) list.AddWell(r, c, Cell(r, c));
  return list;
}

}  // namespace quorix
