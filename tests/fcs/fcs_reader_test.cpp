/*
 * Builds FCS files in memory or on disk from fixtures, reads them back through MemFcs and
 * TFCStream, and checks decoded columns, event numbers and the reader's flags against values
 * computed in the test. Helpers such as TwoParFile, Packed10 and TenEvents lay out parameters and
 * DATA bytes, and Put callbacks choose how each value is encoded. The tests cover data types, byte
 * orders and range masks, bit packing, log conversion, decimation, parameter selection, chained
 * data sets, truncation, streaming through StreamEvents, and offsets past 4 GiB. TakeShownMessages
 * is called before and after tests that show messages, so the messages list holds only that test's
 * messages.
 */
#include "fcs/fcs_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fcs_test_util.h"
#include "infra/error_list.h"
#include "infra/text_utils.h"
#include "support/fcs_fixture.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Bytes;
using test::FcsFixture;
using test::FcsPar;
using test::MemFcs;

using Put = std::function<void(Bytes&, double)>;

// Returns a writer that stores a value as an unsigned integer of w bytes, least significant byte
// first; BE passes true to the same call to store the most significant byte first. The double is
// cast to uint64_t, so the tests only feed these writers non-negative whole numbers.
Put LE(int w) {
  return [w](Bytes& b, double v) { b.UInt(static_cast<uint64_t>(v), w, false); };
}
Put BE(int w) {
  return [w](Bytes& b, double v) { b.UInt(static_cast<uint64_t>(v), w, true); };
}

// Two parameters A and B of the same layout; B holds the values of A in reverse event order.
std::string TwoParFile(const char* datatype, const char* byteord, const char* bits, const char* range,
                       const Put& put, const std::vector<double>& raw,
                       std::vector<std::pair<std::string, std::string>> extra = {}) {
  // Writes A then B for each event, so for raw {a, b, c} the DATA holds a c, b b, c a, and a
  // reader that swaps or misaligns columns fails the reversed check.
  FcsFixture s;
  s.keywords = test::ListModeKeywords(datatype, byteord, {{"A", bits, range}, {"B", bits, range}},
                                      static_cast<int64_t>(raw.size()));
  // Extra keywords follow the generated ones; tests such as the $P2R 256 case rely on a later
  // entry taking effect.
  s.keywords.insert(s.keywords.end(), extra.begin(), extra.end());
  Bytes d;
  for (size_t e = 0; e < raw.size(); ++e) {
    put(d, raw[e]);
    put(d, raw[raw.size() - 1 - e]);
  }
  s.data = d.str();
  return test::BuildFcs(s);
}

// Builds the expected column B from the expected column A, matching the reversed order TwoParFile
// writes.
std::vector<double> Reversed(std::vector<double> v) { return {v.rbegin(), v.rend()}; }

// Rounds through float, because decoded values end up in float columns; for example 0x12345678
// cannot be held exactly in a float and comes back rounded.
double F(double v) { return static_cast<double>(static_cast<float>(v)); }

TEST(FcsReader, EveryDataTypeAndByteOrderDecodes) {
  // For u = 0x00010002 the bytes written are 01 00 02 00, and the case expects 65538.
  const Put pdp = [](Bytes& b, double v) {  // $BYTEORD 3,4,1,2: the high word first, each word little-endian
    const auto u = static_cast<uint32_t>(v);
    b.U8(static_cast<uint8_t>(u >> 16))
        .U8(static_cast<uint8_t>(u >> 24))
        .U8(static_cast<uint8_t>(u))
        .U8(static_cast<uint8_t>(u >> 8));
  };
  const Put f32le = [](Bytes& b, double v) { b.F32(static_cast<float>(v)); };
  const Put f32be = [](Bytes& b, double v) { b.F32(static_cast<float>(v), true); };
  const Put f64le = [](Bytes& b, double v) { b.F64(v); };
  const Put f64be = [](Bytes& b, double v) { b.F64(v, true); };
  const Put ascii5 = [](Bytes& b, double v) {
    char buf[8];
    // "%5d" right-aligns in five characters, so -7 becomes three spaces, a minus sign and 7, and
    // only those five bytes are written.
    std::snprintf(buf, sizeof buf, "%5d", static_cast<int>(v));
    b.Text(std::string(buf, 5));
  };
  // 2^40 + 5 needs more than a float's 24-bit mantissa, so the I64 case expects F(big) and not
  // big.
  const double big = std::ldexp(1.0, 40) + 5;
  struct Case {
    const char* what;
    const char* datatype;
    const char* byteord;
    const char* bits;
    const char* range;
    Put put;
    std::vector<double> raw, expected;
  };
  // Each case gives the raw values written and the values expected back; D values of 1e300
  // overflow a float and are expected as 0, and 32- and 64-bit integers are expected rounded
  // through F.
  const std::vector<Case> cases = {
      {"I8", "I", "1,2,3,4", "8", "256", LE(1), {0, 255, 17}, {0, 255, 17}},
      {"I16 1,2", "I", "1,2", "16", "65536", LE(2), {1, 65535, 4660}, {1, 65535, 4660}},
      {"I16 2,1", "I", "2,1", "16", "65536", BE(2), {1, 65535, 4660}, {1, 65535, 4660}},
      {"I16 4,3,2,1", "I", "4,3,2,1", "16", "65536", BE(2), {1, 65535, 4660}, {1, 65535, 4660}},
      {"I32 1,2,3,4",
       "I",
       "1,2,3,4",
       "32",
       "4294967296",
       LE(4),
       {1, 16777216, 0x12345678},
       {1, 16777216, F(0x12345678)}},
      {"I32 4,3,2,1",
       "I",
       "4,3,2,1",
       "32",
       "4294967296",
       BE(4),
       {1, 16777216, 0x12345678},
       {1, 16777216, F(0x12345678)}},
      {"I32 3,4,1,2",
       "I",
       "3,4,1,2",
       "32",
       "4294967296",
       pdp,
       {1, 0xA1B2C3D4, 0x00010002},
       {1, F(0xA1B2C3D4), 65538}},
      {"I24 4,3,2,1",
       "I",
       "4,3,2,1",
       "24",
       "16777216",
       BE(3),
       {1, 16777215, 0x123456},
       {1, 16777215, 0x123456}},
      {"I24 1,2,3,4",
       "I",
       "1,2,3,4",
       "24",
       "16777216",
       LE(3),
       {1, 16777215, 0x123456},
       {1, 16777215, 0x123456}},
      {"I64", "I", "1,2,3,4,5,6,7,8", "64", "9223372036854775807", LE(8), {1, big, 7}, {1, F(big), 7}},
      {"F 1,2,3,4", "F", "1,2,3,4", "32", "1024", f32le, {0.5, -3.25, 1e30}, {0.5, -3.25, F(1e30)}},
      {"F 4,3,2,1", "F", "4,3,2,1", "32", "1024", f32be, {0.5, -3.25, 1e30}, {0.5, -3.25, F(1e30)}},
      {"D 1..8", "D", "1,2,3,4,5,6,7,8", "64", "1024", f64le, {0.1, -2.5, 1e300}, {F(0.1), -2.5, 0}},
      {"D 4,3,2,1", "D", "4,3,2,1", "64", "1024", f64be, {0.1, -2.5, 1e300}, {F(0.1), -2.5, 0}},
      {"A width 5", "A", "", "5", "1024", ascii5, {123, 42, -7}, {123, 42, -7}},
  };
  for (const auto& c : cases) {
    // Each case becomes a two-parameter file of three events, and both columns are checked, so an
    // error in per-column offsets shows up in B.
    MemFcs m(TwoParFile(c.datatype, c.byteord, c.bits, c.range, c.put, c.raw));
    ASSERT_FALSE(m.fcs().badfile) << c.what << ": " << m.fcs().ErrorText;
    ASSERT_EQ(m.ds().GetEventCount(), 3) << c.what;
    EXPECT_EQ(m.Col(0), c.expected) << c.what << " (non-finite doubles are stored as 0)";
    EXPECT_EQ(m.Col(1), Reversed(c.expected)) << c.what;
    EXPECT_FALSE(m.ds().Truncated) << c.what;
  }
}

TEST(FcsReader, WideEventsOfEveryWidthDecodeValueByValue) {
  // Events of 1 to 13 parameters of one layout (runs of 8, 4 and single columns), 13 events (not a
  // multiple of 4 or 8), each parameter with its own range; floats include NaN and infinities.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const char* layout : {"I 1,2", "I 2,1", "F 1,2,3,4", "F 4,3,2,1"}) {
    const bool isFloat = layout[0] == 'F';
    // Only "I 2,1" and "F 4,3,2,1" contain ",1", and these are the big-endian layouts.
    const bool big = std::string(layout).find(",1") != std::string::npos;
    for (int pars = 1; pars <= 13; ++pars) {
      const int events = 13;
      std::vector<FcsPar> list;
      for (int p = 0; p < pars; ++p)
        list.push_back({"P" + std::to_string(p), isFloat ? "32" : "16", std::to_string(256 << (p % 9))});
      FcsFixture s;
      s.keywords = test::ListModeKeywords(layout[0] == 'F' ? "F" : "I", layout + 2, list, events);
      Bytes d;
      std::vector<std::vector<double>> want(static_cast<size_t>(pars));
      for (int e = 0; e < events; ++e)
        for (int p = 0; p < pars; ++p) {
          // A fixed arithmetic mix of event and parameter index gives values that differ in every
          // cell and are the same on every run; the uint32_t product wraps.
          const uint32_t seed = static_cast<uint32_t>(e * 7919 + p * 104729) * 2654435761u;
          if (isFloat) {
            // The seed is read as a signed integer and divided by 1024, which gives negative and
            // fractional floats.
            float v = static_cast<float>(static_cast<int32_t>(seed)) / 1024.0f;
            // Cells where (e + p) % 11 is 3 get NaN, and those where it is 7 get an infinity whose
            // sign follows the event's parity; both are expected back as 0.
            if ((e + p) % 11 == 3) v = nan;
            if ((e + p) % 11 == 7) v = (e % 2 ? -inf : inf);
            d.F32(v, big);
            want[static_cast<size_t>(p)].push_back(std::isfinite(v) ? v : 0.0);
          } else {
            // The top 16 bits fill the 16-bit word, and the expected value keeps only the bits
            // below this parameter's range.
            const uint32_t v = seed >> 16;
            d.UInt(v, 2, big);
            // For p = 1 the range is 512, so a written 0xFFFF is expected back as 511.
            want[static_cast<size_t>(p)].push_back(static_cast<double>(v & ((256u << (p % 9)) - 1)));
          }
        }
      s.data = d.str();
      MemFcs m(test::BuildFcs(s));
      ASSERT_FALSE(m.fcs().badfile) << layout << " " << pars << ": " << m.fcs().ErrorText;
      for (int p = 0; p < pars; ++p)
        EXPECT_EQ(m.Col(static_cast<size_t>(p)), want[static_cast<size_t>(p)])
            << layout << ", " << pars << " parameters, column " << p;
    }
  }
}

TEST(FcsReader, LargeFilesReadFromDiskMatchAValueByValueDecoding) {
  // Files large enough to span several reads of the DATA, many decoded blocks and columns of more
  // than a huge page, in the layouts with their own fast paths and one without; event counts that
  // are no multiple of a block. Each value is checked against the value written.
  struct Case {
    const char* layout;
    int width;  // bytes per value
    int pars;
    int events;
  };
  const std::vector<Case> cases = {
      {"F 1,2,3,4", 4, 8, 70001},
      {"F 4,3,2,1", 4, 6, 50003},
      {"I 1,2", 2, 8, 300001},
      {"I 2,1", 2, 8, 300001},
      {"I 2,1", 2, 6, 70001},
      {"I 4,3,2,1", 4, 3, 70001},
      {"D 1,2,3,4,5,6,7,8", 8, 5, 40001},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const char type = c.layout[0];
    const std::string byteord = c.layout + 2;
    // A byte order is taken as big-endian when it has more than one entry and ends in 1, so "2,1"
    // and "4,3,2,1" are big-endian and "1,2,3,4" is not.
    const bool big = byteord.size() > 1 && byteord.back() == '1';
    const int width = c.width;
    std::vector<FcsPar> list;
    for (int p = 0; p < c.pars; ++p)
      list.push_back({"P" + std::to_string(p), std::to_string(8 * width), std::to_string(1024 << (p % 7))});
    FcsFixture s;
    s.keywords = test::ListModeKeywords(std::string(1, type), byteord, list, c.events);
    Bytes d;
    std::vector<std::vector<float>> want(static_cast<size_t>(c.pars));
    // A linear congruential sequence gives reproducible values without storing them; the expected
    // columns are kept as float so they compare directly with the loaded Values.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int e = 0; e < c.events; ++e)
      for (int p = 0; p < c.pars; ++p) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t r = static_cast<uint32_t>(seed >> 32);
        float v;
        if (type == 'F') {
          v = static_cast<float>(static_cast<int32_t>(r)) / 4096.0f;
          d.F32(v, big);
        } else if (type == 'D') {
          // Dividing by 3 gives doubles with more precision than a float; the expected value is
          // the float rounding of the double written.
          const double x = static_cast<double>(static_cast<int32_t>(r)) / 3.0;
          d.F64(x, big);
          v = static_cast<float>(x);
        } else {
          // 16-bit widths take the top half of r, and 32-bit widths take all of it before masking.
          const uint32_t raw = width == 2 ? r >> 16 : r;
          d.UInt(raw, width, big);
          v = static_cast<float>(raw & ((1024u << (p % 7)) - 1));  // masked with $PnR
        }
        want[static_cast<size_t>(p)].push_back(v);
      }
    s.data = d.str();
    const auto file = dir.path() / "large.fcs";
    test::WriteFile(file, test::BuildFcs(s));
    // The final argument numbers the first event, so event e is expected to be 1000 + e.
    TFCStream fcs(file, {}, 0, true, {}, 1000);
    ASSERT_FALSE(fcs.badfile) << c.layout << ": " << fcs.ErrorText;
    const TDataSet& ds = *fcs.dataset[0];
    ASSERT_EQ(ds.data.EventCount(), c.events) << c.layout;
    for (int p = 0; p < c.pars; ++p)
      EXPECT_TRUE(ds.data.Values[static_cast<size_t>(p)] == want[static_cast<size_t>(p)])
          << c.layout << ", " << c.pars << " parameters, column " << p;
    bool numbered = true;
    // The flag is folded over all events so that a mismatch gives one failure and not hundreds of
    // thousands.
    for (int e = 0; e < c.events; ++e) numbered &= ds.data.EventNumbers[static_cast<size_t>(e)] == 1000 + e;
    EXPECT_TRUE(numbered) << c.layout << ": events are numbered from FirstCell";
  }
}

TEST(FcsReader, BigEndianInt16MatchesLittleEndian) {
  const std::vector<double> raw = {0, 1, 512, 1023, 7};
  MemFcs le(TwoParFile("I", "1,2", "16", "1024", LE(2), raw));
  MemFcs be(TwoParFile("I", "2,1", "16", "1024", BE(2), raw));
  // In the range-mask test DataIsOk matches the cases marked fast, so here it is expected only for
  // the little-endian file, even though both files decode to the same columns.
  EXPECT_TRUE(le.ds().DataIsOk);
  EXPECT_FALSE(be.ds().DataIsOk);
  EXPECT_EQ(le.Col(0), raw);
  EXPECT_EQ(be.Col(0), le.Col(0));
  EXPECT_EQ(be.Col(1), le.Col(1));
}

TEST(FcsReader, RangeMasksApplyOnEveryIntegerPath) {
  // Instruments keep flag bits above the range (bits 10 to 15 here): $PnR 1024 keeps the low 10 bits,
  // whether the event is read on the fast path or value by value.
  const std::vector<double> raw = {0xFC00 + 5, 0x0400 + 1023, 0x8000 + 512};
  const std::vector<double> masked = {5, 1023, 512};
  struct Case {
    const char* what;
    const char* byteord;
    Put put;
    std::vector<std::pair<std::string, std::string>> extra;
    bool fast;
  };
  const std::vector<Case> cases = {
      {"fast path", "1,2", LE(2), {}, true},
      {"big-endian", "2,1", BE(2), {}, false},
      {"per-parameter data type",
       "1,2",
       LE(2),
       {{"$P1DATATYPE", "I"}, {"$P2DATATYPE", "I"}, {"$DATATYPE", "I"}},
       true},
  };
  for (const auto& c : cases) {
    MemFcs m(TwoParFile("I", c.byteord, "16", "1024", c.put, raw, c.extra));
    EXPECT_EQ(m.ds().DataIsOk, c.fast) << c.what;
    EXPECT_EQ(m.Col(0), masked) << c.what;
    EXPECT_EQ(m.Col(1), Reversed(masked)) << c.what;
  }
  // Mixed widths go value by value; each parameter keeps its own mask.
  FcsFixture s;
  s.keywords =
      test::ListModeKeywords("I", "1,2,3,4", {{"A", "16", "1024"}, {"B", "32", "256"}, {"C", "8", "16"}}, 1);
  // Every value is written with all its bits set, so each column shows its own mask: 0xFFFF & 1023
  // = 1023, 0xFFFFFFFF & 255 = 255, and 0xFF & 15 = 15.
  s.data = Bytes().UInt(0xFFFF, 2).UInt(0xFFFFFFFF, 4).UInt(0xFF, 1).str();
  MemFcs mixed(test::BuildFcs(s));
  EXPECT_FALSE(mixed.ds().DataIsOk);
  EXPECT_EQ(mixed.Col(0), std::vector<double>{1023});
  EXPECT_EQ(mixed.Col(1), std::vector<double>{255});
  EXPECT_EQ(mixed.Col(2), std::vector<double>{15});
  // Outside list mode values are not masked.
  MemFcs other(TwoParFile("I", "1,2", "16", "1024", LE(2), raw, {{"$MODE", "C"}}));
  EXPECT_EQ(other.Col(0), raw);
}

TEST(FcsReader, FastPathMasksEachParameterWithItsOwnRange) {
  // A single event 0xFFFF in both columns: A keeps its range of 1024 and B's range is replaced by
  // 256, so the results are 1023 and 255.
  MemFcs m(TwoParFile("I", "1,2", "16", "1024", LE(2), {0xFFFF}, {{"$P2R", "256"}}));
  EXPECT_TRUE(m.ds().DataIsOk);
  EXPECT_EQ(m.Col(0), std::vector<double>{1023});
  EXPECT_EQ(m.Col(1), std::vector<double>{255});
}

// 10-bit values of two parameters packed most significant bit first.
std::string Packed10(const std::vector<std::pair<uint32_t, uint32_t>>& events, const std::string& tot) {
  // Each value adds ten bits, most significant first, A before B within an event.
  std::vector<bool> bits;
  for (const auto& [a, b] : events)
    for (uint32_t v : {a, b})
      for (int i = 9; i >= 0; --i) bits.push_back(((v >> i) & 1u) != 0);
  Bytes d;
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k)
      byte = static_cast<uint8_t>(byte << 1 | (i + k < bits.size() && bits[i + k]));
    d.U8(byte);
  }
  FcsFixture s;
  s.keywords =
      test::ListModeKeywords("I", "1,2", {{"A", "10", "1024"}, {"B", "10", "1024"}}, std::stoll(tot));
  s.data = d.str();
  return test::BuildFcs(s);
}

TEST(FcsReader, BitPackedTenBitValuesReadMostSignificantBitFirst) {
  const std::vector<std::pair<uint32_t, uint32_t>> events = {{1, 1023}, {512, 3}, {0x2AA, 0x155}};
  MemFcs m(Packed10(events, "3"));  // 60 bits in 8 bytes, where 16-bit words would need 12
  ASSERT_TRUE(m.ds().compressed);
  EXPECT_EQ(m.Col(0), (std::vector<double>{1, 512, 0x2AA}));
  EXPECT_EQ(m.Col(1), (std::vector<double>{1023, 3, 0x155}));
  EXPECT_FALSE(m.ds().Truncated);

  // Parameter B of event 0 starts at bit 10 of the DATA segment, in the middle of the second byte.
  MemFcs msb(Packed10({{0, 0x200}, {0x3FF, 0}}, "2"));
  ASSERT_TRUE(msb.ds().compressed);
  EXPECT_EQ(msb.Col(1), (std::vector<double>{0x200, 0}));
  EXPECT_EQ(msb.Col(0), (std::vector<double>{0, 0x3FF}));
}

TEST(FcsReader, TenBitWidthsInSixteenBitWordsAreNotPacked) {
  // The DATA is written as whole 16-bit words, so the reader is expected not to treat it as
  // packed; 0xFC01 masked to 10 bits gives 1, and 0x0400 gives 0.
  const std::vector<double> raw = {0xFC00 + 1, 1023, 0x0400};
  MemFcs m(TwoParFile("I", "1,2", "10", "1024", LE(2), raw));
  EXPECT_FALSE(m.ds().compressed);
  EXPECT_EQ(m.Col(0), (std::vector<double>{1, 1023, 0}));
}

TEST(FcsReader, LogAmplifiedChannelsBecomeLinear) {
  struct Case {
    const char* exponent;
    const char* range;
    double channel, linear;
  };
  const std::vector<Case> cases = {
      {"4,1", "1024", 512, 100},  // 1 x 10^(4 x 512 / 1024)
      {"4,1", "1024", 0, 1},
      {"4,0", "1024", 512, 100},            // an intersect of 0 counts as 1
      {" 4.0,0.1024", "1024", 256, 1.024},  // 0.1024 x 10^1
      {"3,1", "", 512, 1000},  // no range: the smallest power of two above the largest channel (512 -> 512)
  };
  for (const auto& c : cases) {
    FcsFixture s;
    // Parameter B's "0,0" marks it linear; it is the control column checked below.
    s.keywords =
        test::ListModeKeywords("I", "1,2", {{"A", "16", c.range, c.exponent}, {"B", "16", "1024", "0,0"}}, 1);
    // Channel values are whole numbers below 65536, so casting them for UInt loses nothing.
    s.data = Bytes().UInt(static_cast<uint64_t>(c.channel), 2).UInt(512, 2).str();
    MemFcs m(test::BuildFcs(s));
    ASSERT_FALSE(m.fcs().badfile) << m.fcs().ErrorText;
    EXPECT_TRUE(test::Near(m.Col(0)[0], c.linear, 1e-6)) << c.exponent << " channel " << c.channel;
    EXPECT_EQ(m.Col(1)[0], 512) << "a linear parameter is untouched";
    const TDataSet& ds = m.ds();
    EXPECT_EQ(ds.Text.Value("$P1E"), "0.0,0.0");
    // std::stod reads up to the first comma, so "4,1" gives 4 and " 4.0,0.1024" gives 4.0 after
    // skipping the space; the expected text is "Logarithmic,4,0.1".
    EXPECT_EQ(ds.Text.Value("$P1D"), "Logarithmic," + FormatGeneral(std::stod(c.exponent)) + ",0.1");
    EXPECT_FALSE(ds.LogScale(0)) << "the decade count is gone after the conversion";
    EXPECT_TRUE(ds.logpar[0]) << "but the parameter still counts as logarithmic";
    EXPECT_FALSE(ds.logpar[1]);
    EXPECT_EQ(ds.Text.Value("$P2E"), "0,0");
  }
}

TEST(FcsReader, FloatDataWithALogExponentStaysLinear) {
  // Instruments write $PnE 4,0 on linear float channels; 10^v of such values would overflow.
  for (const char* dt : {"F", "D"}) {
    const Put put = dt[0] == 'F' ? Put([](Bytes& b, double v) { b.F32(static_cast<float>(v)); })
                                 : Put([](Bytes& b, double v) { b.F64(v); });
    // 120000.5 fits exactly in a float's mantissa, so both F and D files can be compared with
    // exact equality.
    MemFcs m(TwoParFile(dt, dt[0] == 'F' ? "1,2,3,4" : "1,2,3,4,5,6,7,8", dt[0] == 'F' ? "32" : "64",
                        "262144", put, {120000.5, 3}, {{"$P1E", "4,0"}}));
    EXPECT_EQ(m.Col(0), (std::vector<double>{120000.5, 3})) << dt;
    // Unlike integer channels, $P1E is left as written and LogScale still reports the decades.
    EXPECT_EQ(m.ds().Text.Value("$P1E"), "4,0") << dt;
    EXPECT_TRUE(m.ds().LogScale(0)) << dt;
    EXPECT_TRUE(m.ds().logpar[0]) << dt;
  }
}

// Ten events where A holds 100 to 109 and B holds 109 down to 100, so the value at file position i
// is 100 + i in A and 109 - i in B.
std::string TenEvents(std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<double> raw;
  for (int i = 0; i < 10; ++i) raw.push_back(100 + i);
  return TwoParFile("I", "1,2", "16", "1024", LE(2), raw, std::move(extra));
}

TEST(FcsReader, DecimationPicksEventsAndNumbersThemByFilePosition) {
  struct Case {
    int32_t decimate;
    std::vector<int32_t> positions;
  };
  // A positive value k keeps one event and skips k, so 1 keeps every second event and 4 keeps
  // positions 0 and 5; a negative -n keeps at most n events spread over the file.
  const std::vector<Case> cases = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {1, {0, 2, 4, 6, 8}},
      {4, {0, 5}},
      {-3, {0, 4, 7}},  // at most 3 events spread over the 10
      {-5, {0, 2, 4, 6, 8}},
      {-10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    // The last argument numbers the events, so every kept event's number is 1000 plus its position
    // in the file, not its position among the kept events.
    MemFcs m(TenEvents(), {}, c.decimate, true, 1000);
    const TDataSet& ds = m.ds();
    ASSERT_EQ(ds.GetEventCount(), static_cast<int32_t>(c.positions.size())) << c.decimate;
    ASSERT_EQ(ds.data.EventCount(), ds.GetEventCount());
    for (size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(ds.data.EventNumbers[i], 1000 + c.positions[i]) << c.decimate;
      EXPECT_EQ(ds.data.Values[0][i], 100 + c.positions[i]) << c.decimate;
      EXPECT_EQ(ds.data.Values[1][i], 109 - c.positions[i]) << c.decimate;
    }
    // OriginalTotal keeps the file's event count of 10 after decimation.
    EXPECT_EQ(ds.Text.OriginalTotal, 10);
    EXPECT_FALSE(ds.Truncated);
  }
}

TEST(FcsReader, ParameterSelectionKeepsTheChosenColumns) {
  FcsFixture s;
  s.keywords = test::ListModeKeywords(
      "I", "1,2,3,4",
      {{"FSC", "16", "1024"}, {"SSC", "32", "1048576"}, {"FL1", "8", "256"}, {"FL2", "16", "65536"}}, 2);
  // A 2x2 spillover matrix over FL1 and FL2, in row-major order after the names, so row 0 is 1,
  // 0.25.
  s.keywords.emplace_back("$SPILLOVER", "2,FL1,FL2,1,0.25,0.5,1");
  s.data = Bytes()
               .UInt(1, 2)
               .UInt(2, 4)
               .UInt(3, 1)
               .UInt(4, 2)
               .UInt(11, 2)
               .UInt(12, 4)
               .UInt(13, 1)
               .UInt(14, 2)
               .str();
  // FL2 and SSC are requested in that order but kept in file order, so SSC is column 0.
  MemFcs m(test::BuildFcs(s), {"FL2", "SSC"});
  ASSERT_EQ(m.ds().ParCountAfter(), 2);
  EXPECT_EQ(m.ds().ParCountBefore(), 4);
  EXPECT_EQ(m.ds().GetParShortName(0), "SSC");
  EXPECT_EQ(m.Col(0), (std::vector<double>{2, 12}));
  EXPECT_EQ(m.Col(1), (std::vector<double>{4, 14}));
  // Spillover indices count kept columns: FL2 is column 1 after selection and FL1 and FL2 are 2
  // and 3 in the full file.
  EXPECT_EQ(m.ds().SpillInds, (std::vector<int32_t>{1}));
  EXPECT_FALSE(m.ds().HasSpillover()) << "one kept spillover parameter is no spillover";
  MemFcs all(test::BuildFcs(s));
  EXPECT_EQ(all.ds().SpillInds, (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(all.ds().HasSpillover());
  ASSERT_EQ(all.ds().spillover.size(), 2u);
  EXPECT_EQ(all.ds().spillover[0][1], 0.25);
}

TEST(FcsReader, ChainedDataSetsFollowNextData) {
  FcsFixture first, second;
  first.keywords = test::ListModeKeywords("I", "1,2", {{"A", "16", "1024"}}, 2);
  first.data = Bytes().UInt(5, 2).UInt(6, 2).str();
  second.version = "FCS3.0";
  second.keywords = test::ListModeKeywords("F", "4,3,2,1", {{"A", "32", "1024"}, {"B", "32", "1024"}}, 1);
  second.data = Bytes().F32(1.5f, true).F32(-2.0f, true).str();
  const std::string chained = test::ChainFcs({first, second});
  MemFcs m(chained);
  ASSERT_EQ(m.fcs().Count(), 2);
  // The first fixture keeps the default version, expected as "3.1"; an index past the last data
  // set returns an empty string.
  EXPECT_EQ(m.fcs().Version(0), "3.1");
  EXPECT_EQ(m.fcs().Version(1), "3.0");
  EXPECT_EQ(m.fcs().Version(2), "");
  // The second data set starts exactly where the first one's $NEXTDATA points.
  EXPECT_EQ(m.ds(1).Offset, m.ds(0).OffsetToNextDataSet());
  EXPECT_EQ(m.Col(0, 0), (std::vector<double>{5, 6}));
  EXPECT_EQ(m.Col(1, 1), (std::vector<double>{-2.0}));

  struct Case {
    const char* what;
    std::string next;
  };
  // Each bad $NEXTDATA value (beyond the file, inside the DATA, non-numeric, negative) must be
  // ignored so the first data set still loads alone.
  for (const Case& c : {Case{"past the end", "999999"}, Case{"into the DATA", "70"},
                        Case{"not a number", "x1"}, Case{"backwards", "-10"}}) {
    FcsFixture one = first;
    one.keywordDataOffsets = false;
    one.keywords.emplace_back("$NEXTDATA", c.next);
    // The 200 zero bytes after the file make "into the DATA" and similar offsets land on real
    // bytes and not on the end of the file.
    MemFcs single(test::BuildFcs(one) + std::string(200, '\0'));
    EXPECT_FALSE(single.fcs().badfile) << c.what;
    EXPECT_EQ(single.fcs().Count(), 1) << c.what;
    EXPECT_EQ(single.Col(0), (std::vector<double>{5, 6})) << c.what;
  }
}

TEST(FcsReader, TruncatedDataKeepsTheCompleteEventsAndSaysSo) {
  // Clears earlier messages so the final check sees only this load's message.
  TakeShownMessages();
  const std::string full = TenEvents();
  // Each event is two 16-bit values, 4 bytes, so the 40-byte DATA minus 18 bytes leaves 22 bytes,
  // five whole events plus half of the sixth.
  MemFcs m(full.substr(0, full.size() - 4 * 4 - 2));  // 5.5 of 10 events of 4 bytes left
  const TDataSet& ds = m.ds();
  EXPECT_FALSE(m.fcs().badfile) << "the TEXT is fine; the data set is returned";
  EXPECT_TRUE(ds.Truncated);
  EXPECT_EQ(ds.LoadError, kFcsBadFileMessage);
  EXPECT_EQ(ds.GetEventCount(), 5) << "complete events only";
  EXPECT_EQ(ds.data.EventCount(), 5);
  EXPECT_EQ(m.Col(0), (std::vector<double>{100, 101, 102, 103, 104}));
  EXPECT_EQ(ds.Text.OriginalTotal, 10);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{kBadFcsFile});
}

TEST(FcsReader, DataSegmentFoundThroughKeywordsWhenTheHeaderCannotHoldIt) {
  const std::vector<double> raw = {7, 8};
  FcsFixture s;
  s.keywords = test::ListModeKeywords("I", "1,2", {{"A", "16", "1024"}}, 2);
  s.data = Bytes().UInt(7, 2).UInt(8, 2).str();
  // With no offsets in the HEADER, the DATA is found through the $BEGINDATA and $ENDDATA keywords.
  s.headerDataOffsets = false;
  MemFcs blank(test::BuildFcs(s));
  EXPECT_EQ(blank.Col(0), raw);

  // HEADER DATA offsets pointing into the TEXT (a wrong HEADER): the keywords are used.
  s.headerDataOffsets = true;
  std::string bytes = test::BuildFcs(s);
  // The FCS HEADER holds the DATA start and end as two 8-character fields from byte 26; they are
  // overwritten with 60 and 63, which lie inside the TEXT.
  bytes.replace(26, 16, "      60      63");
  MemFcs wrongHeader(bytes);
  EXPECT_EQ(wrongHeader.ds().DataStart(), wrongHeader.ds().Text.Get_BEGINDATA());
  EXPECT_EQ(wrongHeader.Col(0), raw);

  // Keywords pointing elsewhere while the HEADER is consistent: the HEADER wins.
  FcsFixture moved = s;
  moved.keywordDataOffsets = false;
  // These keywords point at bytes 1 to 4, while the HEADER stays right and is expected to be the
  // one used.
  moved.keywords.emplace_back("$BEGINDATA", "1");
  moved.keywords.emplace_back("$ENDDATA", "4");
  MemFcs headerWins(test::BuildFcs(moved));
  EXPECT_EQ(headerWins.Col(0), raw);
}

TEST(FcsReader, MissingTotCountsTheEventsInTheDataSegment) {
  FcsFixture s;
  s.keywords = test::ListModeKeywords("I", "1,2", {{"A", "16", "1024"}, {"B", "16", "1024"}}, 0);
  // One keyword is removed by its position in the generated list; the reader must then derive the
  // count, 12 bytes over two 16-bit parameters giving 3 events.
  s.keywords.erase(s.keywords.begin() + 4);
  s.data = Bytes().UInt(1, 2).UInt(2, 2).UInt(3, 2).UInt(4, 2).UInt(5, 2).UInt(6, 2).str();
  MemFcs m(test::BuildFcs(s));
  EXPECT_EQ(m.ds().GetEventCount(), 3);
  EXPECT_EQ(m.Col(1), (std::vector<double>{2, 4, 6}));
}

TEST(FcsReader, PerParameterDataTypesMixInOneEvent) {
  FcsFixture s;
  s.version = "FCS3.2";
  s.keywords = test::ListModeKeywords(
      "I", "1,2,3,4", {{"Time", "16", "65536"}, {"FSC", "32", "262144"}, {"DNA", "64", "262144"}}, 2);
  s.keywords.emplace_back("$P2DATATYPE", "F");
  s.keywords.emplace_back("$P3DATATYPE", "D");
  // Each event is 2 + 4 + 8 = 14 bytes: a 16-bit integer, a float and a double; Time keeps 0xFFFF
  // because its range 65536 masks nothing.
  s.data = Bytes().UInt(1, 2).F32(2.5f).F64(-1.25).UInt(0xFFFF, 2).F32(1e20f).F64(7).str();
  MemFcs m(test::BuildFcs(s));
  ASSERT_TRUE(m.ds().Text.MixedDataType);
  EXPECT_EQ(m.Col(0), (std::vector<double>{1, 65535}));
  EXPECT_EQ(m.Col(1), (std::vector<double>{2.5, F(1e20)}));
  EXPECT_EQ(m.Col(2), (std::vector<double>{-1.25, 7}));
  // The parameter named Time is found as column 0.
  EXPECT_EQ(m.ds().TimePar(), 0);
}

TEST(FcsReader, PrismParameterKeepsItsLowSixBitsRounded) {
  // Column B holds 3.4 then 70.6, the raw values in reverse order.
  MemFcs m(TwoParFile("F", "1,2,3,4", "32", "1024", [](Bytes& b, double v) { b.F32(static_cast<float>(v)); },
                      {70.6, 3.4}, {{"$P2N", "PRISM"}}));
  // prizmpar is the zero-based index of the parameter named PRISM.
  EXPECT_EQ(m.ds().Text.prizmpar, 1);
  EXPECT_EQ(m.Col(0), (std::vector<double>{F(70.6), F(3.4)}));
  EXPECT_EQ(m.Col(1), (std::vector<double>{3, 7})) << "round(3.4) = 3, round(70.6) = 71 = 64 + 7";
}

TEST(FcsReader, FileAndMemoryReadTheSameAndReportProgress) {
  test::TempDir dir;
  const std::string bytes = TenEvents({{"$FIL", "well.fcs"}, {"$P2N", "Time"}});
  test::WriteFile(dir.path() / "a.fcs", bytes);
  std::vector<float> fractions;
  // The progress callback collects every fraction the read reports.
  TFCStream file(dir.path() / "a.fcs", {}, 0, true, [&](float f) { fractions.push_back(f); });
  MemFcs mem(bytes);
  ASSERT_FALSE(file.badfile) << file.ErrorText;
  EXPECT_EQ(file.fname, (dir.path() / "a.fcs").string());
  EXPECT_EQ(file.dataset[0]->data.Values, mem.ds().data.Values);
  // Ten reports are expected, strictly rising and all below 1.
  ASSERT_EQ(fractions.size(), 10u);
  for (size_t i = 1; i < fractions.size(); ++i) EXPECT_LT(fractions[i - 1], fractions[i]);
  EXPECT_LT(fractions.back(), 1.0f);
  EXPECT_EQ(file.ParCount(), 2);
  EXPECT_EQ(file.ParName(1), "Time");
  // FCSHeaderfilename returns the $FIL value, not the path on disk.
  EXPECT_EQ(file.dataset[0]->FCSHeaderfilename(), "well.fcs");
  EXPECT_EQ(file.dataset[0]->TimePar(), 1);

  // Opening a missing path flags badfile and yields no data sets, not an exception.
  TFCStream missing(dir.path() / "none.fcs");
  EXPECT_TRUE(missing.badfile);
  EXPECT_EQ(missing.Count(), 0);
}

TEST(FcsReader, StreamedEventsAreTheLoadedOnes) {
  // Every reading path (blocks, one event at a time when decimating, bit-packed values, a cut DATA
  // segment, undecodable data) hands the sink exactly the events and numbers a load keeps.
  std::string large;
  {
    FcsFixture s;
    s.keywords = test::ListModeKeywords("F", "1,2,3,4", {{"A", "32"}, {"B", "32"}, {"C", "32"}}, 100003);
    Bytes d;
    // 100003 events of three floats span several reads and leave a partial last block; e % 9973
    // keeps the values exact in a float.
    for (int e = 0; e < 3 * 100003; ++e) d.F32(static_cast<float>(e % 9973) * 0.5f);
    s.data = d.str();
    large = test::BuildFcs(s);
  }
  const std::string ten = TenEvents();
  struct Case {
    const char* what;
    std::string bytes;
    int32_t decimate;
  };
  const std::vector<Case> cases = {
      {"blocks over several reads", large, 0},
      {"every other event", ten, 1},
      {"at most 3 spread events", ten, -3},
      {"bit-packed", Packed10({{1, 1023}, {512, 3}, {0x2AA, 0x155}}, "3"), 0},
      {"cut DATA", ten.substr(0, ten.size() - 4 * 4 - 2), 0},
      {"variable-length text", TwoParFile("A", "", "*", "1024", LE(1), {1, 2}), 0},
  };
  for (const Case& c : cases) {
    // The loaded and streamed runs share first event number 77, so the event numbers can be
    // compared directly.
    MemFcs loaded(c.bytes, {}, c.decimate, true, 77);
    // The fourth argument false reads the TEXT only, leaving the matrix empty before streaming.
    MemFcs head(c.bytes, {}, c.decimate, false);
    TDataSet& ds = head.ds();
    std::vector<std::vector<float>> values(static_cast<size_t>(ds.ParCountAfter()));
    std::vector<int32_t> numbers;
    ds.StreamEvents(
        [&](const float* const* columns, int64_t count, int64_t first) {
          for (size_t j = 0; j < values.size(); ++j)
            values[j].insert(values[j].end(), columns[j], columns[j] + count);
          for (int64_t e = 0; e < count; ++e) numbers.push_back(static_cast<int32_t>(first + e));
        },
        77);
    EXPECT_TRUE(values == loaded.ds().data.Values) << c.what;
    EXPECT_EQ(numbers, loaded.ds().data.EventNumbers) << c.what;
    EXPECT_EQ(ds.Truncated, loaded.ds().Truncated) << c.what;
    EXPECT_EQ(ds.GetEventCount(), loaded.ds().GetEventCount()) << c.what;
    // Streaming hands events to the sink without filling the data set's own matrix.
    EXPECT_EQ(ds.data.EventCount(), 0) << c.what << ": nothing is kept";
  }
  // Clears the messages shown by the cut and undecodable cases so later tests start empty.
  TakeShownMessages();
}

TEST(FcsReader, TextOnlyReadsLeaveTheMatrixEmpty) {
  MemFcs m(TenEvents(), {}, 0, false);
  // The event count comes from the TEXT, while no values are read.
  EXPECT_EQ(m.ds().GetEventCount(), 10);
  EXPECT_EQ(m.ds().data.EventCount(), 0);
  EXPECT_EQ(m.fcs().ParCount(), 2);
}

TEST(FcsReader, DataSetsCanBeTakenAndAppended) {
  MemFcs a(TenEvents(), {}, 0, true, 0);
  // Decimating by 4 keeps positions 0 and 5, numbered 10 and 15, with A values 100 and 105.
  MemFcs b(TenEvents(), {}, 4, true, 10);
  // Taking the data set detaches it from its file object, which is left with no data sets.
  auto first = a.fcs().TakeDataSet(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Parent, nullptr);
  EXPECT_EQ(a.fcs().Count(), 0);
  ASSERT_TRUE(first->Add(b.ds()));
  // 10 events plus the 2 appended give 12, and $TOT is updated to match.
  EXPECT_EQ(first->GetEventCount(), 12);
  EXPECT_EQ(first->Text.Value("$TOT"), "12");
  EXPECT_EQ(first->data.EventNumbers.back(), 15);
  EXPECT_EQ(first->data.Values[0].back(), 105);
  // A file that declares $PAR 1 has a different parameter list, so ParMap fails and Add refuses
  // it.
  MemFcs three(TwoParFile("I", "1,2", "16", "1024", LE(2), {1}, {{"$PAR", "1"}}));
  std::vector<int32_t> map;
  EXPECT_FALSE(first->ParMap(three.ds(), map));
  EXPECT_FALSE(first->Add(three.ds()));
}

TEST(FcsReader, OffsetsBeyondFourGibibytesRead) {
  // A sparse file: TEXT at the start, DATA 5 GiB in. The HEADER cannot hold such offsets.
  test::TempDir dir;
  // 5 << 30 is 5 GiB, beyond what a 32-bit offset or the 8-digit HEADER fields can hold.
  const int64_t dataStart = int64_t{5} << 30;
  FcsFixture s;
  s.keywordDataOffsets = false;
  s.headerDataOffsets = false;
  s.keywords = test::ListModeKeywords("I", "1,2", {{"A", "16", "1024"}}, 2);
  s.keywords.emplace_back("$BEGINDATA", std::to_string(dataStart));
  // $ENDDATA names the last byte, so start + 3 covers two 16-bit values.
  s.keywords.emplace_back("$ENDDATA", std::to_string(dataStart + 3));
  const auto path = dir.path() / "large.fcs";
  test::WriteFile(path, test::BuildFcs(s));
  std::error_code ec;
  // Extending the file to dataStart makes the appended bytes begin exactly there; file systems
  // without sparse files skip the test instead of writing gigabytes.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(dataStart), ec);
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << Bytes().UInt(321, 2).UInt(1000, 2).str();
  }
  TFCStream fcs(path);
  ASSERT_FALSE(fcs.badfile) << fcs.ErrorText;
  EXPECT_EQ(fcs.dataset[0]->DataStart(), dataStart);
  // Values 321 and 1000 both lie below the range 1024, so masking leaves them unchanged.
  EXPECT_EQ(fcs.dataset[0]->data.Values[0], (std::vector<float>{321, 1000}));
}

}  // namespace
}  // namespace quorix
