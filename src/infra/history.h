#pragma once
// The recently used project files and plate folders (twenty of each, most recent first), kept in
// the settings section "History" under "PAP0" ... "PAP19" and "FILE0" ... "FILE19".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class TIniFile;

class THistory {
 public:
  static constexpr const char* kSection = "History";
  static constexpr size_t kMaxEntries = 20;

  // Reads both lists (empty values skipped). Without settings the lists start empty and are kept
  // for this run only.
  explicit THistory(TIniFile* settings);

  const std::vector<std::string>& Projects() const { return projects_; }
  const std::vector<std::string>& Files() const { return files_; }

  // The entry moves to the top (a new one is inserted there), entries past the twentieth are
  // dropped, then Save.
  void AddFile(std::string_view folder);
  void AddProject(std::string_view file);
  // A click on entry `index` of a list: it becomes Project (DataFile), moves to the top and the
  // lists are saved when it was not first. An index outside the list chooses nothing.
  void ChooseProject(int32_t index);
  void ChooseFile(int32_t index);
  // Clears the choice (a new Execute).
  void ClearChoice();
  void Save();

  std::string Project;
  std::string DataFile;

 private:
  static void MoveToTop(std::vector<std::string>& list, std::string_view entry);
  TIniFile* settings_;
  std::vector<std::string> projects_;
  std::vector<std::string> files_;
};

}  // namespace quorix
