/*
 * A Qt dialog for picking a plate folder, choosing its files and laying them out on a 96- or
 * 384-well table, all held in the TMultiOpenDialog value model_. Each user action changes model_
 * first and then calls ShowModel, which rebuilds the table, file list, options and information
 * line from it. filling_ is set during that rebuild so that the item-change handlers ignore the
 * edits the refresh makes itself. The dialog runs in two ways: Start shows it without blocking and
 * done hands the model to the stored callbacks, while ShowModal copies a model in, blocks in exec
 * and copies it back on OK.
 */
#include "plate_layout/gui/multi_open_dialog_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "infra/error_list.h"
#include "infra/gui/control_text.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

// Convert between std::string and QString through Qt's UTF-8 conversions.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Creates the control and passes it through Described with its caption and hint, returning what
// Described returns.
QPushButton* Button(QWidget* parent, const QString& caption, const QString& hint) {
  return Described(new QPushButton(caption, parent), caption, hint);
}

QCheckBox* Check(QWidget* parent, const QString& caption, const QString& hint) {
  return Described(new QCheckBox(caption, parent), caption, hint);
}

}  // namespace

TMultiOpenDialogWindow::TMultiOpenDialogWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("MultiOpenDialog");
  setWindowTitle("Open Plate");
  resize(1100, 620);

  // Folder tree and folder field.
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  folder_ = Described(new QLineEdit(left), "Folder",
                      "The plate folder: type a folder and press Enter to show its files");
  fsModel_ = new QFileSystemModel(this);
  // Shows only folders, without . and .., rooted at / so that the tree can reach any folder.
  fsModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  fsModel_->setRootPath("/");
  tree_ = Described(new QTreeView(left), "Folders", "The folders; a click shows the folder's files");
  tree_->setModel(fsModel_);
  // Only the name column stays visible.
  for (int c = 1; c < fsModel_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  leftLayout->addWidget(new QLabel("Folder", left));
  leftLayout->addWidget(folder_);
  leftLayout->addWidget(tree_, 1);

  // The folder's files.
  auto* middle = new QWidget(this);
  auto* midLayout = new QVBoxLayout(middle);
  midLayout->setContentsMargins(0, 0, 0, 0);
  files_ = Described(new QListWidget(middle), "Files",
                     "Press and hold Shift to select range or Press and hold  Ctrl to select one file");
  // Extended selection allows Shift ranges and Ctrl picks, which PlaceSelectedFiles and the
  // (Un)Check box act on.
  files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  showAll_ = Check(middle, "Show All Files", "List every file of the folder, not only the plate files");
  uncheck_ =
      Check(middle, "(Un)Check", "Check or uncheck the selected files (unchecked files are not loaded)");
  // Starts checked; a click passes the box's new state to every selected file.
  uncheck_->setChecked(true);
  recent_ = Button(middle, "Recent", "Choose one of the plate folders opened lately");
  midLayout->addWidget(files_, 1);
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(showAll_);
  fileButtons->addWidget(uncheck_);
  fileButtons->addWidget(recent_);
  midLayout->addLayout(fileButtons);

  // The plate table and its buttons.
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* typeRow = new QHBoxLayout;
  plateType_ = Button(right, "96", "The plate type: press to switch between 96 and 384 wells");
  typeRow->addWidget(plateType_);
  typeRow->addWidget(new QLabel("- well plate ", right));
  typeRow->addStretch(1);
  auto* placeButton = Button(right, ">>>", "Place the selected files from the current cell on, row by row");
  auto* removeButton = Button(right, "<<<", "Take the files of the selected cells off the plate");
  typeRow->addWidget(placeButton);
  typeRow->addWidget(removeButton);
  table_ = Described(new QTableWidget(right), "Plate Table",
                     "The file of each well; type a file name into a cell to correct it");
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->horizontalHeader()->setDefaultSectionSize(70);
  auto* tableButtons = new QHBoxLayout;
  auto* autoButton = Button(right, "Auto", "Place every file at the well its name names");
  auto* saveMap = Button(right, "Save Map", "Save the table as a map file");
  auto* loadMap = Button(right, "Load Map", "Fill the table from a map file");
  auto* del = Button(right, "Delete", "Empty the selected cells");
  auto* delAll = Button(right, "Delete All", "Empty the whole table");
  auto* insert = Button(right, "Insert", "Move the row's cells one place right from the current cell");
  for (QPushButton* b : {autoButton, saveMap, loadMap, del, delAll, insert}) tableButtons->addWidget(b);
  rightLayout->addLayout(typeRow);
  rightLayout->addWidget(table_, 1);
  rightLayout->addLayout(tableButtons);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(middle);
  split->addWidget(right);
  // The table pane takes any extra width.
  split->setStretchFactor(2, 1);

  // Options, information line, OK and Cancel.
  photon_ = Check(this, "Defence Photon Count", "Spread photon-count parameters over their integer steps");
  duplicates_ = Check(this, "Allow Duplicates", "One file may be placed on several wells");
  auto* selectPars = Button(this, "Select Parameters", "Choose the parameters to load");
  info_ = Described(new QLabel(this), "Information", "");
  ok_ = Button(this, "OK", "Load the plate as the table shows it");
  cancel_ = Button(this, "Cancel", "Close without loading");
  ok_->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(photon_);
  bottom->addWidget(duplicates_);
  bottom->addWidget(selectPars);
  bottom->addWidget(info_, 1);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addLayout(bottom);

  // editingFinished also fires when the field loses focus; only a non-empty path other than the
  // current folder is loaded, so leaving the field unchanged does not rescan it.
  connect(folder_, &QLineEdit::editingFinished, this, [this] {
    const std::filesystem::path typed = S(folder_->text().trimmed());
    if (!typed.empty() && typed != model_.fdir) ShowFolder(typed);
  });
  // Loads the clicked folder; ShowFolder then writes its path into the field.
  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& i) { ShowFolder(S(fsModel_->filePath(i))); });
  // Switches the list between every file in the folder and the checkable plate files.
  connect(showAll_, &QCheckBox::toggled, this, [this](bool on) {
    model_.ShowAllFiles = on;
    FillFiles();
  });
  connect(uncheck_, &QCheckBox::clicked, this, [this](bool on) {
    // Each setCheckState raises itemChanged, so the handler below records every change in the
    // model.
    for (QListWidgetItem* it : files_->selectedItems()) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  });
  connect(files_, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
    // Changes made while the list is being filled do not come from the user. In the all-files list
    // the rows are not checkable and do not index the plate files, so those are ignored too.
    // Otherwise the row equals the index into fDirList, because FillFiles adds the items in that
    // order.
    if (filling_ || model_.ShowAllFiles) return;
    model_.SetChecked(size_t(files_->row(it)), it->checkState() == Qt::Checked);
    UpdateInfo();
  });
  connect(recent_, &QPushButton::clicked, this, [this] { ShowRecent(); });
  connect(plateType_, &QPushButton::clicked, this, [this] {
    // Switches between the two plate types; ShowModel then rebuilds the table with the new
    // dimensions.
    model_.SetPlateType(model_.GetPlateType() == pt96 ? pt384 : pt96);
    ShowModel();
  });
  connect(placeButton, &QPushButton::clicked, this, [this] { PlaceSelectedFiles(); });
  connect(removeButton, &QPushButton::clicked, this, [this] { RemoveSelectedCells(); });
  connect(autoButton, &QPushButton::clicked, this, [this] {
    model_.Auto();
    ShowModel();
  });
  connect(saveMap, &QPushButton::clicked, this, [this] { SaveMap(); });
  connect(loadMap, &QPushButton::clicked, this, [this] { LoadMap(); });
  // Delete and <<< both empty the selected cells.
  connect(del, &QPushButton::clicked, this, [this] { RemoveSelectedCells(); });
  connect(delAll, &QPushButton::clicked, this, [this] {
    model_.DeleteAll();
    ShowModel();
  });
  connect(insert, &QPushButton::clicked, this, [this] { InsertAtCurrent(); });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    // Column 0 holds the row letters, so table column c + 1 is model column c. An emptied cell
    // removes its file, any other text places that one name, and the rebuild shows what the model
    // kept.
    if (filling_ || it->column() == 0) return;
    const std::string name = S(it->text().trimmed());
    if (name.empty())
      model_.Delete(it->row(), it->column() - 1);
    else
      model_.PlaceFiles(it->row(), it->column() - 1, {name});
    ShowModel();
  });
  // These write the option into the model without a refresh; ShowModel's own setChecked calls
  // write back the value that is already there.
  connect(photon_, &QCheckBox::toggled, this, [this](bool on) { model_.DefencePhotonCount = on; });
  connect(duplicates_, &QCheckBox::toggled, this, [this](bool on) { model_.AllowDuplicates = on; });
  connect(selectPars, &QPushButton::clicked, this, [this] { SelectParameters(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    // A folder typed but not yet shown is the one meant.
    const std::filesystem::path typed = S(folder_->text().trimmed());
    // A folder typed without pressing Enter is loaded first, so OK uses the folder the field
    // shows.
    if (!typed.empty() && typed != model_.fdir) ShowFolder(typed);
    // With an empty table, the dialog shows a message and stays open instead of accepting.
    if (model_.TableAsList().Count() == 0) {
      // Nothing to load: the dialog stays for another folder.
      ShowMessage("The folder " + model_.fdir.string() + " holds no plate files");
      return;
    }
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void TMultiOpenDialogWindow::Start(const std::filesystem::path& folder, TOnOk onOk,
                                   std::function<void()> onCancel) {
  // The callbacks wait until done; each Start replaces those of an earlier call.
  onOk_ = std::move(onOk);
  onCancel_ = std::move(onCancel);
  // A fresh model drops the previous folder and table but keeps the plate type and the three
  // options the checkboxes show.
  const TPlateType type = model_.GetPlateType();
  model_ = TMultiOpenDialog();
  model_.SetPlateType(type);
  model_.DefencePhotonCount = photon_->isChecked();
  model_.AllowDuplicates = duplicates_->isChecked();
  model_.ShowAllFiles = showAll_->isChecked();
  ShowFolder(folder);
  // Modal to the parent window when there is one, else to the whole application; show returns at
  // once.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  show();
  raise();
  folder_->setFocus();
  folder_->selectAll();
}

void TMultiOpenDialogWindow::done(int r) {
  // QDialog::done hides the dialog first. Both callbacks are moved out and cleared before either
  // runs, so each Start's callbacks run at most once, and a callback may call Start again without
  // its new callbacks being cleared.
  QDialog::done(r);
  auto onOk = std::move(onOk_);
  auto onCancel = std::move(onCancel_);
  onOk_ = nullptr;
  onCancel_ = nullptr;
  // Only OK accepts; Cancel, closing the window and Escape all lead to onCancel.
  if (r == QDialog::Accepted) {
    if (onOk) onOk(model_);
  } else if (onCancel) {
    onCancel();
  }
}

bool TMultiOpenDialogWindow::ShowModal(TMultiOpenDialog& dialog) {
  // Works on a copy: the caller's model changes only when OK accepts.
  model_ = dialog;
  ShowModel();
  // Clearing the callbacks makes done call nothing in this mode; exec blocks until the dialog
  // closes.
  onOk_ = nullptr;
  onCancel_ = nullptr;
  if (exec() != QDialog::Accepted) return false;
  dialog = model_;
  return true;
}

// Shows the items as checkboxes in a temporary dialog, and missing entries of checked count as
// unchecked: items {a, b, c} with checked {true} show only a checked. On OK, checked is resized to
// items.size() and refilled; on Cancel it stays untouched and false is returned.
bool TMultiOpenDialogWindow::CheckItems(const std::string& title, const std::vector<std::string>& items,
                                        std::vector<bool>& checked) {
  QDialog box(this);
  box.setWindowTitle(Q(title));
  auto* list = Described(new QListWidget(&box), Q(title), "Check the parameters to load");
  for (size_t i = 0; i < items.size(); ++i) {
    auto* it = new QListWidgetItem(Q(items[i]), list);
    it->setCheckState(i < checked.size() && checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (box.exec() != QDialog::Accepted) return false;
  checked.assign(items.size(), false);
  for (int i = 0; i < list->count(); ++i) checked[size_t(i)] = list->item(i)->checkState() == Qt::Checked;
  return true;
}

void TMultiOpenDialogWindow::ShowFolder(const std::filesystem::path& folder) {
  // The model's error is shown, but the field, tree and table are still updated to the folder.
  const std::string error = model_.ShowFolder(folder);
  if (!error.empty()) ShowMessage(error);
  const QString path = Q(folder.string());
  folder_->setText(path);
  const QModelIndex index = fsModel_->index(path);
  // The tree selects the folder only when the file system model knows the path.
  if (index.isValid()) {
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }
  ShowModel();
}

// Rebuilds the table as rows by cols + 1 columns with the row letters in column 0; ShowModel calls
// it with filling_ set, so the texts it writes are not taken as user edits.
void TMultiOpenDialogWindow::BuildTable() {
  const int rows = model_.TableRows(), cols = model_.TableCols();
  table_->setRowCount(rows);
  table_->setColumnCount(cols + 1);
  QStringList headers{""};
  for (int c = 1; c <= cols; ++c) headers << QString::number(c);
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  for (int r = 0; r < rows; ++r) {
    // Rows are lettered from A, so a plate with 16 rows gets A to P.
    auto* letter = new QTableWidgetItem(QString(QChar('A' + r)));
    // The letter cells are only enabled, so they can be neither edited nor selected; SelectedCells
    // skips column 0 as well.
    letter->setFlags(Qt::ItemIsEnabled);
    letter->setBackground(QColor(0xEE, 0xEE, 0xEE));
    table_->setItem(r, 0, letter);
    for (int c = 0; c < cols; ++c) {
      // Existing items are reused, and only their text is replaced.
      auto* it = table_->item(r, c + 1);
      if (!it) {
        it = new QTableWidgetItem;
        table_->setItem(r, c + 1, it);
      }
      it->setText(Q(model_.Cell(r, c)));
    }
  }
  table_->setColumnWidth(0, 24);
}

void TMultiOpenDialogWindow::FillFiles() {
  // Sets filling_ itself because the Show All toggle calls it directly, outside ShowModel.
  filling_ = true;
  files_->clear();
  if (model_.ShowAllFiles) {
    for (const auto& f : model_.fAllList.Items()) new QListWidgetItem(Q(f.FileName), files_);
  } else {
    for (size_t i = 0; i < model_.fDirList.Items().size(); ++i) {
      auto* it = new QListWidgetItem(Q(model_.fDirList[i].FileName), files_);
      // Only the plate files are checkable; their check marks come from the model by index.
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(model_.GetChecked(i) ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_ = false;
}

void TMultiOpenDialogWindow::ShowModel() {
  // The order matters: filling_ covers the table rebuild, FillFiles manages the flag itself, and
  // the information line is written last from the finished model.
  filling_ = true;
  plateType_->setText(model_.GetPlateType() == pt96 ? "96" : "384");
  photon_->setChecked(model_.DefencePhotonCount);
  duplicates_->setChecked(model_.AllowDuplicates);
  BuildTable();
  filling_ = false;
  FillFiles();
  UpdateInfo();
}

void TMultiOpenDialogWindow::UpdateInfo() { info_->setText(Q(model_.InfoLine())); }

std::vector<std::pair<int32_t, int32_t>> TMultiOpenDialogWindow::SelectedCells() const {
  // The set drops repeats and sorts by row, then column; column 0 is skipped and the other columns
  // are shifted to model columns.
  std::set<std::pair<int32_t, int32_t>> cells;
  for (const QModelIndex& i : table_->selectionModel()->selectedIndexes())
    if (i.column() > 0) cells.insert({i.row(), i.column() - 1});
  return {cells.begin(), cells.end()};
}

void TMultiOpenDialogWindow::PlaceSelectedFiles() {
  const QModelIndex cur = table_->currentIndex();
  // Needs a current cell in the well columns; the selected files are passed in list order, and
  // PlaceFiles decides where each one lands from that cell on.
  if (!cur.isValid() || cur.column() < 1) return;
  std::vector<std::string> names;
  for (int i = 0; i < files_->count(); ++i)
    if (files_->item(i)->isSelected()) names.push_back(S(files_->item(i)->text()));
  model_.PlaceFiles(cur.row(), cur.column() - 1, names);
  ShowModel();
}

void TMultiOpenDialogWindow::RemoveSelectedCells() {
  // Each selected cell is emptied in the model, and then the view is rebuilt once.
  for (const auto& [r, c] : SelectedCells()) model_.Delete(r, c);
  ShowModel();
}

void TMultiOpenDialogWindow::InsertAtCurrent() {
  const QModelIndex cur = table_->currentIndex();
  if (!cur.isValid() || cur.column() < 1) return;
  // Rebuilds only when the model reports that Insert changed the table.
  if (model_.Insert(cur.row(), cur.column() - 1)) ShowModel();
}

void TMultiOpenDialogWindow::SaveMap() {
  // Starts in the current folder; a cancelled dialog returns an empty name and nothing is written.
  // Exceptions from WritePlateMap are shown as messages.
  const QString file =
      QFileDialog::getSaveFileName(this, "Save Map", Q(model_.fdir.string()), "Plate Map Files (*.tab)");
  if (file.isEmpty()) return;
  try {
    WritePlateMap(S(file), model_.TableAsList());
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TMultiOpenDialogWindow::LoadMap() {
  const QString file =
      QFileDialog::getOpenFileName(this, "Load Map", Q(model_.fdir.string()), "File map (*.tab)");
  if (file.isEmpty()) return;
  // ReadPlateMap returns an empty result when the file cannot be read, and the table then stays as
  // it was.
  const auto map = ReadPlateMap(S(file));
  if (!map) {
    ShowMessage("The map " + S(file) + " cannot be read");
    return;
  }
  // The table is emptied and takes the map's plate type before the entries are placed by their row
  // and column.
  model_.DeleteAll();
  if (map->PlateType() != model_.GetPlateType()) model_.SetPlateType(map->PlateType());
  for (const auto& f : map->Items()) model_.SetCell(f.Row, f.Col, f.FileName);
  ShowModel();
}

void TMultiOpenDialogWindow::ShowRecent() {
  QMenu menu(this);
  // RecentFolders is optional; each folder it returns becomes a menu entry that opens that folder.
  if (RecentFolders)
    for (const auto& f : RecentFolders()) menu.addAction(Q(f), this, [this, f] { ShowFolder(f); });
  // Without any entries, a disabled placeholder shows instead of an empty menu.
  if (menu.isEmpty()) menu.addAction("No recent plates")->setEnabled(false);
  // The menu opens just below the button and blocks until it is closed.
  menu.exec(recent_->mapToGlobal(QPoint(0, recent_->height())));
}

void TMultiOpenDialogWindow::SelectParameters() {
  // The parameters come from the folder's first plate file; without one, only a message appears.
  if (model_.FirstFileParameters().empty()) {
    ShowMessage("The folder holds no plate file to take the parameters from");
    return;
  }
  // The model drives the choice, and this window is passed to it.
  model_.SelectParameters(*this);
}

}  // namespace quorix
