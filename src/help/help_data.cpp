/*
 * Holds the context help as a map from window name to TControlHelp, whose records, keyed by
 * control name, each carry a Show flag and text lines, and reads and writes them as an XML file
 * with pugixml. LoadHelp merges the file into what is already held; edits go through AddHelp and
 * RemoveHelp, and SaveHelp writes the whole set back atomically after a one-time .bac copy.
 * SaveEditedHelp joins the editor's text to these steps.
 */
#include "help/help_data.h"

#include <pugixml.hpp>

#include <sstream>
#include <stdexcept>
#include <system_error>

#include "infra/app_paths.h"
#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"

namespace quorix {

THelpRecord* TControlHelp::Find(const std::string& control) {
  const auto it = records_.find(control);
  return it == records_.end() ? nullptr : &it->second;
}

const THelpRecord* TControlHelp::Find(const std::string& control) const {
  const auto it = records_.find(control);
  return it == records_.end() ? nullptr : &it->second;
}

// Get creates an empty record on first use; Find never creates one.
THelpRecord& TControlHelp::Get(const std::string& control) { return records_[control]; }

// True only when a record was there to remove.
bool TControlHelp::Remove(const std::string& control) { return records_.erase(control) > 0; }

std::filesystem::path HelpFileName() { return HelpFileName(ExecutableFolder()); }

// Looks beside the executable, then in ../share/<program>/; when neither file exists the path
// beside the executable is returned, so a first save creates the file there. A failing check only
// leaves ec set and counts as "not a file".
std::filesystem::path HelpFileName(const std::filesystem::path& exeFolder) {
  const std::string name = ProgramName() + ".xml";
  const std::filesystem::path beside = exeFolder / name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(beside, ec)) return beside;
  const std::filesystem::path installed = exeFolder / ".." / "share" / ProgramName() / name;
  if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal();
  return beside;
}

THelpData::THelpData(std::filesystem::path file) : file_(std::move(file)) {}

bool THelpData::LoadHelp() {
  std::error_code ec;
  // A missing file is not an error and help starts empty; a read or parse error shows one message
  // naming the file and returns false, with the held data unchanged.
  if (!std::filesystem::exists(file_, ec)) return true;
  try {
    ReadXml(ReadFileBytes(file_));
    return true;
  } catch (const std::exception&) {
    ShowMessage("Error in " + file_.string());
    return false;
  }
}

void THelpData::ReadXml(std::string_view bytes) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  // A parse error or a document without a Data root throws, which LoadHelp reports.
  if (!parsed) throw std::runtime_error(parsed.description());
  const pugi::xml_node root = doc.child("Data");
  if (!root) throw std::runtime_error("no Data element");
  // Read into a copy so that a document that fails half-way changes nothing.
  std::map<std::string, TControlHelp> merged = windows_;
  for (const pugi::xml_node form : root.children("Form")) {
    // Forms and controls are merged by name: a record named again, in this file or already held,
    // is overwritten, while records the file does not name stay.
    TControlHelp& controls = merged[form.child_value("Name")];
    for (const pugi::xml_node control : form.child("Controls").children("Control")) {
      THelpRecord& record = controls.Get(control.child_value("Name"));
      const std::string_view show = TrimView(control.child_value("Show"));
      // After trimming, "True" in any case or "1" turns Show on; anything else, including a
      // missing Show element, turns it off.
      record.Show = SameText(show, "True") || show == "1";
      // Lines are replaced, not appended, so a control listed twice keeps the last list.
      record.Value.clear();
      for (const pugi::xml_node line : control.child("Memo").children("Line"))
        record.Value.emplace_back(line.child_value());
    }
  }
  windows_ = std::move(merged);
}

std::string THelpData::ToXml() const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("Data");
  // Forms come out sorted by window name, the order of the std::map.
  for (const auto& [window, controls] : windows_) {
    pugi::xml_node form = root.append_child("Form");
    form.append_child("Name").text().set(window.c_str());
    pugi::xml_node list = form.append_child("Controls");
    for (const auto& [name, record] : controls.Records()) {
      pugi::xml_node control = list.append_child("Control");
      control.append_child("Name").text().set(name.c_str());
      control.append_child("Show").text().set(record.Show ? "True" : "False");
      pugi::xml_node memo = control.append_child("Memo");
      for (const std::string& line : record.Value) memo.append_child("Line").text().set(line.c_str());
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

bool THelpData::SaveHelp() const {
  try {
    const std::string text = ToXml();
    std::filesystem::path backup = file_;
    backup += ".bac";
    std::error_code ec;
    // The backup is written only when none exists yet, so it keeps the file as it was before the
    // first save and later saves never overwrite it.
    if (std::filesystem::exists(file_, ec) && !std::filesystem::exists(backup, ec))
      WriteFileAtomic(backup, ReadFileBytes(file_));
    // ToXml has already run before any write; an exception from it or from writing shows the error
    // and returns false.
    WriteFileAtomic(file_, text);
    return true;
  } catch (const std::exception&) {
    ShowMessage("Error in " + file_.string());
    return false;
  }
}

void THelpData::AddHelp(const std::string& window, const std::string& control, std::vector<std::string> lines,
                        bool alwaysShow) {
  // With create set, the window and the record are made when missing, so the pointer is never null
  // here.
  THelpRecord& record = *GetHelpRecord(window, control, true);
  record.Value = std::move(lines);
  record.Show = alwaysShow;
}

void THelpData::RemoveHelp(const std::string& window, const std::string& control) {
  // An unknown window or control does nothing; a window whose last record goes stays in the map
  // and is written as a Form with no controls.
  if (TControlHelp* controls = GetControlHelp(window, false)) controls->Remove(control);
}

TControlHelp* THelpData::GetControlHelp(const std::string& window, bool create) {
  if (create) return &windows_[window];
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

THelpRecord* THelpData::GetHelpRecord(const std::string& window, const std::string& control, bool create) {
  TControlHelp* controls = GetControlHelp(window, create);
  if (!controls) return nullptr;
  return create ? &controls->Get(control) : controls->Find(control);
}

const THelpRecord* THelpData::FindHelpRecord(const std::string& window, const std::string& control) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.Find(control);
}

bool SaveEditedHelp(THelpData& data, const std::string& window, const std::string& control,
                    std::string_view memoText, bool alwaysShow) {
  // Whitespace-only text removes the record, whatever alwaysShow says; otherwise each line of the
  // text becomes one stored line. Either way the whole file is saved and that result returned.
  if (TrimView(memoText).empty()) {
    data.RemoveHelp(window, control);
  } else {
    std::vector<std::string> lines;
    for (const std::string_view line : SplitLines(memoText)) lines.emplace_back(line);
    data.AddHelp(window, control, std::move(lines), alwaysShow);
  }
  return data.SaveHelp();
}

}  // namespace quorix
