// Tdata::LoadPlate: from a plate folder to one matrix with every well a contiguous event range.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "infra/error_list.h"
#include "infra/large_buffer.h"
#include "infra/parallel_chunks.h"
#include "infra/progress.h"
#include "infra/syslog.h"
#include "plate_events/merged_rewrite.h"
#include "plate_events/parameter_merge.h"
#include "plate_events/plate_data.h"
#include "plate_layout/plate_text_files.h"

namespace quorix {

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadBatch = 16;  // well files read together on the pool between progress steps
constexpr size_t kPopulatePiece = size_t{4} << 20;  // bytes of joined buffer faulted in per task

constexpr const char* kDifferentParameters =
    "has different set of parameters or two or more parameters have identical names. Cannot load it";

struct TEntry {
  TWellFile file;
  size_t mergeIndex = 0;
  bool excluded = false;
  int32_t firstCell = 0;
  size_t planned = 0;  // events at most: what its DATA holds, after the decimation
};

struct TWellRead {
  std::unique_ptr<TDataSet> ds;
  std::unique_ptr<TText> text;  // the file's keywords as read, for its vial (copied by the reader)
  std::string error;
};

TWellRead ReadWell(const fs::path& path, const std::vector<std::string>& parList, int32_t preview,
                   int32_t firstCell, const TParameterMerge& merge, size_t mergeIndex) {
  TWellRead r;
  TFCStream fcs(path, parList, preview, true, {}, firstCell);
  if (fcs.badfile || fcs.Count() == 0) {
    r.error = fcs.ErrorText.empty() ? "the file cannot be read" : fcs.ErrorText;
    return r;
  }
  r.ds = fcs.TakeDataSet(0);
  r.ds->RealFileName = path.string();
  if (merge.Merged && mergeIndex < merge.Maps.size() && !merge.Maps[mergeIndex].empty()) {
    try {
      auto merged = RewriteToMergedList(*r.ds, merge.Maps[mergeIndex], merge.ShortNames, merge.LongNames);
      merged->Truncated = r.ds->Truncated;
      merged->LoadError = r.ds->LoadError;
      r.ds = std::move(merged);
    } catch (const std::exception& e) {
      r.ds.reset();
      r.error = std::string("cannot bring the file to the merged parameter list: ") + e.what();
    }
  }
  if (r.ds) r.text = r.ds->Text.Clone();
  return r;
}

// How a merged file's parameters differ from the plate's.
std::string MergeNote(const TMergeFile& f, const TMergeFile& plate) {
  auto absent = [](const std::vector<std::string>& ids, const std::vector<std::string>& from) {
    std::string list;
    for (const auto& id : ids)
      if (std::find(from.begin(), from.end(), id) == from.end()) list += (list.empty() ? "" : ", ") + id;
    return list;
  };
  std::string note = "parameters other than the plate's, merged by name";
  if (const std::string lacks = absent(plate.Identifiers, f.Identifiers); !lacks.empty())
    note += "; lacks " + lacks;
  if (const std::string adds = absent(f.Identifiers, plate.Identifiers); !adds.empty())
    note += "; adds " + adds;
  return note;
}

bool IsExcluded(const std::vector<TWellPoint>& excluded, const TWellFile& f) {
  return std::find(excluded.begin(), excluded.end(), TWellPoint{f.Col, f.Row}) != excluded.end();
}

// A data set kept for the plate: its events already joined, what its vial needs kept aside.
struct TKept {
  TWellFile file;
  int32_t count = 0;
  std::unique_ptr<TText> text;  // taken before joining changes $TOT of the first data set
  std::string fil;
};

// Events a file of `tot` events gives with the decimation (at most; a cut file gives fewer).
size_t ExpectedEvents(int64_t tot, int32_t decimate) {
  if (decimate > 0) tot /= int64_t{decimate} + 1;
  if (decimate < 0 && -int64_t{decimate} < tot) tot = -int64_t{decimate};
  return static_cast<size_t>(std::max<int64_t>(0, tot));
}

// Appends the events of `sets` to `joined` in their order (TDataSet::Add of each in turn), one
// task per column: the columns are separate arrays, so the copies share the workers.
void AppendAll(TDataSet& joined, const std::vector<std::unique_ptr<TDataSet>>& sets, TMultiThread* pool) {
  if (sets.empty()) return;
  TNSingleMatrix& m = joined.data;
  const auto pars = static_cast<size_t>(std::max(0, joined.ParCountAfter()));
  if (m.Values.size() < pars) m.SetSize(static_cast<int32_t>(pars), m.EventCount());
  ForEachChunk(pool, pars + 2, 1, [&](size_t task, size_t, size_t) {
    for (const auto& ds : sets) {
      if (task < pars) {
        const auto& from = ds->data.Values[task];
        m.Values[task].insert(m.Values[task].end(), from.begin(), from.end());
      } else if (task == pars) {
        m.EventNumbers.insert(m.EventNumbers.end(), ds->data.EventNumbers.begin(), ds->data.EventNumbers.end());
      } else {
        m.Colors.insert(m.Colors.end(), ds->data.Colors.begin(), ds->data.Colors.end());
      }
    }
  });
  for (const auto& ds : sets) joined.SetEventCount(joined.GetEventCount() + ds->GetEventCount());
}

void Truncate(TDataSet& ds, int32_t events) {
  for (auto& column : ds.data.Values) column.resize(static_cast<size_t>(events));
  ds.data.EventNumbers.resize(static_cast<size_t>(events));
  ds.SetEventCount(events);
}

std::unique_ptr<Tdata> LoadWells(const fs::path& dir, const TWellFileList& sorted,
                                 const std::vector<TWellPoint>& ExcludedWells, int32_t PreviewMode,
                                 const TOnWellOpen& OnWellOpen, const TPlateLoadContext& ctx,
                                 TMultiOpenDialog& dialog, TPlateLoadUi& ui, TPlateLoadReport& report) {
  TProgress* progress = ctx.Progress;
  const std::vector<std::string>& parList = dialog.ParList;
  const TUnmixingPanel panel = TUnmixingPanel::Read(InfoFolder(dir) / kUnmixingPanelFile);
  const bool ignoreBefore = Tdata::DefaultIgnoreNames(dir);
  bool ignoreNames = ignoreBefore;

  std::vector<fs::path> paths;
  for (const auto& f : sorted.Items()) paths.push_back(dir / f.FileName);
  const TParameterMerge merge = MergeParameterLists(paths, parList, ignoreNames, ui, ctx.Pool);

  // Files that cannot be read, or whose parameters are not the plate's, leave the list before any
  // count of theirs is used; event numbers of a well start after the events of the files read
  // before it. Counts are those the DATA holds (MergeParameterLists checked $TOT against it).
  bool differentShown = false;
  auto showDifferent = [&](const std::string& file) {
    if (differentShown) return;
    differentShown = true;
    ShowMessage("File " + file + "\n\rhas different set of parameters\n\r" +
                "or two or more parameters have identical names.\n\r Cannot load it");
    std::vector<TFileParameters> lists;
    for (size_t i = 0; i < merge.Files.size(); ++i)
      if (merge.Files[i].Readable) lists.push_back({sorted[i].FileName, merge.Files[i].Identifiers});
    ui.ShowParameterLists(lists);
  };
  const TMergeFile* reference =
      merge.Reference >= 0 ? &merge.Files[static_cast<size_t>(merge.Reference)] : nullptr;
  auto parameterProblem = [&](size_t i) -> std::string {
    const TMergeFile& m = merge.Files[i];
    if (merge.Merged)
      return merge.Maps[i].empty() ? std::string(
                                         "two or more parameters have identical names: it cannot be "
                                         "merged by name. Cannot load it")
                                   : std::string();
    if (!reference || m.ParCount == reference->ParCount) return {};
    return "has different set of parameters: " + std::to_string(m.ParCount) +
           " where the plate's files have " + std::to_string(reference->ParCount) + " (as " +
           sorted[static_cast<size_t>(merge.Reference)].FileName + "). Cannot load it";
  };
  std::vector<TEntry> entries;
  int64_t firstCell = 0;
  size_t expected = 0;
  for (size_t i = 0; i < sorted.Items().size(); ++i) {
    const TWellFile& f = sorted[i];
    if (!merge.Files[i].Readable) {
      report.Skipped.push_back({f.FileName, merge.Files[i].Reason});
      continue;
    }
    TEntry e{f, i, IsExcluded(ExcludedWells, f), static_cast<int32_t>(firstCell)};
    if (!e.excluded) {
      if (const std::string problem = parameterProblem(i); !problem.empty()) {
        if (!merge.Merged) showDifferent(f.FileName);
        report.Skipped.push_back({f.FileName, problem});
        continue;
      }
      // Event numbers and well offsets are 32-bit: a file that would pass the limit stays out.
      const int32_t total = merge.Files[i].OriginalTotal;
      if (firstCell + total > std::numeric_limits<int32_t>::max()) {
        report.Skipped.push_back({f.FileName, "the plate cannot hold more than 2147483647 events"});
        continue;
      }
      firstCell += total;
      e.planned = ExpectedEvents(total, PreviewMode);
      expected += e.planned;
    }
    entries.push_back(std::move(e));
  }

  // The data sets kept are appended to the first one batch by batch, so the events of the plate
  // are copied once into buffers sized once, and a file's own buffers are reused for the next file.
  if (progress) progress->Restart("Loading the Plate...", static_cast<double>(entries.size()));
  int32_t maxRow = -1, maxCol = -1;
  auto widen = [&](const TWellFile& f) {
    maxRow = std::max(maxRow, f.Row);
    maxCol = std::max(maxCol, f.Col);
  };
  std::unique_ptr<TDataSet> joined;
  std::vector<std::unique_ptr<TDataSet>> pending;  // kept from this batch, joined after it
  std::vector<TKept> kept;
  std::map<std::pair<int32_t, int32_t>, std::string> used;
  bool stop = false;
  const size_t batch = ctx.Pool ? kReadBatch : 1;
  // Pieces of the joined buffers whose pages the workers fault in beside the next reads, so that
  // joining, on this thread, copies into memory that is already there.
  std::vector<std::pair<const void*, size_t>> populate;
  bool populated = !ctx.Pool;
  auto populateRest = [&populate](const auto& v) {
    const auto* at = reinterpret_cast<const uint8_t*>(v.data() + v.size());
    const size_t bytes = (v.capacity() - v.size()) * sizeof(v[0]);
    for (size_t done = 0; done < bytes; done += kPopulatePiece)
      populate.emplace_back(at + done, std::min(kPopulatePiece, bytes - done));
  };
  for (size_t start = 0; start < entries.size() && !stop; start += batch) {
    const size_t end = std::min(entries.size(), start + batch);
    std::vector<TWellRead> reads(end - start);
    const std::vector<std::pair<const void*, size_t>> pieces = std::move(populate);
    populate.clear();
    ForEachChunk(ctx.Pool, reads.size() + pieces.size(), 1, [&](size_t k, size_t, size_t) {
      if (k >= reads.size()) {
        PopulateForWrite(pieces[k - reads.size()].first, pieces[k - reads.size()].second);
        return;
      }
      const TEntry& e = entries[start + k];
      if (!e.excluded)
        reads[k] = ReadWell(dir / e.file.FileName, parList, PreviewMode, e.firstCell, merge, e.mergeIndex);
    });
    for (size_t k = 0; k < reads.size() && !stop; ++k) {
      const TEntry& e = entries[start + k];
      if (e.excluded) {
        widen(e.file);
        continue;
      }
      if (progress) {
        progress->StepIt("Loading " + e.file.FileName);
        if (progress->Cancelled()) {
          report.Cancelled = true;
          stop = true;
          break;
        }
      }
      TWellRead& r = reads[k];
      if (!r.ds) {
        report.Skipped.push_back({e.file.FileName, r.error});
        continue;
      }
      std::vector<int32_t> map;
      if (joined && !joined->ParMap(*r.ds, map)) {  // the file changed since its TEXT was compared
        showDifferent(e.file.FileName);
        report.Skipped.push_back({e.file.FileName, kDifferentParameters});
        continue;
      }
      // Two files on one well would leave the first one's events without a well.
      const auto [at, fresh] = used.emplace(std::make_pair(e.file.Row, e.file.Col), e.file.FileName);
      if (!fresh) {
        report.Skipped.push_back({e.file.FileName, "well " + WellName(e.file.Row, e.file.Col) +
                                                       " already holds the file " + at->second});
        continue;
      }
      // Never more events than the DATA segment holds (the reader stops at the end of the file).
      const TMergeFile& m = merge.Files[e.mergeIndex];
      if (static_cast<size_t>(r.ds->data.EventCount()) > e.planned)
        Truncate(*r.ds, static_cast<int32_t>(e.planned));
      if (!m.Overstated.empty())
        report.Incomplete.push_back({e.file.FileName, m.Overstated});
      else if (r.ds->Truncated)
        report.Incomplete.push_back({e.file.FileName, r.ds->LoadError});
      if (merge.Merged && reference && m.Identifiers != reference->Identifiers)
        report.Merged.push_back({e.file.FileName, MergeNote(m, *reference)});
      widen(e.file);
      kept.push_back({e.file, r.ds->data.EventCount(), std::move(r.text), r.ds->Text.Get_FIL()});
      if (!joined) {
        joined = std::move(r.ds);
        for (auto& column : joined->data.Values) ReserveLarge(column, expected);
        ReserveLarge(joined->data.EventNumbers, expected);
      } else {
        pending.push_back(std::move(r.ds));
      }
      if (OnWellOpen) {
        bool abort = false;
        OnWellOpen(e.file.Col, e.file.Row, abort);
        if (abort) {
          report.Aborted = true;
          stop = true;
        }
      }
    }
    if (joined) AppendAll(*joined, pending, ctx.Pool);
    pending.clear();
    if (joined && !populated) {
      for (const auto& column : joined->data.Values) populateRest(column);
      populateRest(joined->data.EventNumbers);
      populated = true;
    }
  }
  if (kept.empty()) return nullptr;

  auto plate = std::make_unique<Tdata>(dir.filename().string(), 0, joined->ParCountAfter());
  plate->f_Name.clear();
  plate->Wells.SetSize(maxCol + 1, maxRow + 1);
  plate->dataset = std::move(joined);
  if (progress) progress->Restart("Preprocessing Data...", static_cast<double>(kept.size()));
  int32_t offset = 0;
  for (auto& k : kept) {
    if (progress) progress->StepIt("Processing " + k.file.FileName);
    auto vial = std::make_unique<TVial>();
    vial->rname = (dir / k.file.FileName).string();
    vial->Text = std::move(k.text);
    const std::string stem = fs::path(k.file.FileName).stem().string();
    if (const auto* items = panel.Find({stem, k.file.FileName, WellName(k.file.Row, k.file.Col)})) {
      if (!items->empty()) vial->AnalyteName = (*items)[0];
      if (items->size() > 1) vial->StainName = (*items)[1];
    }
    vial->SetOffsetCount(offset, k.count, {k.file.Col, k.file.Row});
    vial->fname = k.fil;
    plate->Wells.SetWell(k.file.Row, k.file.Col, std::move(vial));
    offset += k.count;
    if (k.count > 0) ++plate->NonEmptyWellCount;
    if (OnWellOpen) {
      bool abort = false;
      OnWellOpen(k.file.Col, k.file.Row, abort);
      if (abort) {
        // The wells not placed leave the matrix with their events.
        report.Aborted = true;
        Truncate(*plate->dataset, offset);
        break;
      }
    }
  }

  plate->fPath = dir;
  plate->Wells.LoadFromCSV(InfoFolder(dir) / kPlateInfoFile);
  plate->LoadDefaults();
  plate->IgnoreNames = ignoreNames;
  if (dialog.DefencePhotonCount) DitherPhotonCounts(*plate->dataset);
  plate->DescribeParameters();
  plate->ComputeDisplayMatrix(progress, ctx.Pool);
  // Stored after the scales are set up, so the saved scales carry each parameter's log choice.
  if (ignoreNames != ignoreBefore) {
    try {
      plate->SaveDefaults();
    } catch (const std::exception& e) {
      ReportError(std::string("Cannot Save File ") + Tdata::kDefaultsFile + " " + e.what());
    }
  }
  return plate;
}

}  // namespace

std::unique_ptr<Tdata> Tdata::LoadPlate(std::filesystem::path& dir, std::vector<TWellPoint>& ExcludedWells,
                                        int32_t PreviewMode, bool DoNotTryToDecodeFileNames, bool SilentMode,
                                        const TOnWellOpen& OnWellOpen, const TPlateLoadContext& context) {
  TPlateLoadReport localReport;
  TPlateLoadReport& report = context.Report ? *context.Report : localReport;
  report = TPlateLoadReport{};
  TMultiOpenDialog localDialog;
  TMultiOpenDialog& dialog = context.Dialog ? *context.Dialog : localDialog;
  TPlateLoadUi silentUi;
  TPlateLoadUi& ui = context.Ui ? *context.Ui : silentUi;
  // Readers log from the workers; the log belongs to this thread, not to the first worker.
  TSyslog::Instance();
  KeepHeapForRepeatedBuffers();

  if (SilentMode) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return nullptr;
    bool mapExists = false;
    TWellFileList tab, list;
    dialog.GetDirInfo(dir, DoNotTryToDecodeFileNames, ExcludedWells, mapExists, tab, list);
    report.PlateMapUsed = mapExists;
    TWellFileList files;
    if (mapExists) {
      files = std::move(tab);
    } else if (context.DecodedWellsWithoutMap) {
      for (const auto& f : list.Items()) {
        if (f.Assigned())
          files.Items().push_back(f);
        else
          report.Skipped.push_back({f.FileName, "no well: the plate has room for 384 files"});
      }
    }
    if (files.Count() == 0) return nullptr;
    return LoadWells(dir, files.SortedByWell(), ExcludedWells, PreviewMode, OnWellOpen, context, dialog, ui,
                     report);
  }

  TWellFileList tab, dirList;
  if (!dialog.Execute(dir, tab, dirList, ui, &ExcludedWells)) return nullptr;
  std::unique_ptr<Tdata> plate;
  try {
    plate = LoadWells(dir, tab.SortedByWell(), ExcludedWells, PreviewMode, OnWellOpen, context, dialog, ui,
                      report);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    throw;
  }
  try {
    WritePlateMap(InfoFolder(dir) / kPlateMapFile, tab);
  } catch (const std::exception& e) {
    ReportError(std::string("Cannot Save File ") + kPlateMapFile + " " + e.what());
  }
  return plate;
}

}  // namespace quorix
