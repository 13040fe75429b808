#pragma once
// Brings a well's data set to the merged parameter list of a plate whose files differ: the data
// set is written through the FCS writer with the merged layout (a column of zeros for a parameter
// the file lacks, the merged names) and read back, without further decimation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorix {

class TDataSet;

// map[j] is the source parameter of merged parameter j (-1: none). The event numbers of `ds`
// are kept.
std::unique_ptr<TDataSet> RewriteToMergedList(const TDataSet& ds, const std::vector<int32_t>& map,
                                              const std::vector<std::string>& shortNames,
                                              const std::vector<std::string>& longNames);

}  // namespace quorix
