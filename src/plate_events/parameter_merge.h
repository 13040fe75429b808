#pragma once
// Comparing the parameter lists of a plate's files and building one merged list when they differ.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plate_events/plate_load_ui.h"

namespace quorix {

class TMultiThread;

// One file as the comparison read it (TEXT only).
struct TMergeFile {
  bool Readable = false;
  std::string Reason;  // why it could not be read
  int32_t ParCount = 0;
  // The file's event count: its $TOT, or the events its DATA segment holds inside the file when
  // that is fewer (Overstated then says so).
  int32_t OriginalTotal = 0;
  std::string Overstated;
  std::vector<std::string> ShortNames, LongNames;
  std::vector<std::string> Identifiers;  // short name, blank, long name, trimmed
};

struct TParameterMerge {
  std::vector<TMergeFile> Files;  // one per input file, in input order
  // The file whose parameters are the plate's: the first of the list of identifiers most readable
  // files share (names and count; among as many, the list met first); -1 when none is readable.
  int32_t Reference = -1;
  bool Different = false;  // the files differ (names, or a name repeated in the reference)
  bool Merged = false;     // a merged list was built
  std::vector<std::string> ShortNames, LongNames;  // the merged list
  // Per input file: merged position -> the file's own parameter index, -1 when it lacks it. Empty
  // for a file that repeats an identifier (it cannot be merged by name and is not loaded).
  std::vector<std::vector<int32_t>> Maps;
};

// Reads the TEXT of every file (with the parameter selection ParList), compares each file's
// parameter identifiers with the reference file's and, on a difference, builds the merged list.
// Asks `ui` about differing names unless IgnoreNames is set ("Ignore" sets it). Shows "Duplicate
// parameter name ..." for a name repeated in the reference. The TEXT reads run on `pool` when given.
TParameterMerge MergeParameterLists(const std::vector<std::filesystem::path>& files,
                                    const std::vector<std::string>& ParList, bool& IgnoreNames,
                                    TPlateLoadUi& ui, TMultiThread* pool = nullptr);

// The merge itself, on identifier lists already read: the file with the most parameters (the
// reference when it has as many, else the first such) gives positions 0..; every other file's
// identifiers not yet present follow in file order. A file that repeats an identifier takes no part
// (its map stays empty); false, with no merged list, when the reference repeats one or no file can
// take part.
bool BuildMergedList(TParameterMerge& merge);

}  // namespace quorix
