#pragma once
// Context help texts: one short text per control of a window, kept in an XML file that the users
// write themselves through the help editor.
//
// File layout (UTF-8, indented):
//   <Data>
//     <Form><Name>window</Name><Controls>
//       <Control><Name>control</Name><Show>True</Show><Memo><Line>text</Line>...</Memo></Control>
//     </Controls></Form>
//   </Data>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

struct THelpRecord {
  bool Show = false;               // show the text even when "?" is off
  std::vector<std::string> Value;  // the text lines
};

// Control name -> record, for one window.
class TControlHelp {
 public:
  THelpRecord* Find(const std::string& control);
  const THelpRecord* Find(const std::string& control) const;
  THelpRecord& Get(const std::string& control);  // created when missing
  bool Remove(const std::string& control);
  const std::map<std::string, THelpRecord>& Records() const { return records_; }

 private:
  std::map<std::string, THelpRecord> records_;
};

// The help file: the program file's path with the extension ".xml" (the program name is the same
// for every program of the suite, so they share one file). When that file is missing beside the
// program, the installed texts "../share/quorix/quorix.xml" relative to the program's folder are
// used when they exist (the packages install them there); otherwise the file beside the program,
// where the help editor writes.
std::filesystem::path HelpFileName();
std::filesystem::path HelpFileName(const std::filesystem::path& exeFolder);

// Window name -> the help of its controls.
class THelpData {
 public:
  explicit THelpData(std::filesystem::path file = HelpFileName());

  const std::filesystem::path& FileName() const { return file_; }

  // Reads the file when it exists and merges it in: every window and control named there is
  // created when missing, its Show flag and lines replaced. A file that cannot be read or parsed
  // shows "Error in " + file name and leaves the data as it was; the result is then false.
  bool LoadHelp();
  // Writes every record. An existing file is first kept as "<file>.bac" unless that backup already
  // exists. The file is replaced atomically; a failure shows "Error in " + file name and gives false.
  bool SaveHelp() const;

  void AddHelp(const std::string& window, const std::string& control, std::vector<std::string> lines,
               bool alwaysShow);
  void RemoveHelp(const std::string& window, const std::string& control);
  TControlHelp* GetControlHelp(const std::string& window, bool create);
  THelpRecord* GetHelpRecord(const std::string& window, const std::string& control, bool create);
  const THelpRecord* FindHelpRecord(const std::string& window, const std::string& control) const;
  const std::map<std::string, TControlHelp>& Windows() const { return windows_; }

  // The document as the file holds it, and the merge of a document's bytes into this data.
  // ReadXml throws std::runtime_error (with the parser's reason) when the bytes are no help file;
  // the data is then unchanged.
  std::string ToXml() const;
  void ReadXml(std::string_view bytes);

 private:
  std::filesystem::path file_;
  std::map<std::string, TControlHelp> windows_;
};

// The editor's "Save": a memo holding only blank text removes the control's record, any other text
// becomes its lines (split at line breaks) with the "Always Show" flag; then the file is saved.
// Returns what SaveHelp returns.
bool SaveEditedHelp(THelpData& data, const std::string& window, const std::string& control,
                    std::string_view memoText, bool alwaysShow);

}  // namespace quorix
