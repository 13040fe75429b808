/*
 * Rebuilds a well's data set in a merged parameter layout by writing it as FCS bytes into memory
 * and reading those bytes back as a new data set. The copy must hold as many events as the source,
 * or the call throws; it then takes the source's event numbers and file name.
 */
#include "plate_events/merged_rewrite.h"

#include <filesystem>

#include "fcs/fcs_input_stream.h"
#include "fcs/fcs_reader.h"
#include "fcs/fcs_writer.h"
#include "infra/text_utils.h"

namespace quorix {

std::unique_ptr<TDataSet> RewriteToMergedList(const TDataSet& ds, const std::vector<int32_t>& map,
                                              const std::vector<std::string>& shortNames,
                                              const std::vector<std::string>& longNames) {
  // The rewritten TEXT keeps the file's own $FIL.
  std::string name = Trim(ds.Text.Get_FIL());
  // Without a $FIL, the file name of RealFileName is used.
  if (name.empty()) name = std::filesystem::path(ds.RealFileName).filename().string();
  TFcsOutputStream out;
  ds.SaveAsFCStoStream(out, name, 0, 0, {}, map, shortNames, longNames);
  const std::string bytes = out.Take();
  TFcsMemoryStream in(bytes);
  TFCStream fcs(in, name);
  auto merged = fcs.TakeDataSet(0);
  if (!merged || merged->data.EventCount() != ds.data.EventCount())
    throw std::runtime_error("the merged copy of " + name + " did not read back");
  merged->data.EventNumbers = ds.data.EventNumbers;  // the numbers of the events as first read
  merged->RealFileName = ds.RealFileName;
  return merged;
}

}  // namespace quorix
