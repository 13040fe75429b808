#include "plate_events/parameter_merge.h"

#include <map>
#include <set>
#include <unordered_map>

#include "fcs/fcs_reader.h"
#include "infra/error_list.h"
#include "infra/parallel_chunks.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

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
  for (int32_t i = 0; i < f.ParCount; ++i) {
    f.ShortNames.push_back(ds.GetParShortName(i));
    f.LongNames.push_back(ds.GetParLongName(i));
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
  merge.Maps.assign(merge.Files.size(), {});
  int32_t base = -1;
  for (size_t i = 0; i < merge.Files.size(); ++i) {
    const TMergeFile& f = merge.Files[i];
    if (!f.Readable) continue;
    if (HasRepeats(f.Identifiers)) return false;
    if (base < 0 || f.ParCount > merge.Files[static_cast<size_t>(base)].ParCount)
      base = static_cast<int32_t>(i);
  }
  if (base < 0) return false;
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
  for (const auto& f : merge.Files)
    if (f.Readable) take(f);
  for (size_t i = 0; i < merge.Files.size(); ++i) {
    const TMergeFile& f = merge.Files[i];
    if (!f.Readable) continue;
    auto& map = merge.Maps[i];
    map.assign(ids.size(), -1);
    for (size_t j = 0; j < f.Identifiers.size(); ++j)
      map[static_cast<size_t>(position.at(f.Identifiers[j]))] = static_cast<int32_t>(j);
  }
  merge.Merged = true;
  return true;
}

TParameterMerge MergeParameterLists(const std::vector<std::filesystem::path>& files,
                                    const std::vector<std::string>& ParList, bool& IgnoreNames,
                                    TPlateLoadUi& ui, TMultiThread* pool) {
  TParameterMerge merge;
  merge.Files.resize(files.size());
  ForEachChunk(pool, files.size(), 1,
               [&](size_t i, size_t, size_t) { merge.Files[i] = ReadParameters(files[i], ParList); });

  size_t ref = 0;
  while (ref < merge.Files.size() && !merge.Files[ref].Readable) ++ref;
  if (ref == merge.Files.size()) return merge;
  const TMergeFile& first = merge.Files[ref];

  std::string repeated;
  if (HasRepeats(first.Identifiers, &repeated)) {
    ShowMessage("Duplicate parameter name \"" + repeated + "\" in the file " +
                files[ref].filename().string());
    merge.Different = true;
  } else if (!IgnoreNames) {
    const std::set<std::string> known(first.Identifiers.begin(), first.Identifiers.end());
    for (size_t i = ref + 1; i < merge.Files.size() && !merge.Different && !IgnoreNames; ++i) {
      const TMergeFile& f = merge.Files[i];
      if (!f.Readable || f.ParCount != first.ParCount) continue;
      for (const auto& id : f.Identifiers) {
        if (known.count(id)) continue;
        const std::string question =
            "File " + files[i].filename().string() + " haves different par names!-" + id;
        if (ui.AskDifferentParNames(question) == aiIgnore)
          IgnoreNames = true;
        else
          merge.Different = true;
        break;
      }
    }
  }
  if (merge.Different) BuildMergedList(merge);
  return merge;
}

}  // namespace quorix
