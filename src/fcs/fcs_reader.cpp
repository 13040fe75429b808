#include "fcs/fcs_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "fcs/event_decoder.h"
#include "infra/error_list.h"
#include "infra/large_buffer.h"
#include "infra/syslog.h"
#include "infra/text_utils.h"
#include "infra/vector_append.h"

namespace quorix {

namespace {

// DATA bytes per read on the sequential path (a fixed buffer, whatever the file's size), and per
// decoded block inside a read; values per decoded block.
constexpr int64_t kReadBytes = 1024 * 1024;
constexpr int64_t kBlockBytes = 16 * 1024;
constexpr int64_t kBlockValues = 4096;

// The read buffer of this thread, at least `bytes` long, kept for the files read after: a fresh
// buffer would be faulted in again for every file.
uint8_t* ReadBuffer(int64_t bytes) {
  thread_local THugeBuffer buffer;  // read into before use
  if (buffer.size() < static_cast<size_t>(bytes)) buffer = THugeBuffer(static_cast<size_t>(bytes));
  return buffer.data();
}

// `cols` columns of `events` decoded values each (one block), kept by the thread like ReadBuffer.
float* const* BlockColumns(size_t cols, size_t events) {
  thread_local std::vector<float> values;
  thread_local std::vector<float*> columns;
  if (values.size() < cols * events) values.resize(cols * events);
  columns.resize(cols);
  for (size_t c = 0; c < cols; ++c) columns[c] = values.data() + c * events;
  return columns.data();
}

std::string NotAnInteger(std::string_view s) {
  return "'" + std::string(s) + "' is not a valid integer value";
}

}  // namespace

// ---- TDataSet ------------------------------------------------------------------------------------

TDataSet::TDataSet() = default;

TDataSet::TDataSet(TFCStream& src, const std::vector<std::string>& ParList, int32_t adecimate, bool LoadData,
                   TProgressFn Progress, int32_t FirstCell) {
  Parent = &src;
  OnProgress = std::move(Progress);
  Offset = src.GetPosition();
  ParentSize = StreamSize = src.GetSize();

  if (const std::string magic = src.ReadStr(3); magic != "FCS" && magic != "ACS") {
    const std::string msg = "File " + src.fname + " does not look like FCS file!";
    if (!src.dataset.empty()) throw std::runtime_error(msg);  // a chained set: dropped by the caller
    ReportError(msg);
    src.badfile = true;
    src.ErrorText = msg;
    return;
  }
  {
    char version[7];
    src.Read(version, 7);
    Version = Trim(std::string_view(version, 7));
  }
  for (int i = 0; i < 3; ++i) {
    const int64_t start = src.ReadInt(8);
    const int64_t stop = src.ReadInt(8);
    Header.Add(start, stop);
  }

  std::string segment;
  const TStartStop text = Header.bounds[0];
  if (const int64_t len = Header.Len(0); len > 0) {
    const int64_t at = Offset + text.start;
    if (text.start < 0 || at > ParentSize || len > ParentSize - at) throw EFCSBadFile();
    segment.resize(static_cast<size_t>(len));
    src.SetPosition(at);
    src.Read(segment.data(), len);
  }
  Text = TText(ParList, segment, adecimate, [this](const TText& t) { return DataLen(t); });
  notimplemented = Text.NotImplemented;
  compressed = Text.BitPacked;

  if (LoadData) {
    LoadEvents(FirstCell, ParList);
    ConvertLogParameters();
  }

  TSpillover s;
  if (Text.GetSpilloverMatrix(s)) {
    spillover = std::move(s.matrix);
    SpillInds = std::move(s.inds);
  }

  const auto n = static_cast<size_t>(ParCountAfter());
  logpar.assign(n, false);
  mins.assign(n, 0.0f);
  maxs.assign(n, 0.0f);
  means.assign(n, 0.0f);
  sigmas.assign(n, 0.0f);
  Scales.assign(n, TScale{});
  ParData.assign(n, TMinMax{});
  for (size_t i = 0; i < n; ++i) {
    const auto num = static_cast<int32_t>(i + 1);
    if (ContainsText(Text.ParOfParValue(num, "D"), "LOG"))
      logpar[i] = true;
    else if (SameText(Trim(Text.ParOfParValue(num, "DISPLAY")), "LOG"))
      logpar[i] = true;
    else
      logpar[i] = LogScale(static_cast<int32_t>(i));
  }
}

bool TDataSet::PlausibleData(const TStartStop& seg) const {
  if (seg.start <= 0 || seg.stop < seg.start - 1) return false;
  if (seg.start > ParentSize - Offset) return false;
  if (Header.Count() > 0 && seg.stop >= seg.start) {
    const TStartStop& text = Header.bounds[0];
    if (seg.start <= text.stop && seg.stop >= text.start) return false;  // DATA cannot overlap TEXT
  }
  return true;
}

TStartStop TDataSet::DataBounds(const TText& txt) const {
  const TStartStop header = Header.Count() > 1 ? Header.bounds[1] : TStartStop{};
  const TStartStop keywords{txt.Get_BEGINDATA(), txt.Get_ENDDATA()};
  // The HEADER wins unless it points into the TEXT or past the file and the keywords do not.
  if (header.start > 0 && PlausibleData(header)) return header;
  if (keywords.start > 0 && PlausibleData(keywords)) return keywords;
  return header.start > 0 ? header : keywords;
}

namespace {

// stop - start + 1 without overflow; 0 for an empty or inverted segment.
int64_t SegmentLength(int64_t start, int64_t stop) {
  start = std::max<int64_t>(start, 0);
  if (stop < start) return 0;
  return stop - start < std::numeric_limits<int64_t>::max() ? stop - start + 1 : stop - start;
}

}  // namespace

int64_t TDataSet::DataLen(const TText& txt) const {
  const TStartStop b = DataBounds(txt);
  return SegmentLength(b.start, b.stop);
}

int64_t TDataSet::AnalysisStart(const TText& txt) const {
  const int64_t h = Header.Count() > 2 ? Header.bounds[2].start : 0;
  return h > 0 ? h : txt.Get_BEGINANALYSIS();
}

int64_t TDataSet::AnalysisStop(const TText& txt) const {
  const int64_t h = Header.Count() > 2 ? Header.bounds[2].stop : 0;
  return h > 0 ? h : txt.Get_ENDANALYSIS();
}

int64_t TDataSet::AnalysisLen(const TText& txt) const {
  return SegmentLength(AnalysisStart(txt), AnalysisStop(txt));
}

void TDataSet::BeginData() {
  const int64_t start = DataStart();
  if (start <= 0 || Parent == nullptr) throw std::runtime_error("BEGINDATA parameter is invalid");
  Parent->SetPosition(Offset + std::min(start, ParentSize - Offset));  // past the end: nothing to read
}

int64_t TDataSet::OffsetToNextDataSet() const {
  const std::string s = Trim(Text.Value("$NEXTDATA"));
  if (s.empty()) return 0;
  const auto v = ParseInt64(s);
  if (!v) throw std::runtime_error(NotAnInteger(s));
  return *v;
}

void TDataSet::SetEventCount(int32_t n) {
  Text.tot = n;
  Text.Set_TOT(n);
}

void TDataSet::SetSize(int32_t n) {
  SetEventCount(n);
  data.SetSize(ParCountAfter(), n);
}

void TDataSet::SetParShortName(int32_t n, std::string_view v) { Text.SetPnN(n, Trim(v)); }
void TDataSet::SetParLongName(int32_t n, std::string_view v) { Text.SetPnS(n, Trim(v)); }

std::string TDataSet::ParName(int32_t par) const {
  if (par < 0 || par >= static_cast<int32_t>(Text.pars.size())) return {};
  return Text.pars[static_cast<size_t>(par)].name;
}

int32_t TDataSet::TimePar() const {
  for (size_t i = 0; i < Text.pars.size(); ++i)
    if (UpperCase(Text.pars[i].name).find("TIME") != std::string::npos) return static_cast<int32_t>(i);
  return -1;
}

std::string TDataSet::FCSHeaderfilename() const {
  const std::string fil = Text.Get_FIL();
  return TrimView(fil).empty() ? Text.Value("FILE") : fil;
}

bool TDataSet::ParMap(const TDataSet& adataset, std::vector<int32_t>& Map) const {
  if (ParCountAfter() != adataset.ParCountAfter()) return false;
  Map.resize(static_cast<size_t>(ParCountAfter()));
  for (size_t i = 0; i < Map.size(); ++i) Map[i] = static_cast<int32_t>(i);
  return true;
}

bool TDataSet::Add(const TDataSet& ds) {
  std::vector<int32_t> map;
  if (!ParMap(ds, map)) return false;
  if (data.ParCount() < ParCountAfter()) data.SetSize(ParCountAfter(), data.EventCount());
  for (size_t i = 0; i < map.size(); ++i) {
    const auto& from = ds.data.Values[static_cast<size_t>(map[i])];
    data.Values[i].insert(data.Values[i].end(), from.begin(), from.end());
  }
  data.EventNumbers.insert(data.EventNumbers.end(), ds.data.EventNumbers.begin(), ds.data.EventNumbers.end());
  data.Colors.insert(data.Colors.end(), ds.data.Colors.begin(), ds.data.Colors.end());
  SetEventCount(GetEventCount() + ds.GetEventCount());
  return true;
}

bool TDataSet::LogScale(int32_t par) const {
  return par >= 0 && par < static_cast<int32_t>(Text.pars.size()) &&
         Text.pars[static_cast<size_t>(par)].decade > 0;
}

bool TDataSet::LogPars(const std::vector<int32_t>& Inds) const {
  if (Inds.empty()) return false;
  for (int32_t i : Inds)
    if (i < 0 || i >= static_cast<int32_t>(logpar.size()) || !logpar[static_cast<size_t>(i)]) return false;
  return true;
}

void TDataSet::ConvertLogParameters() {
  for (size_t j = 0; j < Text.pars.size() && j < data.Values.size(); ++j) {
    TPar& p = Text.pars[j];
    if (p.decade == 0) continue;
    // Floating data is linear whatever $PnE says (FCS 3.1); only channel numbers are converted.
    if (p.DataType == u'F' || p.DataType == u'D') continue;
    auto& column = data.Values[j];
    double range = static_cast<double>(p.resolution);
    if (range <= 0) {
      float mx = 0;
      for (float v : column) mx = std::max(mx, v);
      range = 1;
      while (range < std::ceil(static_cast<double>(mx))) range *= 2;
    }
    const double base = p.intersect == 0 ? 1.0 : p.intersect;
    for (float& v : column) {
      const auto x = static_cast<float>(base * std::pow(10.0, p.decade * v / range));
      v = std::isfinite(x) ? x : 0.0f;
    }
    const double decades = p.decade;
    p.decade = 0;
    p.intersect = 0;
    const auto n = static_cast<int32_t>(j);
    Text.SetPnE(n, "0.0,0.0");
    Text.SetPnD(n, "Logarithmic," + FormatGeneral(decades) + ",0.1");
  }
}

void TDataSet::LoadEvents(int32_t FirstCell, const std::vector<std::string>& ParList) {
  ReadEvents(FirstCell, ParList, nullptr);
}

void TDataSet::StreamEvents(const TEventBlockFn& sink, int32_t FirstCell,
                            const std::vector<std::string>& ParList) {
  ReadEvents(FirstCell, ParList, &sink);
}

bool TDataSet::NeedsLogConversion() const {
  for (const TPar& p : Text.pars)
    if (p.decade != 0 && p.DataType != u'F' && p.DataType != u'D') return true;
  return false;
}

void TDataSet::ReadEvents(int32_t FirstCell, const std::vector<std::string>& ParList,
                          const TEventBlockFn* sink) {
  if (Parent == nullptr) throw std::runtime_error("The data set has no file to read its events from");
  TFCStream& src = *Parent;
  Truncated = false;
  LoadError.clear();
  const int32_t cols = ParCountAfter();
  std::vector<int32_t> kept;
  if (ParList.empty()) {
    for (int32_t i = 0; i < ParCountBefore(); ++i) kept.push_back(i);
  } else {
    kept = Text.NamesToIndsBefore(ParList);
  }
  if (static_cast<int32_t>(kept.size()) > cols) kept.resize(static_cast<size_t>(cols));
  DataIsOk = Text.DataDoNotNeedConversion();
  const bool store = sink == nullptr;
  const int32_t tot = std::max(0, Text.tot);
  if (tot == 0) {
    if (store) data.SetSize(cols, 0);
    return;
  }
  BeginData();

  const TEventDecoder decoder(Text, kept);
  const int64_t dataStart = src.GetPosition();
  const int64_t avail = std::max<int64_t>(0, ParentSize - dataStart);
  const int64_t eventBytes = decoder.EventBytes();
  const int64_t eventBits = Text.EventBits();
  if (!notimplemented && !compressed && eventBytes == 0) notimplemented = true;  // no width at all
  // Events the rest of the file can hold: the matrix never grows beyond what the bytes justify.
  int64_t fileEvents;
  if (notimplemented)
    fileEvents = avail;
  else if (compressed)
    fileEvents = eventBits > 0 ? (avail / eventBits) * 8 + (avail % eventBits) * 8 / eventBits : 0;
  else
    fileEvents = avail / eventBytes;
  const auto rows = static_cast<int32_t>(std::min<int64_t>(tot, fileEvents));
  if (store) {
    // Columns grow by appending decoded blocks, so the matrix is written once and never
    // zero-filled; large ones are sized for huge pages.
    KeepHeapForRepeatedBuffers();
    data.Values.resize(static_cast<size_t>(cols));
    for (auto& column : data.Values) {
      column.clear();
      ReserveLarge(column, static_cast<size_t>(rows));
    }
    data.EventNumbers.clear();
    ReserveLarge(data.EventNumbers, static_cast<size_t>(rows));
  }
  EventSize = static_cast<int32_t>(compressed ? (eventBits + 7) / 8 : eventBytes);

  const int32_t decimate = Text.Decimate;
  const int64_t original = Text.OriginalTotal;
  const bool spread = decimate < 0 && -int64_t{decimate} < original;
  const bool sequential = decimate == 0 || (decimate < 0 && !spread);
  int64_t fileIndex = 0, counter = FirstCell, accumulator = 0;
  // Moves to the next event to read: the next one, or past the skipped ones when decimating.
  auto advance = [&]() {
    ++fileIndex;
    ++counter;
    if (decimate > 0) {
      fileIndex += decimate;
      counter += decimate;
    } else if (spread) {
      accumulator += -int64_t{decimate};
      while (accumulator < original) {
        ++fileIndex;
        ++counter;
        accumulator += -int64_t{decimate};
      }
      accumulator -= original;
    }
  };
  auto progress = [&](int64_t position) {
    if (!OnProgress) return;
    try {
      OnProgress(static_cast<float>(static_cast<double>(position) /
                                    static_cast<double>(std::max<int64_t>(1, ParentSize))));
    } catch (...) {
    }
  };
  // `count` decoded events (the kept columns), numbered from firstNumber: appended to the matrix
  // (columns without a file parameter stay short) or handed to the sink.
  int64_t delivered = 0;
  auto deliver = [&](const float* const* columns, int64_t count, int64_t firstNumber) {
    if (store) {
      for (size_t c = 0; c < kept.size(); ++c)
        data.Values[c].insert(data.Values[c].end(), columns[c], columns[c] + count);
      AppendGenerated(data.EventNumbers, static_cast<size_t>(count), [firstNumber](size_t e) {
        return static_cast<int32_t>(firstNumber + static_cast<int64_t>(e));
      });
    } else {
      (*sink)(columns, count, firstNumber);
    }
    delivered += count;
  };

  std::string error;
  try {
    if (notimplemented || compressed) {
      // One event at a time: zeros, or the bit-packed values.
      float* const* row = BlockColumns(std::max<size_t>(1, kept.size()), 1);
      std::vector<uint8_t> one(8);
      while (delivered < tot && fileIndex < fileEvents) {
        for (size_t c = 0; c < kept.size(); ++c) row[c][0] = 0.0f;
        if (compressed) {
          const int64_t bit = fileIndex * eventBits;
          src.SetPosition(dataStart + bit / 8);
          src.bitnum = static_cast<int32_t>(bit % 8);
          progress(src.GetPosition());
          for (int32_t par = 0, c = 0; par < ParCountBefore(); ++par) {
            const TPar& p = Text.FilePars()[static_cast<size_t>(par)];
            float v;
            if (p.DataType == u'I') {
              v = static_cast<float>(src.ReadUB(p.bits) &
                                     static_cast<uint64_t>(Text.Mode == u'L' ? p.mask : -1));
              if (p.name == "PRISM") v = static_cast<float>(RoundHalfEven(v) & 63);
            } else {
              one.resize(static_cast<size_t>(std::max(1, decoder.ValueWidth(par))));
              src.Read(one.data(), decoder.ValueWidth(par));
              v = decoder.DecodeOne(one.data(), par);
            }
            if (c < static_cast<int32_t>(kept.size()) && kept[static_cast<size_t>(c)] == par)
              row[static_cast<size_t>(c++)][0] = v;
          }
        }
        deliver(row, 1, counter);
        advance();
      }
    } else {
      // The DATA comes in reads of up to kReadBytes (few system calls) into a buffer the thread keeps
      // for the next file, each read decoded in blocks small enough to stay in the cache.
      const int64_t readEvents = sequential ? std::max<int64_t>(1, kReadBytes / eventBytes) : 1;
      const int64_t blockEvents =
          std::max<int64_t>(1, std::min(kBlockBytes / eventBytes, kBlockValues / std::max<int64_t>(1, cols)));
      float* const* block = BlockColumns(static_cast<size_t>(cols), static_cast<size_t>(blockEvents));
      while (delivered < tot && fileIndex < fileEvents) {
        const int64_t count = std::min({readEvents, int64_t{tot} - delivered, fileEvents - fileIndex});
        const int64_t position = dataStart + fileIndex * eventBytes;
        src.SetPosition(position);
        const uint8_t* bytes = src.fstream->ReadView(count * eventBytes);  // in place when the stream can
        if (bytes == nullptr) {
          uint8_t* buffer = ReadBuffer(count * eventBytes);
          src.Read(buffer, count * eventBytes);
          bytes = buffer;
        }
        for (int64_t first = 0; first < count; first += blockEvents) {
          const int64_t n = std::min(blockEvents, count - first);
          decoder.DecodeBlock(bytes + first * eventBytes, n, block);
          deliver(block, n, counter);
          if (OnProgress)
            for (int64_t e = 0; e < n; ++e) progress(position + (first + e) * eventBytes);
          if (!sequential) {
            advance();  // one event a read
          } else {
            counter += n;
            fileIndex += n;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  const auto read = static_cast<int32_t>(delivered);
  if (store) {
    data.Colors.clear();  // event colours belong to the plate's matrix, not to a file's data set
    for (auto& column : data.Values) column.resize(static_cast<size_t>(read));
    data.EventNumbers.resize(static_cast<size_t>(read));
  }
  if (read < tot) {
    // The file ends before the declared events: keep the complete events read, nothing invented.
    Truncated = true;
    LoadError = error.empty() ? kFcsBadFileMessage : error;
    Text.tot = read;
    ShowMessage(kBadFcsFile);
  }
}

// ---- TDataSetList --------------------------------------------------------------------------------

int64_t TDataSetList::EventCount() const {
  int64_t n = 0;
  for (const auto& ds : items_) n += ds->GetEventCount();
  return n;
}

// ---- TFCStream -----------------------------------------------------------------------------------

TFCStream::TFCStream(const std::filesystem::path& Filename, const std::vector<std::string>& ParList,
                     int32_t aDecimate, bool LoadData, TProgressFn Progress, int32_t FirstCell) {
  fname = Filename.string();
  try {
    owned_ = std::make_unique<TFcsFileStream>(Filename);
    fstream = owned_.get();
    OwnStream = true;
    ReadAll(ParList, aDecimate, LoadData, Progress, FirstCell);
  } catch (const EFileNotFound& e) {
    badfile = true;  // a missing file is no error worth logging
    ErrorText = e.what();
  } catch (const std::exception& e) {
    badfile = true;
    ErrorText = e.what();
    TSyslog::Instance().Log(fname + ": " + e.what());
  }
}

TFCStream::TFCStream(TFcsInputStream& stream, const std::string& Filename,
                     const std::vector<std::string>& ParList, int32_t aDecimate, bool LoadData,
                     TProgressFn Progress, int32_t FirstCell) {
  fstream = &stream;
  fname = stream.FileName().empty() ? Filename : stream.FileName();
  ReadAll(ParList, aDecimate, LoadData, Progress, FirstCell);
}

TFCStream::~TFCStream() = default;

void TFCStream::ReadAll(const std::vector<std::string>& ParList, int32_t aDecimate, bool LoadData,
                        const TProgressFn& Progress, int32_t FirstCell) {
  SetPosition(0);
  dataset.push_back(std::make_unique<TDataSet>(*this, ParList, aDecimate, LoadData, Progress, FirstCell));
  if (badfile) return;
  // Each link points strictly forward, so the chain ends at the end of the file at the latest.
  while (true) {
    const TDataSet& last = *dataset.back();
    int64_t next = 0;
    try {
      next = last.OffsetToNextDataSet();
    } catch (const std::exception&) {
      break;
    }
    if (next < 1 || next >= GetSize() - last.Offset) break;
    SetPosition(last.Offset + next);
    try {
      dataset.push_back(std::make_unique<TDataSet>(*this, ParList, aDecimate, LoadData, Progress, FirstCell));
    } catch (const std::exception&) {
      break;  // a chained data set that cannot be read is dropped; the earlier ones stay
    }
  }
}

std::string TFCStream::Version(int32_t n) const {
  return n >= 0 && n < Count() ? dataset[static_cast<size_t>(n)]->Version : std::string();
}

int32_t TFCStream::ParCount() const { return dataset.empty() ? 0 : dataset.front()->ParCountAfter(); }

std::string TFCStream::ParName(int32_t n) const {
  return dataset.empty() ? std::string() : dataset.front()->Text.ParShortName(n);
}

std::string TFCStream::ParStain(int32_t n) const {
  return dataset.empty() ? std::string() : dataset.front()->Text.ParLongName(n);
}

std::string TFCStream::ParName_Stain(int32_t n) const { return Trim(ParName(n) + " " + ParStain(n)); }

std::unique_ptr<TDataSet> TFCStream::TakeDataSet(int32_t n) {
  if (n < 0 || n >= Count()) return nullptr;
  auto ds = std::move(dataset[static_cast<size_t>(n)]);
  dataset.erase(dataset.begin() + n);
  if (ds) ds->Parent = nullptr;
  return ds;
}

std::string TFCStream::ReadStr(int64_t len) {
  const int64_t count = std::clamp<int64_t>(GetSize() - GetPosition(), 0, std::max<int64_t>(0, len));
  std::string s(static_cast<size_t>(count), '\0');
  const int64_t got = fstream->Read(s.data(), count);
  s.resize(static_cast<size_t>(got));
  bitnum = 0;
  return s;
}

int64_t TFCStream::ReadInt(int32_t len) {
  std::string raw(static_cast<size_t>(std::max(0, len)), '\0');
  Read(raw.data(), static_cast<int64_t>(raw.size()));
  const std::string s = Trim(raw);
  if (s.empty()) return 0;
  const auto v = ParseInt64(s);
  if (!v) throw std::runtime_error(NotAnInteger(s));
  return *v;
}

double TFCStream::ReadFloat(int32_t len) {
  std::string raw(static_cast<size_t>(std::max(0, len)), '\0');
  Read(raw.data(), static_cast<int64_t>(raw.size()));
  const std::string s = Trim(raw);
  if (s.empty()) return 0;
  const auto v = ParseDouble(s);
  if (!v) throw std::runtime_error("'" + s + "' is not a valid floating point value");
  return *v;
}

void TFCStream::Read(void* buffer, int64_t count) {
  bitnum = 0;
  if (count <= 0) return;
  if (fstream->Read(buffer, count) < count) throw EFCSBadFile();
}

void TFCStream::Read(std::vector<double>& values) {
  Read(values.data(), static_cast<int64_t>(values.size() * sizeof(double)));
}

void TFCStream::Read(std::vector<float>& values) {
  Read(values.data(), static_cast<int64_t>(values.size() * sizeof(float)));
}

uint32_t TFCStream::ReadUB(int32_t bits) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bits; ++i) {
    uint8_t byte;
    if (fstream->Read(&byte, 1) < 1) throw EFCSBadFile();
    v = (v << 1) | ((byte >> (7 - bitnum)) & 1u);
    if (bitnum < 7) {
      fstream->Seek(fstream->Position() - 1);  // the byte still holds unread bits
      ++bitnum;
    } else {
      bitnum = 0;
    }
  }
  return v;
}

}  // namespace quorix
