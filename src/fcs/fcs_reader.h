#pragma once
// Reader of FCS 2.0 - 3.2 list-mode files (and the older "ACS" files of the same layout): the HEADER,
// the TEXT of every data set chained by $NEXTDATA, and the DATA segment decoded into a single-precision
// event matrix in linear units. Offsets are 64-bit, so files of 2 GiB and more read too.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fcs/event_matrix.h"
#include "fcs/fcs_input_stream.h"
#include "fcs/keyword_store.h"
#include "scales/scale.h"

namespace quorix {

inline constexpr const char* kFcsBadFileMessage = "File size is smaller then it is supposed to be";
inline constexpr const char* kBadFcsFile = "Bad FCS File";

// A read returned fewer bytes than a value needs.
class EFCSBadFile : public std::runtime_error {
 public:
  EFCSBadFile() : std::runtime_error(kFcsBadFileMessage) {}
};

// Receives the fraction (0..1) of the stream read so far.
using TProgressFn = std::function<void(float)>;

// Byte offsets relative to the start of the data set, both inclusive.
struct TStartStop {
  int64_t start = 0;
  int64_t stop = 0;
};

class THeader {
 public:
  void Add(int64_t start, int64_t stop) { bounds.push_back({start, stop}); }
  int32_t Count() const { return static_cast<int32_t>(bounds.size()); }
  int64_t Len(int32_t n) const {
    return bounds[static_cast<size_t>(n)].stop - bounds[static_cast<size_t>(n)].start + 1;
  }

  std::vector<TStartStop> bounds;  // TEXT, DATA, ANALYSIS
};

class TFCStream;
class TMultiThread;
class TProgress;

// One data set of an FCS file: its TEXT, its events in linear units, and the per-parameter arrays
// the plate fills when it scales the data for display.
class TDataSet {
 public:
  TDataSet();
  // Reads one data set starting at the stream's current position. Throws on a malformed HEADER or
  // TEXT; a file that does not start with "FCS"/"ACS" marks the stream bad and leaves the set empty.
  TDataSet(TFCStream& src, const std::vector<std::string>& ParList, int32_t adecimate, bool LoadData,
           TProgressFn Progress = {}, int32_t FirstCell = 0);

  // Segment bounds relative to Offset. When the HEADER and $BEGINDATA/$ENDDATA disagree, the DATA
  // segment is the first of the two that lies inside the file without overlapping the TEXT.
  int64_t DataStart() const { return DataStart(Text); }
  int64_t DataStop() const { return DataStop(Text); }
  int64_t DataLen() const { return DataLen(Text); }
  int64_t DataStart(const TText& txt) const { return DataBounds(txt).start; }
  int64_t DataStop(const TText& txt) const { return DataBounds(txt).stop; }
  int64_t DataLen(const TText& txt) const;
  int64_t AnalysisStart() const { return AnalysisStart(Text); }
  int64_t AnalysisStop() const { return AnalysisStop(Text); }
  int64_t AnalysisLen() const { return AnalysisLen(Text); }
  int64_t AnalysisStart(const TText& txt) const;
  int64_t AnalysisStop(const TText& txt) const;
  int64_t AnalysisLen(const TText& txt) const;
  // Positions the parent stream at the first DATA byte.
  void BeginData();
  // $NEXTDATA, 0 when absent or blank; a non-numeric value throws.
  int64_t OffsetToNextDataSet() const;

  int32_t ParCountBefore() const { return Text.par_count_before; }
  int32_t ParCountAfter() const { return Text.par_Count_after; }
  int32_t GetEventCount() const { return Text.tot; }
  void SetEventCount(int32_t n);  // sets tot and $TOT
  void SetSize(int32_t n);        // event count and the matrix rows
  int32_t SpillCount() const { return static_cast<int32_t>(SpillInds.size()); }

  std::string GetParShortName(int32_t n) const { return Text.ParShortName(n); }
  std::string GetParLongName(int32_t n) const { return Text.ParLongName(n); }
  void SetParShortName(int32_t n, std::string_view v);
  void SetParLongName(int32_t n, std::string_view v);
  std::string ParName(int32_t par) const;
  int32_t TimePar() const;
  std::string FCSHeaderfilename() const;
  bool ParMap(const TDataSet& adataset, std::vector<int32_t>& Map) const;
  bool Add(const TDataSet& ds);
  bool LogScale(int32_t par) const;
  bool LogPars(const std::vector<int32_t>& Inds) const;
  bool HasSpillover() const { return SpillInds.size() > 1; }

  // Reads the events into `data`, numbering them from FirstCell.
  void LoadEvents(int32_t FirstCell, const std::vector<std::string>& ParList);
  // Decoded events as they come: `count` events, the value of kept parameter j of each in
  // columns[j][0 .. count - 1], numbered firstNumber, firstNumber + 1, ...
  using TEventBlockFn = std::function<void(const float* const* columns, int64_t count, int64_t firstNumber)>;
  // Reads the events as LoadEvents does (the same values, Truncated and LoadError) but hands each
  // decoded block to `sink` instead of keeping it; `data` is left alone. The values are those
  // before the log conversion of the constructor (see NeedsLogConversion).
  void StreamEvents(const TEventBlockFn& sink, int32_t FirstCell = 0,
                    const std::vector<std::string>& ParList = {});
  // Some parameter holds log-amplified channel numbers that a loading read converts to linear values
  // once the whole column is known.
  bool NeedsLogConversion() const;

  // The plate's view of the events (data/compensation.cpp, data/data_matrix.cpp).
  // Compensates the spillover parameters of Mat (inverse of the transposed spillover matrix).
  void Compensate(TNSingleMatrix& Mat) const;
  // The display matrix: a copy of the linear matrix, compensated when ApplySpillover is set (that
  // copy kept as CompensatedData), outliers cropped, scales set up and applied; mins, maxs, means
  // and sigmas in display units. Parameters are stepped on Progress; Pool (optional) shares the
  // per-event work. With ShareUnchanged, a linear column whose display would be an exact copy
  // (linear scale, not cropped, not compensated) is moved into Result instead of copied, and
  // LinearInDisplay marks it: its linear values are then Result's column (LinColumn), and the next
  // GetDataMatrix must be given the same Result, from which such columns are taken back first.
  void GetDataMatrix(TNSingleMatrix& Result, TProgress* Progress = nullptr, TMultiThread* Pool = nullptr,
                     bool ShareUnchanged = false);
  // The compensated linear matrix; the linear matrix itself when nothing was compensated. A column
  // that the display matrix took over is empty here: read it through LinColumn.
  const TNSingleMatrix& LinData() const { return CompensatedData.Values.empty() ? data : CompensatedData; }
  // Linear column p (compensated where that applies), wherever it lives; display is the matrix
  // GetDataMatrix filled.
  const std::vector<float>& LinColumn(size_t p, const TNSingleMatrix& display) const;

  // Export as FCS 3.2 with single-precision data (fcs/data_set_export.cpp): events offset ..
  // offset + count - 1 (count 0: all) that EventFilter accepts (given the event index); ParList names
  // the source column of each output parameter (negative: a column of zeros; empty: all in order);
  // the non-empty entries of NewNames and NewStains rename the output parameters. SaveAsFCS writes
  // the file atomically; SaveAsFCStoStream writes onto the stream with $FIL = Filename without folder.
  using TEventFilter = std::function<bool(int32_t)>;
  void SaveAsFCS(const std::filesystem::path& Filename, int32_t offset = 0, int32_t count = 0,
                 const TEventFilter& EventFilter = {}, const std::vector<int32_t>& ParList = {},
                 const std::vector<std::string>& NewNames = {},
                 const std::vector<std::string>& NewStains = {}) const;
  void SaveAsFCStoStream(class TFcsOutputStream& stream, const std::string& Filename, int32_t offset = 0,
                         int32_t count = 0, const TEventFilter& EventFilter = {},
                         const std::vector<int32_t>& ParList = {},
                         const std::vector<std::string>& NewNames = {},
                         const std::vector<std::string>& NewStains = {}) const;
  // "n,name 1,...,name n,row 1 values,...,row n values" of the spillover; with ParList only the
  // spillover parameters it writes, in spillover order.
  std::string SpilloverAsStr(const std::vector<int32_t>& ParList = {}) const;

  // Fields.
  bool DataIsOk = false;        // the fast integer path applies
  TFCStream* Parent = nullptr;  // the reader while the set is being read; cleared when taken
  int32_t EventSize = 0;        // bytes of the last event read
  int64_t ParentSize = 0;
  TNSingleMatrix data;             // [selected parameter][event], linear units
  TNSingleMatrix CompensatedData;  // filled by the plate's display-matrix step
  std::vector<uint8_t> LinearInDisplay;  // [parameter] 1: the linear column is the display column
  std::string Version;             // "2.0", "3.0", "3.1", "3.2"
  int64_t Offset = 0;              // stream position of the data set's first byte
  THeader Header;
  TText Text;
  bool notimplemented = false;  // values cannot be decoded and read as 0
  bool compressed = false;      // the DATA segment is bit-packed
  bool Straightened = false;
  std::vector<TScale> Scales;
  std::vector<TMinMax> ParData;
  std::vector<float> mins, maxs, means, sigmas;
  bool ApplySpillover = false;
  std::vector<std::vector<double>> spillover;
  std::vector<int32_t> SpillInds;
  bool NormalizeSpillOver = false;
  TScaleType ScaleType = stHyperlog;
  std::vector<bool> logpar;
  double Decades = 4;
  double NegDecades = 1;
  bool CropOutliers = false;
  TProgressFn OnProgress;
  int64_t StreamSize = 0;
  std::string RealFileName;
  // The DATA segment ended before the declared events: the matrix holds the complete events only
  // and LoadError tells why.
  bool Truncated = false;
  std::string LoadError;

 private:
  // LoadEvents (sink null) and StreamEvents.
  void ReadEvents(int32_t FirstCell, const std::vector<std::string>& ParList, const TEventBlockFn* sink);
  TStartStop DataBounds(const TText& txt) const;
  bool PlausibleData(const TStartStop& seg) const;
  void ConvertLogParameters();
};

// A list of data sets.
class TDataSetList {
 public:
  void Add(std::unique_ptr<TDataSet> ds) { items_.push_back(std::move(ds)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDataSet& operator[](size_t i) { return *items_[i]; }
  const TDataSet& operator[](size_t i) const { return *items_[i]; }
  int64_t EventCount() const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDataSet>> items_;
};

// One FCS file: every data set of its $NEXTDATA chain.
class TFCStream {
 public:
  // Opens and reads the file. Never throws: a missing or unreadable file sets `badfile` (the reason
  // is logged and kept in ErrorText).
  TFCStream(const std::filesystem::path& Filename, const std::vector<std::string>& ParList = {},
            int32_t aDecimate = 0, bool LoadData = true, TProgressFn Progress = {}, int32_t FirstCell = 0);
  // Reads from a stream the caller keeps alive. Errors of the first data set propagate.
  TFCStream(TFcsInputStream& stream, const std::string& Filename,
            const std::vector<std::string>& ParList = {}, int32_t aDecimate = 0, bool LoadData = true,
            TProgressFn Progress = {}, int32_t FirstCell = 0);
  ~TFCStream();
  TFCStream(const TFCStream&) = delete;
  TFCStream& operator=(const TFCStream&) = delete;

  int32_t Count() const { return static_cast<int32_t>(dataset.size()); }
  std::string Version(int32_t n) const;
  int32_t ParCount() const;
  std::string ParName(int32_t n) const;
  std::string ParStain(int32_t n) const;
  std::string ParName_Stain(int32_t n) const;
  // Hands a data set over to the caller (it then outlives the reader).
  std::unique_ptr<TDataSet> TakeDataSet(int32_t n);

  int64_t GetPosition() const { return fstream->Position(); }
  void SetPosition(int64_t pos) {
    fstream->Seek(pos);
    bitnum = 0;
  }
  int64_t GetSize() const { return fstream->Size(); }

  // Raw reads. Short reads throw EFCSBadFile, except ReadStr, which returns what is there.
  std::string ReadStr(int64_t len);
  int64_t ReadInt(int32_t len);  // trimmed decimal text, blank = 0; other text throws
  double ReadFloat(int32_t len);
  void Read(void* buffer, int64_t count);
  void Read(std::vector<double>& values);
  void Read(std::vector<float>& values);
  uint32_t ReadUB(int32_t bits);  // most significant bit first, continuing inside the current byte

  // Fields.
  TFcsInputStream* fstream = nullptr;
  bool OwnStream = false;
  int32_t bitnum = 0;
  bool badfile = false;
  std::vector<std::unique_ptr<TDataSet>> dataset;
  std::string fname;
  std::string ErrorText;  // why the file is bad, when it is

 private:
  void ReadAll(const std::vector<std::string>& ParList, int32_t aDecimate, bool LoadData,
               const TProgressFn& Progress, int32_t FirstCell);
  std::unique_ptr<TFcsInputStream> owned_;
};

}  // namespace quorix
