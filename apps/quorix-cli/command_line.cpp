#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "infra/text_utils.h"

namespace quorix::cli {

namespace {

constexpr size_t kHelpWidth = 96;      // the help's lines are at most this long
constexpr size_t kMaxLabelWidth = 21;  // a longer label puts its text two blanks after it
constexpr size_t kListedOptions = 4;   // more options than this show as "[options]" in the usage line

// `text` wrapped into lines of at most `width - indent` characters after `indent` blanks; the
// first line starts at `first` (already written), so it has `width - first` characters.
std::string Wrap(const std::string& text, size_t indent, size_t first) {
  std::istringstream words(text);
  std::string word, out;
  size_t column = first;
  bool lineEmpty = true;
  while (words >> word) {
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out;
}

}  // namespace

TCommandLine::TCommandLine(CLI::App& app, std::string usage) : app_(app), usage_(std::move(usage)) {
  app_.allow_extras();
  app_.set_help_flag("--help", "this help");
}

void TCommandLine::Describe(std::string before, std::string after) {
  before_ = std::move(before);
  after_ = std::move(after);
}

void TCommandLine::Positional(const std::string& name, std::string& slot, std::string missing,
                              std::string extra) {
  app_.add_option(name, slot);
  positional_ = name;
  positionalSlot_ = &slot;
  missingPositional_ = std::move(missing);
  extraPositional_ = std::move(extra);
}

void TCommandLine::Flag(const std::string& name, bool& slot, std::string help) {
  app_.add_flag(name, slot, help);
  Add(name, "", std::move(help), "");
}

void TCommandLine::Text(const std::string& name, std::optional<std::string>& slot, std::string valueName,
                        std::string help) {
  Value<std::string>(
      name, slot, std::move(valueName), std::move(help),
      [](const std::string& t) { return std::optional<std::string>(t); }, "");
}

void TCommandLine::Add(const std::string& name, const std::string& valueName, std::string help,
                       std::string missing) {
  entries_.push_back(
      {valueName.empty() ? name : name + " " + valueName, std::move(help), std::move(missing)});
}

EUsageError TCommandLine::MissingValue(const CLI::ArgumentMismatch& e) const {
  const std::string what = e.what();
  const std::string name = what.substr(0, what.find(':'));
  for (const auto& entry : entries_)
    if (entry.Label == name || entry.Label.rfind(name + " ", 0) == 0) return EUsageError(entry.Missing);
  return EUsageError(what);
}

void TCommandLine::CheckRest() const {
  for (const std::string& rest : app_.remaining()) {
    if (positional_.empty() || (!rest.empty() && rest[0] == '-'))
      throw EUsageError(unknown_ + " '" + rest + "'");
    throw EUsageError(extraPositional_);
  }
  if (positionalSlot_ && positionalSlot_->empty()) throw EUsageError(missingPositional_);
}

std::string TCommandLine::Help() const {
  std::string out = "usage: " + usage_;
  if (!positional_.empty()) out += " " + positional_;
  if (entries_.size() > kListedOptions) {
    out += " [options]";
  } else {
    for (const auto& e : entries_) out += " [" + e.Label + "]";
  }
  out += "\n";
  if (!before_.empty()) out += "\n" + before_ + "\n";
  if (!entries_.empty()) {
    size_t width = 0;
    for (const auto& e : entries_) width = std::max(width, std::min(e.Label.size(), kMaxLabelWidth));
    const size_t column = 2 + width + 2;
    out += "\n";
    for (const auto& e : entries_) {
      std::string line = "  " + e.Label;
      line += e.Label.size() <= width ? std::string(width - e.Label.size() + 2, ' ') : std::string(2, ' ');
      out += line + Wrap(e.Help, column, line.size()) + "\n";
    }
  }
  if (!after_.empty()) out += "\n" + after_ + "\n";
  return out;
}

TParse<double> NumberIn(double lo, double hi, bool aboveLo, bool belowHi) {
  return [=](const std::string& text) -> std::optional<double> {
    const auto v = ParseDouble(TrimView(text));
    if (!v || !std::isfinite(*v) || *v < lo || *v > hi || (aboveLo && *v == lo) || (belowHi && *v == hi))
      return std::nullopt;
    return v;
  };
}

TParse<int64_t> WholeNumberIn(int64_t lo, int64_t hi) {
  return [=](const std::string& text) -> std::optional<int64_t> {
    const auto v = ParseInt64(text);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
  };
}

TParse<std::string> OneOf(std::vector<std::string> words) {
  return [words = std::move(words)](const std::string& text) -> std::optional<std::string> {
    if (std::find(words.begin(), words.end(), text) == words.end()) return std::nullopt;
    return text;
  };
}

}  // namespace quorix::cli
