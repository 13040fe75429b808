// quorix-cli plate: loads a plate folder as the program does and shows what it holds.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli_command.h"
#include "command_line.h"
#include "infra/error_list.h"
#include "infra/json_writer.h"
#include "infra/multi_thread.h"
#include "infra/text_utils.h"
#include "plate_events/plate_data.h"
#include "progress_bar.h"

namespace quorix::cli {
namespace {

// Help text for Describe, followed by kExitStatus.
constexpr const char* kAbout =
    "Loads the plate folder DIR silently: the wells of INFO/PlateMap.csv when the folder has one, else\n"
    "the wells decoded from the file names; the parameters of INFO/selectedpars.ini (all when missing).\n"
    "Prints the layout (96 or 384 wells), the events of every well as a plate map, the parameters and\n"
    "the files that were not loaded with the reason. Nothing is written into the folder.";
constexpr const char* kExitStatus =
    "Exit status 0 when the plate loaded; 1 when the folder is missing or unreadable or no well file\n"
    "could be loaded (the reasons on stderr); 2 on a usage error.";

// plate is null when nothing could be loaded. report lists the skipped, incomplete and merged
// files, and messages holds what TErrorList gathered during the load.
struct Loaded {
  std::unique_ptr<Tdata> plate;
  TPlateLoadReport report;
  std::vector<std::string> messages;
};

// Writes a document even when the plate is null, with plate_type null and an empty wells array, so
// a failed load still gives JSON on stdout.
void PrintJson(const std::filesystem::path& dir, const Loaded& l) {
  TJsonWriter w;
  w.BeginObject();
  w.Key("folder").String(dir.string());
  if (l.plate) {
    const Tdata& p = *l.plate;
    // A 96-well plate is 8 x 12; any other type is written as 384 wells, 16 x 24.
    w.Key("plate_type").Int(p.PlateType() == pt96 ? 96 : 384);
    w.Key("rows").Int(p.PlateType() == pt96 ? 8 : 16);
    w.Key("columns").Int(p.PlateType() == pt96 ? 12 : 24);
    w.Key("events").Int(p.Getevents());
    w.Key("parameters").BeginArray();
    for (const auto& name : p.ParsAsList()) w.String(name);
    w.EndArray();
    // Parameters shown unchanged (linear, not cropped) keep one column for both matrices.
    int32_t shared = 0;
    if (p.dataset)
      for (uint8_t s : p.dataset->LinearInDisplay) shared += s != 0;
    w.Key("shared_columns").Int(shared);
    w.Key("wells").BeginArray();
    for (int32_t r = 0; r < p.Wells.Height(); ++r)
      for (int32_t c = 0; c < p.Wells.Width(); ++c) {
        const TVial* v = p.Wells.At(r, c);
        // Positions with no vial, or with a vial without a file name, are left out.
        if (v == nullptr || v->rname.empty()) continue;
        w.BeginObject();
        w.Key("name").String(WellName(r, c));
        w.Key("row").Int(r);
        w.Key("column").Int(c);
        w.Key("file").String(std::filesystem::path(v->rname).filename().string());
        w.Key("events").Int(v->Count);
        w.EndObject();
      }
    w.EndArray();
  } else {
    w.Key("plate_type").Null();
    w.Key("wells").BeginArray().EndArray();
  }
  // Writes one array of file and reason pairs under key; it is used for the three lists of the
  // report.
  auto files = [&w](const char* key, const std::vector<TSkippedFile>& list) {
    w.Key(key).BeginArray();
    for (const auto& s : list) {
      w.BeginObject();
      w.Key("file").String(s.File);
      w.Key("reason").String(s.Reason);
      w.EndObject();
    }
    w.EndArray();
  };
  files("skipped", l.report.Skipped);
  files("incomplete", l.report.Incomplete);
  files("merged", l.report.Merged);
  w.Key("messages").BeginArray();
  for (const auto& m : l.messages) w.String(m);
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

// Dereferences l.plate, so it must only be called after a successful load, as RunPlate does.
void PrintText(const std::filesystem::path& dir, const Loaded& l) {
  const Tdata& p = *l.plate;
  const bool small = p.PlateType() == pt96;
  const int32_t rows = small ? 8 : 16, cols = small ? 12 : 24;
  std::printf("Plate:      %s\n", dir.string().c_str());
  std::printf("Layout:     %d-well plate (%d x %d)%s\n", small ? 96 : 384, rows, cols,
              l.report.PlateMapUsed ? ", wells from INFO/PlateMap.csv" : "");
  std::printf("Wells:      %d with events, %d events in all\n", p.NonEmptyWellCount, p.Getevents());
  std::printf("Parameters (%d):\n", p.GetCaseSize());
  for (int32_t i = 0; i < p.GetCaseSize(); ++i) std::printf("  %2d  %s\n", i + 1, p.ParName(i).c_str());
  // The width is the number of digits of the largest count, at least 1. Example: counts 7 and
  // 12345 give width 5, so every column lines up.
  int width = 1;
  for (const TVial* v : p.Wells.NonEmpty())
    width = std::max<int>(width, int(std::to_string(v->Count).size()));
  std::printf("\nEvents per well:\n   ");
  for (int32_t c = 0; c < cols; ++c) std::printf(" %*d", width, c + 1);
  std::printf("\n");
  for (int32_t r = 0; r < rows; ++r) {
    // Row letters start at A, so a 384-well plate runs from A to P.
    std::printf("  %c", static_cast<char>('A' + r));
    for (int32_t c = 0; c < cols; ++c) {
      const TVial* v = p.Wells.At(r, c);
      // "." marks a well without a file.
      if (v == nullptr || v->rname.empty())
        std::printf(" %*s", width, ".");
      else
        std::printf(" %*d", width, v->Count);
    }
    std::printf("\n");
  }
  // An empty list prints nothing, not even its title.
  auto files = [](const char* title, const std::vector<TSkippedFile>& list) {
    if (list.empty()) return;
    std::printf("\n%s (%zu):\n", title, list.size());
    for (const auto& s : list) std::printf("  %s: %s\n", s.File.c_str(), s.Reason.c_str());
  };
  files("Skipped files", l.report.Skipped);
  files("Incomplete files (loaded with the events they hold)", l.report.Incomplete);
  files("Files merged by parameter name (their parameters differ from the plate's)", l.report.Merged);
}

int RunPlate(const std::string& folder, bool json, int32_t preview) {
  std::filesystem::path dir = folder;
  std::error_code ec;
  // The error_code overloads do not throw, so a path that cannot be examined is reported as
  // missing.
  if (!std::filesystem::exists(dir, ec)) {
    std::fprintf(stderr, "quorix-cli plate: the folder %s does not exist\n", folder.c_str());
    return kExitFailure;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "quorix-cli plate: %s is not a folder\n", folder.c_str());
    return kExitFailure;
  }

  // Warnings about damaged settings files are worth seeing in batch use.
  TErrorList::SetShowWarning(true);
  Loaded l;
  TMultiThread pool;
  {
    TProgressBar bar("Loading the Plate...");
    TPlateLoadContext ctx;
    ctx.Progress = &bar;
    ctx.Pool = &pool;
    ctx.DecodedWellsWithoutMap = true;
    ctx.Report = &l.report;
    std::vector<TWellPoint> excluded;
    // A preview of 0 reads every event; DeclarePlate passes a negative count when --preview is
    // given.
    l.plate = Tdata::LoadPlate(dir, excluded, preview, false, true, {}, ctx);
  }
  // Taken after the load so the JSON document can include them; they also go to stderr below.
  l.messages = TErrorList::TakeAll();
  // JSON is printed before the failure check, so a failed load gives both a document on stdout and
  // the reasons on stderr.
  if (json) PrintJson(dir, l);
  for (const auto& m : l.messages) std::fprintf(stderr, "%s\n", m.c_str());
  if (!l.plate) {
    std::fprintf(stderr, "quorix-cli plate: no well file of %s could be loaded\n", folder.c_str());
    for (const auto& s : l.report.Skipped)
      std::fprintf(stderr, "  %s: %s\n", s.File.c_str(), s.Reason.c_str());
    return kExitFailure;
  }
  if (!json) PrintText(dir, l);
  return kExitOk;
}

TRun DeclarePlate(TCommandLine& line) {
  struct TArgs {
    std::string folder;
    bool json = false;
    std::optional<int64_t> preview;
  };
  auto a = std::make_shared<TArgs>();
  line.Describe(kAbout, kExitStatus);
  line.Positional("DIR", a->folder, "", "one DIR only");
  line.Flag("--json", a->json,
            "one JSON document: folder, plate_type (96 or 384), rows, columns, events, parameters[] (display "
            "names), wells[] (name, row, column, file, events), skipped[], incomplete[] and merged[] (file, "
            "reason), "
            "messages[] (errors and warnings)");
  line.Value<int64_t>("--preview", a->preview, "N", "read at most N events per well, evenly spread",
                      WholeNumberIn(1, INT32_MAX), "--preview needs a positive number of events",
                      "--preview needs a positive number of events");
  // The preview count is passed negated. Example: --preview 500 gives -500, and no --preview gives
  // 0.
  return [a] { return RunPlate(a->folder, a->json, a->preview ? -static_cast<int32_t>(*a->preview) : 0); };
}

const Registrar kPlate({"plate", "load a plate folder: layout, events per well, parameters, skipped files",
                        DeclarePlate});

}  // namespace
}  // namespace quorix::cli
