#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fitting/histogram.h"
#include "infra/binary_stream.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// A histogram with every field in use: indices, a shift, labels with non-ASCII text.
TSimplehistogram Busy() {
  TSimplehistogram h = TSimplehistogram::CreateWithIndices(std::vector<double>{0.5, 1, 3, 9, 9, 2.5}, 4);
  h.EndUpdate();
  h.CalcDerivative();
  h.Shift(1);
  h.ProbMaxInd = 2;
  h.LeftSigma = 0.25;
  h.RightSigma = 0.75;
  h.Tag = -3;
  h.StringTag = "Well B12 \xC3\xA4";
  h.col = 11;
  h.row = 1;
  return h;
}

std::vector<uint8_t> Save(const TSimplehistogram& h) {
  TByteWriter w;
  h.SaveToStream(w);
  return w.Take();
}

TEST(HistogramStream, RoundTripsByteForByte) {
  for (const TSimplehistogram& h : {Busy(), TSimplehistogram(), TSimplehistogram(std::vector<float>{}, 8)}) {
    const std::vector<uint8_t> bytes = Save(h);
    TByteReader r(bytes);
    Thistogram back;
    back.LoadFromStream(r);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(static_cast<const TSimplehistogram&>(back), h);
    EXPECT_EQ(Save(back), bytes);
  }
}

TEST(HistogramStream, RecordLayoutStartsWithVersionAndScalars) {
  const TSimplehistogram h(0.0, 8.0, 4);
  const std::vector<uint8_t> bytes = Save(h);
  const std::string expected = test::Bytes()
                                   .UInt(1, 4)  // version
                                   .F64(0.5)    // scale
                                   .F64(2.0)    // fstep
                                   .F64(1.0)    // halfstep
                                   .F64(8.0)    // delta
                                   .UInt(4, 4)  // HistoPoints
                                   .UInt(0, 4)  // Shadow: none
                                   .UInt(0, 4)  // fFullShift
                                   .U8(0)       // no Indices
                                   .F64(8.0)    // xmax
                                   .F64(0.0)    // xmin
                                   .str();
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())), expected);
}

TEST(HistogramStream, EveryTruncationFailsWithTheStreamMessageAndKeepsTheTarget) {
  const std::vector<uint8_t> bytes = Save(Busy());
  const TSimplehistogram before(0.0, 1.0, 3);
  for (size_t n = 0; n < bytes.size(); ++n) {
    TByteReader r(bytes.data(), n);
    TSimplehistogram target = before;
    try {
      target.LoadFromStream(r);
      ADD_FAILURE() << "read " << n << " of " << bytes.size() << " bytes";
    } catch (const EStreamReadError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what == "Stream Read Error" || what == "Stream Read Error (integer)") << what;
    }
    EXPECT_EQ(target, before) << n;
  }
}

TEST(HistogramStream, HostileCountsAndShapesAreRejected) {
  const std::vector<uint8_t> good = Save(TSimplehistogram(0.0, 8.0, 4));
  // Offsets in the record of TSimplehistogram(0, 8, 4): Shadow count at 40, Xvalue count at 93.
  constexpr size_t kShadowCount = 4 + 4 * 8 + 4;
  constexpr size_t kXCount = kShadowCount + 4 + 4 + 1 + 3 * 8 + 4 + 2 * 8;
  const auto Patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  {
    // Sanity: the offsets point at the counts.
    const std::vector<uint8_t> same = Patched(kXCount, 4);
    TByteReader r(same);
    TSimplehistogram h;
    h.LoadFromStream(r);
    EXPECT_EQ(h.GetCount(), 4);
  }
  const std::vector<std::vector<uint8_t>> hostile = {
      Patched(0, 2),                      // unknown version
      Patched(kShadowCount, 0x7FFFFFFF),  // far more than the stream holds
      Patched(kShadowCount, 0xFFFFFFFF),  // negative
      Patched(kXCount, 0x10000000),
  };
  for (const auto& b : hostile) {
    TByteReader r(b);
    TSimplehistogram h;
    EXPECT_THROW(h.LoadFromStream(r), EStreamReadError);
    EXPECT_EQ(h.GetCount(), 0);
  }
}

TEST(HistogramStream, CentresContentsAndIndexListsMustMatch) {
  TSimplehistogram fewerCentres(0.0, 3.0, 3);
  fewerCentres.Xvalue.pop_back();
  TSimplehistogram fewerLists = TSimplehistogram::CreateWithIndices(std::vector<double>{1, 2, 3}, 3);
  fewerLists.Indices->pop_back();
  for (const TSimplehistogram& h : {fewerCentres, fewerLists}) {
    const std::vector<uint8_t> bytes = Save(h);
    TByteReader r(bytes);
    TSimplehistogram back;
    EXPECT_THROW(back.LoadFromStream(r), EStreamReadError);
  }
}

}  // namespace
}  // namespace quorix
