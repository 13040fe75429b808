/*
 * Reads the TEXT of every file of a plate, takes the parameter list that most readable files share
 * as the plate's, and merges all lists by identifier when files differ. ReadParameters fills one
 * TMergeFile per file, in parallel. ReferenceFile picks the reference, and MergeParameterLists
 * compares the other files with it by name, asking the ui. BuildMergedList then fills ShortNames,
 * LongNames and, per file, the map from merged position to that file's own parameter index.
 */
#include "plate_events/parameter_merge.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "fcs/fcs_reader.h"
#include "infra/error_list.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// Events the DATA segment holds inside the file, as the reader counts them: a segment that is
// inverted or unknown runs to the end of the file.
int64_t DataSegmentEvents(const TDataSet& ds) {
  const int64_t start = ds.DataStart(), stop = ds.DataStop();
  const int64_t fileEnd = ds.ParentSize - ds.Offset;  // bytes from the data set's first byte on
  // A DATA start of 0, or one at or past the file's end, counts as no events.
  if (start <= 0 || start >= fileEnd) return 0;
  // A stop before start runs to the last byte, and a stop past the file is clipped. Start 1000,
  // stop 5000 and fileEnd 3000 give last 2999 and 2000 bytes.
  const int64_t last = stop >= start ? std::min(stop, fileEnd - 1) : fileEnd - 1;
  const int64_t bytes = last - start + 1;
  if (ds.notimplemented) return bytes;
  if (ds.compressed) {
    const int64_t bits = ds.Text.EventBits();
    // Splitting bytes into quotient and remainder keeps bytes * 8 from overflowing: 10 bytes of
    // 12-bit events give 0 * 8 + 80 / 12 = 6 events.
    return bits > 0 ? (bytes / bits) * 8 + (bytes % bits) * 8 / bits : 0;
  }
  const int64_t eventBytes = ds.Text.EventBytes();
  // Without an event size, the byte count itself is returned.
  return eventBytes > 0 ? bytes / eventBytes : bytes;
}

TMergeFile ReadParameters(const std::filesystem::path& file, const std::vector<std::string>& ParList) {
  TMergeFile f;
  const TFCStream fcs(file, ParList, 0, false);
  if (fcs.badfile || fcs.Count() == 0) {
    f.Reason = fcs.ErrorText.empty() ? "the file cannot be read" : fcs.ErrorText;
    return f;
  }
  const TDataSet& ds = *fcs.dataset.front();
  f.Readable = true;
  f.ParCount = ds.ParCountAfter();
  f.OriginalTotal = ds.Text.OriginalTotal;
  // A count the DATA cannot hold (a damaged or lying $TOT) must not reach the plate's totals.
  if (const int64_t held = DataSegmentEvents(ds); held < f.OriginalTotal) {
    f.Overstated = "$TOT gives " + std::to_string(f.OriginalTotal) + " events, its DATA segment holds " +
                   std::to_string(held);
    f.OriginalTotal = static_cast<int32_t>(std::max<int64_t>(0, held));
  }
  for (int32_t i = 0; i < f.ParCount; ++i) {
    f.ShortNames.push_back(ds.GetParShortName(i));
    f.LongNames.push_back(ds.GetParLongName(i));
    // Trimming drops the blank when the long name is empty, so such an identifier is the short
    // name alone.
    f.Identifiers.push_back(Trim(f.ShortNames.back() + " " + f.LongNames.back()));
  }
  return f;
}

bool HasRepeats(const std::vector<std::string>& ids, std::string* repeated = nullptr) {
  std::set<std::string> seen;
  for (const auto& id : ids) {
    if (!seen.insert(id).second) {
      if (repeated) *repeated = id;
      return true;
    }
  }
  return false;
}

}  // namespace

bool BuildMergedList(TParameterMerge& merge) {
  merge.Merged = false;
  merge.ShortNames.clear();
  merge.LongNames.clear();
  // Cleared first, so a false return leaves no merged list and every map empty.
  merge.Maps.assign(merge.Files.size(), {});
  auto takesPart = [&merge](size_t i) {
    return merge.Files[i].Readable && !HasRepeats(merge.Files[i].Identifiers);
  };
  const int32_t ref = merge.Reference;
  if (ref >= 0 && static_cast<size_t>(ref) < merge.Files.size() && !takesPart(static_cast<size_t>(ref)))
    return false;
  int32_t base = -1;
  for (size_t i = 0; i < merge.Files.size(); ++i) {
    if (!takesPart(i)) continue;
    const TMergeFile& f = merge.Files[i];
    // Only a strictly larger count moves base, so among equal counts the first file stays.
    if (base < 0 || f.ParCount > merge.Files[static_cast<size_t>(base)].ParCount)
      base = static_cast<int32_t>(i);
  }
  if (base < 0) return false;
  if (ref >= 0 && static_cast<size_t>(ref) < merge.Files.size() &&
      merge.Files[static_cast<size_t>(ref)].ParCount == merge.Files[static_cast<size_t>(base)].ParCount)
    base = ref;
  std::vector<std::string> ids;
  std::unordered_map<std::string, int32_t> position;
  auto take = [&](const TMergeFile& f) {
    for (size_t j = 0; j < f.Identifiers.size(); ++j) {
      if (position.count(f.Identifiers[j])) continue;
      position.emplace(f.Identifiers[j], static_cast<int32_t>(ids.size()));
      ids.push_back(f.Identifiers[j]);
      merge.ShortNames.push_back(f.ShortNames[j]);
      merge.LongNames.push_back(f.LongNames[j]);
    }
  };
  take(merge.Files[static_cast<size_t>(base)]);
  for (size_t i = 0; i < merge.Files.size(); ++i)
    if (takesPart(i)) take(merge.Files[i]);
  for (size_t i = 0; i < merge.Files.size(); ++i) {
    if (!takesPart(i)) continue;
    const TMergeFile& f = merge.Files[i];
    auto& map = merge.Maps[i];
    map.assign(ids.size(), -1);
    for (size_t j = 0; j < f.Identifiers.size(); ++j)
      map[static_cast<size_t>(position.at(f.Identifiers[j]))] = static_cast<int32_t>(j);
  }
  merge.Merged = true;
  return true;
}

namespace {

int32_t ReferenceFile(const std::vector<TMergeFile>& files, bool IgnoreNames) {
  // Names and count, or the count alone when names are ignored.
  auto key = [IgnoreNames](const TMergeFile& f) {
    // With IgnoreNames, files with the same count share a key whatever their names.
    return IgnoreNames ? std::vector<std::string>{std::to_string(f.ParCount)} : f.Identifiers;
  };
  std::map<std::vector<std::string>, size_t> shared;
  for (const auto& f : files)
    if (f.Readable) ++shared[key(f)];
  int32_t ref = -1;
  size_t most = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].Readable) continue;
    const size_t n = shared[key(files[i])];
    if (n > most) {  // strictly more: among lists shared as often, the one met first stays
      most = n;
      ref = static_cast<int32_t>(i);
    }
  }
  return ref;
}

}  // namespace

TParameterMerge MergeParameterLists(const std::vector<std::filesystem::path>& files,
                                    const std::vector<std::string>& ParList, bool& IgnoreNames,
                                    TPlateLoadUi& ui, TMultiThread* pool) {
  TParameterMerge merge;
  merge.Files.resize(files.size());
  ForEachChunk(pool, files.size(), 1,
               [&](size_t i, size_t, size_t) { merge.Files[i] = ReadParameters(files[i], ParList); });

  // The plate's parameters are those most of its files share, not the first file's: one damaged
  // file at the head of the folder must not turn away every good one.
  merge.Reference = ReferenceFile(merge.Files, IgnoreNames);
  // With no readable file, Different stays false and no list is built.
  if (merge.Reference < 0) return merge;
  const auto ref = static_cast<size_t>(merge.Reference);
  const TMergeFile& first = merge.Files[ref];

  std::string repeated;
  if (HasRepeats(first.Identifiers, &repeated)) {
    ShowMessage("Duplicate parameter name \"" + repeated + "\" in the file " +
                files[ref].filename().string());
    merge.Different = true;
  } else if (!IgnoreNames) {
    const std::set<std::string> known(first.Identifiers.begin(), first.Identifiers.end());
    // Stops at the first difference, or once names are ignored.
    for (size_t i = 0; i < merge.Files.size() && !merge.Different && !IgnoreNames; ++i) {
      const TMergeFile& f = merge.Files[i];
      // Files with another parameter count are not compared by name here.
      if (i == ref || !f.Readable || f.ParCount != first.ParCount) continue;
      for (const auto& id : f.Identifiers) {
        if (known.count(id)) continue;
        const std::string question =
            "File " + files[i].filename().string() + " haves different par names!-" + id;
        // Ignore sets the caller's IgnoreNames, which also ends the loop; any other answer marks
        // the files different.
        if (ui.AskDifferentParNames(question) == aiIgnore)
          IgnoreNames = true;
        else
          merge.Different = true;
        // At most one question per file.
        break;
      }
    }
  }
  // The result is not checked here; merge.Merged records whether a list was built.
  if (merge.Different) BuildMergedList(merge);
  return merge;
}

}  // namespace quorix
