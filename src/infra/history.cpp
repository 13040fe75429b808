/*
 * Keeps two lists, projects and plate folders, most recent first and capped at kMaxEntries, read
 * from and written to numbered keys of one settings section. Adding or choosing an entry moves it
 * to the front and saves; choosing also sets the public Project or DataFile that the history
 * window's caller reads.
 */
#include "infra/history.h"

#include <algorithm>

#include "infra/ini_file.h"

namespace quorix {

THistory::THistory(TIniFile* settings) : settings_(settings) {
  if (!settings_) return;
  for (size_t i = 0; i < kMaxEntries; ++i) {
    auto p = settings_->ReadString(kSection, "PAP" + std::to_string(i), "");
    // Empty keys are skipped, so gaps in the numbering close up on load.
    if (!p.empty()) projects_.push_back(std::move(p));
    auto f = settings_->ReadString(kSection, "FILE" + std::to_string(i), "");
    if (!f.empty()) files_.push_back(std::move(f));
  }
}

// The earlier copy is removed first, so each entry appears once; on a full list a new entry pushes
// out the last.
void THistory::MoveToTop(std::vector<std::string>& list, std::string_view entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  if (it != list.end()) list.erase(it);
  list.insert(list.begin(), std::string(entry));
  if (list.size() > kMaxEntries) list.resize(kMaxEntries);
}

void THistory::AddFile(std::string_view folder) {
  if (folder.empty()) return;
  MoveToTop(files_, folder);
  Save();
}

void THistory::AddProject(std::string_view file) {
  if (file.empty()) return;
  MoveToTop(projects_, file);
  Save();
}

void THistory::ChooseProject(int32_t index) {
  if (index < 0 || size_t(index) >= projects_.size()) return;
  Project = projects_[size_t(index)];
  // Row 0 is already first, so nothing moves and nothing is written.
  if (index > 0) {
    // A copy of Project is passed, because MoveToTop erases the list element before inserting the
    // text.
    MoveToTop(projects_, std::string(Project));
    Save();
  }
}

void THistory::ChooseFile(int32_t index) {
  if (index < 0 || size_t(index) >= files_.size()) return;
  DataFile = files_[size_t(index)];
  if (index > 0) {
    MoveToTop(files_, std::string(DataFile));
    Save();
  }
}

void THistory::ClearChoice() {
  Project.clear();
  DataFile.clear();
}

void THistory::Save() {
  if (!settings_) return;
  // One file write for the forty keys; an entry that left the list leaves its key empty.
  settings_->Update([&] {
    for (size_t i = 0; i < kMaxEntries; ++i) {
      settings_->WriteString(kSection, "PAP" + std::to_string(i), i < projects_.size() ? projects_[i] : "");
      settings_->WriteString(kSection, "FILE" + std::to_string(i), i < files_.size() ? files_[i] : "");
    }
  });
}

}  // namespace quorix
