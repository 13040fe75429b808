#pragma once
// The plate-open dialog's window over its model (TMultiOpenDialog): a folder tree and a folder
// field, the folder's files with their check marks, the plate table that binds files to wells and
// that the user corrects ("Auto", ">>>", "<<<", "Insert", "Delete", "Delete All", typing a name
// into a cell, "Save Map" and "Load Map"), the plate type, "Select Parameters" and the two check
// boxes. "OK" with a folder typed into the field shows that folder first and takes it.
// The window is opened without blocking (Start): the caller hears "OK" or "Cancel" through the
// callbacks and gets the model as the user left it.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plate_layout/multi_open_dialog.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTreeView;

namespace quorix {

class TMultiOpenDialogWindow : public QDialog, public TMultiOpenDialogFace {
  Q_OBJECT

 public:
  using TOnOk = std::function<void(const TMultiOpenDialog& model)>;

  explicit TMultiOpenDialogWindow(QWidget* parent = nullptr);

  // Shows `folder` in a fresh model and opens the window (modal to its parent window, without
  // waiting). "OK" calls onOk with the model; "Cancel" or closing calls onCancel.
  void Start(const std::filesystem::path& folder, TOnOk onOk, std::function<void()> onCancel = {});
  TMultiOpenDialog& Model() { return model_; }

  // TMultiOpenDialogFace for callers that run the dialog modally over their own model.
  bool ShowModal(TMultiOpenDialog& dialog) override;
  // The selection window "Check" over the items; modal.
  bool CheckItems(const std::string& title, const std::vector<std::string>& items,
                  std::vector<bool>& checked) override;

  // Shows a folder in the model and every view (the folder field, tree, list, table).
  void ShowFolder(const std::filesystem::path& folder);
  // The model into the views.
  void ShowModel();

  // The folders "Recent" offers (the program's history), newest first.
  std::function<std::vector<std::string>()> RecentFolders;

  QLineEdit* FolderEdit() const { return folder_; }
  QListWidget* FileList() const { return files_; }
  QTableWidget* Table() const { return table_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* PlateTypeButton() const { return plateType_; }
  QLabel* InfoLine() const { return info_; }

 protected:
  void done(int r) override;

 private:
  void BuildTable();
  void FillFiles();
  void PlaceSelectedFiles();
  void RemoveSelectedCells();
  void InsertAtCurrent();
  void SaveMap();
  void LoadMap();
  void ShowRecent();
  void SelectParameters();
  void UpdateInfo();
  std::vector<std::pair<int32_t, int32_t>> SelectedCells() const;  // (row, column) of the table

  TMultiOpenDialog model_;
  TOnOk onOk_;
  std::function<void()> onCancel_;
  bool filling_ = false;
  QFileSystemModel* fsModel_;
  QTreeView* tree_;
  QLineEdit* folder_;
  QListWidget* files_;
  QCheckBox* showAll_;
  QCheckBox* uncheck_;
  QPushButton* recent_;
  QTableWidget* table_;
  QPushButton* plateType_;
  QCheckBox* photon_;
  QCheckBox* duplicates_;
  QLabel* info_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace quorix
