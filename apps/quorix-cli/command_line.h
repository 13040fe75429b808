#pragma once
// The arguments of one quorix-cli command, declared over CLI11: each flag once, with its value
// name, its help text and the check that turns its text into a value. A command's --help is
// generated from these declarations, and every bad argument ends in the command's usage error
// ("quorix-cli COMMAND: why", then the help, exit status 2).

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorix::cli {

// A bad argument. Its message follows "quorix-cli COMMAND: "; an empty message prints the help alone.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one value's text; nullopt when the text is no such value.
template <class T>
using TParse = std::function<std::optional<T>(const std::string& text)>;

class TCommandLine {
 public:
  // `usage`: the command as the help's first line names it ("quorix-cli analyze").
  TCommandLine(CLI::App& app, std::string usage);

  // The help's paragraphs before and after the list of options.
  void Describe(std::string before, std::string after);
  // What an argument that is no option of the command is called in its message ("unknown option").
  void SetUnknownWord(std::string word) { unknown_ = std::move(word); }

  // The command's one positional argument. `missing`: the message when it is not given (empty:
  // the help alone); `extra`: when a second one is.
  void Positional(const std::string& name, std::string& slot, std::string missing, std::string extra);
  void Flag(const std::string& name, bool& slot, std::string help);
  // An option with a value: `parse` turns the text into the value, `bad` is the message when it
  // gives nothing, `missing` when the value itself is missing (default "NAME needs a value").
  // Given twice, the last one counts.
  template <class T>
  void Value(const std::string& name, std::optional<T>& slot, std::string valueName, std::string help,
             TParse<T> parse, std::string bad, std::string missing = {}) {
    auto* option = app_.add_option(
        name,
        [&slot, parse = std::move(parse), bad = std::move(bad)](const CLI::results_t& results) {
          if (results.empty()) return true;
          auto value = parse(results.back());
          if (!value) throw EUsageError(bad);
          slot = std::move(value);
          return true;
        },
        help);
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    option->type_name(valueName);
    Add(name, valueName, std::move(help), missing.empty() ? name + " needs a value" : std::move(missing));
  }
  // A text option that takes any value.
  void Text(const std::string& name, std::optional<std::string>& slot, std::string valueName,
            std::string help);

  // After CLI11 parsed the command's arguments: throws EUsageError for an argument that is no
  // option of the command or a missing positional.
  void CheckRest() const;
  // The usage error of an option whose value is missing (CLI11's "NAME: 1 required TYPE missing").
  EUsageError MissingValue(const CLI::ArgumentMismatch& e) const;

  // The help: usage line, the paragraph before, one entry per argument, the paragraph after.
  std::string Help() const;

 private:
  struct TEntry {
    std::string Label;  // "--peak-shape SHAPE"
    std::string Help;
    std::string Missing;  // the message when its value is missing
  };
  void Add(const std::string& name, const std::string& valueName, std::string help, std::string missing);

  CLI::App& app_;
  std::string usage_, before_, after_;
  std::string unknown_ = "unknown option";
  std::string positional_, missingPositional_, extraPositional_;
  std::string* positionalSlot_ = nullptr;
  std::vector<TEntry> entries_;
};

// Checks shared by the commands: a number from lo to hi (an end is left out when its flag says
// so); a whole number in a range; one word of a list.
TParse<double> NumberIn(double lo, double hi, bool aboveLo = false, bool belowHi = false);
TParse<int64_t> WholeNumberIn(int64_t lo, int64_t hi);
TParse<std::string> OneOf(std::vector<std::string> words);

}  // namespace quorix::cli
