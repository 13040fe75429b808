/*
 * Checks the binary gate records byte by byte. Gates are saved through TByteWriter and read back
 * through TByteReader, and each save must reproduce the same bytes. Records of older base and
 * contour versions are built by hand with Bytes helpers that lay fields out the way each version
 * does, then loaded into the gate kinds. Truncated records and absurd counts must fail with
 * EStreamReadError, apart from the documented case where an optional double array runs out. The
 * file form must match the stream form.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gates/contour_gate.h"
#include "gates/custom_gate.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Bytes;

std::vector<uint8_t> Save(const TCustomGate& g) {
  TByteWriter w;
  g.SaveToStream(w);
  return w.Take();
}

std::vector<uint8_t> AsVector(const Bytes& b) { return {b.str().begin(), b.str().end()}; }

// Counted UTF-16LE text (ASCII only here).
Bytes& Str(Bytes& b, const std::string& s) {
  // Text is written as a 4-byte unit count followed by one 2-byte unit per char, which matches
  // UTF-16LE only when every char is ASCII.
  b.UInt(s.size(), 4);
  for (char c : s) b.UInt(static_cast<uint8_t>(c), 2);
  return b;
}

Bytes& Doubles(Bytes& b, const std::vector<double>& v) {
  // An array is a 4-byte count followed by 8 bytes per double: three doubles take 4 + 24 = 28
  // bytes.
  b.UInt(v.size(), 4);
  for (double d : v) b.F64(d);
  return b;
}

// The base record as each version lays it out.
Bytes& Base(Bytes& b, int32_t version, const std::string& caption, int32_t x, int32_t y, bool backscaled,
            uint32_t color, uint32_t priority) {
  // Fields in order: version; caption from version 3 on; x and y indexes; the Backscaled byte from
  // version 2 on; colour; priority. The extra byte belongs to version 3 alone.
  b.UInt(static_cast<uint32_t>(version), 4);
  if (version > 2) Str(b, caption);
  b.UInt(static_cast<uint32_t>(x), 4).UInt(static_cast<uint32_t>(y), 4);
  if (version > 1) b.U8(backscaled ? 1 : 0);
  b.UInt(color, 4).UInt(priority, 4);
  if (version == 3) b.U8(0x5A);  // the byte only version 3 carries
  return b;
}

std::unique_ptr<TContourgate> SampleContour() {
  auto g = std::make_unique<TContourgate>(3, 4);
  g->Caption = "Gate \xC3\xA4";  // a non-ASCII letter travels as one UTF-16 unit
  g->xv = {1.5, 2.5, -3};
  g->yv = {0.25, 7, 8};
  g->Linxv = {10, 20, 30};
  g->linyv = {40, 50, 60};
  g->Backscaled = true;
  g->Userdefined = true;
  g->SetColor(0x80FF0011u);
  g->ColorPriority = 250;
  return g;
}

TEST(GateStream, EveryKindRoundTripsByteForByte) {
  auto contour = SampleContour();
  const auto contourBytes = Save(*contour);
  {
    TByteReader r(contourBytes);
    TContourgate back;
    // LoadFromStream returns the contour record's own version (3), not the base version (5).
    EXPECT_EQ(back.LoadFromStream(r), 3);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(Save(back), contourBytes);
    EXPECT_EQ(back.Caption, contour->Caption);
    EXPECT_EQ(back.xind, 3);
    EXPECT_EQ(back.yind, 4);
    EXPECT_EQ(back.yv, contour->yv);
    EXPECT_EQ(back.linyv, contour->linyv);
    EXPECT_TRUE(back.Backscaled);
    EXPECT_TRUE(back.Userdefined);
    EXPECT_EQ(back.GetColor(), 0x80FF0011u);
    EXPECT_EQ(back.ColorPriority, 250u);
  }
  // Base record layout of version 5, checked field by field.
  Bytes expected;
  Base(expected, 5, "Gate ", 3, 4, true, 0x80FF0011u, 250);
  std::vector<uint8_t> head = AsVector(expected);
  // The caption's 4-byte count starts at offset 4, and its low byte is patched from 5 to 6.
  head[4] = 6;  // six UTF-16 units: "Gate " and the letter
  // The letter's single unit comes after the version (4 bytes), the count (4) and the five ASCII
  // units (10), at offset 18.
  head.insert(head.begin() + 4 + 4 + 10, {0xE4, 0x00});
  // Only the base record is compared here; the contour fields follow it.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), contourBytes.begin()));

  TWellGate well;
  well.Caption = "W";
  well.SetSize(3, 2);
  // AddWell takes the column first: (2, 1) marks row 1, column 2 of the 3-by-2 grid.
  well.AddWell(2, 1);
  well.AddWell(0, 0);
  well.AddWell(7, 0);  // outside: ignored
  const auto wellBytes = Save(well);
  {
    TByteReader r(wellBytes);
    TWellGate back;
    EXPECT_EQ(back.LoadFromStream(r), 1);
    EXPECT_EQ(back.Wells, (TBoolMatrix{{true, false, false}, {false, false, true}}));
    EXPECT_EQ(Save(back), wellBytes);
  }

  TMultiContourGate multi(3, 4);
  multi.Caption = "M";
  multi.Add(SampleContour());
  multi.Add(SampleContour());
  const auto multiBytes = Save(multi);
  {
    TByteReader r(multiBytes);
    TMultiContourGate back;
    EXPECT_EQ(back.LoadFromStream(r), 1);
    EXPECT_EQ(back.GetCount(), 2);
    EXPECT_EQ(Save(back), multiBytes);
  }

  TGateChain chain;
  chain.Caption = "Pre";
  chain.Add(std::make_unique<TMultiContourGate>());
  auto second = std::make_unique<TMultiContourGate>();
  second->Add(SampleContour());
  chain.Add(std::move(second));
  const auto chainBytes = Save(chain);
  {
    TByteReader r(chainBytes);
    TGateChain back;
    EXPECT_EQ(back.LoadFromStream(r), 1);
    EXPECT_EQ(back.GetCount(), 2);
    // Chain[1] is the second multi-contour gate, the one that holds the sample contour.
    EXPECT_EQ(back.Chain[1]->Gates[0]->xv, contour->xv);
    EXPECT_EQ(Save(back), chainBytes);
    EXPECT_EQ(r.Remaining(), 0u);
  }
}

TEST(GateStream, OlderContourRecordsLoad) {
  struct Case {
    int32_t baseVersion, contourVersion;
    bool backscaled, userdefined, hasLinear;
    const char* caption;
  };
  const Case cases[] = {
      {1, 1, false, false, false, ""},  // no caption, no Backscaled, no linear arrays
      {2, 2, true, false, true, ""},    // Backscaled and linear arrays, no caption
      {3, 3, true, true, true, "Old"},  // caption and the extra byte
      {4, 3, true, false, true, "Four"},
  };
  for (const auto& c : cases) {
    Bytes b;
    Base(b, c.baseVersion, c.caption, 1, 0, c.backscaled, 0xFF00FF00u, 200);
    b.UInt(static_cast<uint32_t>(c.contourVersion), 4);
    Doubles(b, {1, 2, 3});
    Doubles(b, {4, 5, 6});
    // The linear arrays appear from contour version 2 on, and the Userdefined byte from version 3
    // on.
    if (c.contourVersion > 1) Doubles(b, {7, 8, 9}), Doubles(b, {10, 11, 12});
    if (c.contourVersion > 2) b.U8(c.userdefined ? 1 : 0);
    TByteReader r(b.str());
    TContourgate g;
    // Records with base version 2 or lower carry no caption, so the caption set before loading
    // must survive.
    g.Caption = "before";
    EXPECT_EQ(g.LoadFromStream(r), c.contourVersion) << c.baseVersion;
    EXPECT_EQ(r.Remaining(), 0u) << c.baseVersion;
    EXPECT_EQ(g.Caption, c.baseVersion > 2 ? c.caption : "before") << c.baseVersion;
    EXPECT_EQ(g.Backscaled, c.backscaled) << c.baseVersion;
    EXPECT_EQ(g.Userdefined, c.userdefined) << c.baseVersion;
    EXPECT_EQ(g.xind, 1);
    EXPECT_EQ(g.GetColor(), 0xFF00FF00u);
    EXPECT_EQ(g.ColorPriority, 200u);
    EXPECT_EQ(g.yv, (std::vector<double>{4, 5, 6}));
    const std::vector<double> linear =
        c.hasLinear ? std::vector<double>{7, 8, 9} : std::vector<double>(3, 0.0);
    EXPECT_EQ(g.Linxv, linear) << c.baseVersion;
  }
}

TEST(GateStream, ChainRecordOfBaseVersionFourOrLessLoadsAsOneContourGate) {
  for (int32_t version : {1, 3, 4}) {
    Bytes b;
    Base(b, version, "Pre", 2, 5, true, 0xFFFF0000u, 230);
    b.UInt(3, 4);
    Doubles(b, {0, 10, 10});
    Doubles(b, {0, 0, 10});
    Doubles(b, {0, 100, 100});
    Doubles(b, {0, 0, 100});
    b.U8(1);
    TByteReader r(b.str());
    TGateChain chain;
    chain.Add(std::make_unique<TMultiContourGate>());
    chain.Add(std::make_unique<TMultiContourGate>());
    // The chain's body is read as a version-3 contour record. It replaces both of the preset
    // multi-contour gates with a single one that holds the single contour gate, and the base x and
    // y become the multi-contour gate's indexes.
    EXPECT_EQ(chain.LoadFromStream(r), 3) << version;
    EXPECT_EQ(r.Remaining(), 0u) << version;
    ASSERT_EQ(chain.GetCount(), 1) << version;
    const TMultiContourGate& m = *chain.Chain[0];
    ASSERT_EQ(m.GetCount(), 1);
    EXPECT_EQ(m.xind, 2);
    EXPECT_EQ(m.yind, 5);
    EXPECT_EQ(m.Gates[0]->xv, (std::vector<double>{0, 10, 10}));
    EXPECT_EQ(m.Gates[0]->linyv, (std::vector<double>{0, 0, 100}));
    EXPECT_EQ(chain.GetColor(), 0xFFFF0000u) << "the chain keeps the base fields it read";
    if (version > 2) {
      EXPECT_EQ(m.Gates[0]->Caption, "Pre");
    }
  }
}

TEST(GateStream, ShortStringsAndDoubleArraysFollowTheCutRules) {
  {
    // A caption claiming 100 units where 3 remain, then nothing: the caption takes what is there
    // and the next int32 is missing.
    Bytes b;
    // The half unit 'c' is too short to form a unit, so the caption keeps "ab". Reading the next
    // int32 then fails.
    b.UInt(5, 4).UInt(100, 4).UInt('a', 2).UInt('b', 2).U8('c');
    TByteReader r(b.str());
    TContourgate g;
    try {
      g.LoadFromStream(r);
      ADD_FAILURE() << "no error";
    } catch (const EStreamReadError& e) {
      EXPECT_STREQ(e.what(), "Stream Read Error");
    }
    EXPECT_EQ(g.Caption, "ab");
  }
  {
    // A version 1 contour record that ends after xv: yv reads as empty, Count follows xv.
    Bytes b;
    Base(b, 1, "", 0, 1, false, 0, 0);
    b.UInt(1, 4);
    Doubles(b, {1, 2, 3});
    b.U8(0).U8(0);  // two stray bytes: fewer than an int32
    TByteReader r(b.str());
    TContourgate g;
    EXPECT_EQ(g.LoadFromStream(r), 1);
    EXPECT_EQ(g.GetCount(), 3);
    // The empty yv is padded with zeros to the length of xv.
    EXPECT_EQ(g.yv, std::vector<double>(3, 0.0));
  }
}

TEST(GateStream, ProperPrefixesOfARecordFailWithStreamReadErrorExceptWhereOptionalArraysRunOut) {
  TGateChain chain;
  chain.Caption = "C";
  auto m = std::make_unique<TMultiContourGate>();
  m->Add(SampleContour());
  chain.Add(std::move(m));
  TWellGate well;
  well.SetSize(2, 2);
  const std::vector<std::vector<uint8_t>> records = {Save(chain), Save(well)};
  for (size_t k = 0; k < records.size(); ++k) {
    const auto& full = records[k];
    std::vector<size_t> loaded;
    for (size_t n = 0; n < full.size(); ++n) {
      TByteReader r(full.data(), n);
      try {
        // Index k = 0 tries every proper prefix of the chain record and k = 1 every proper prefix
        // of the well gate record. Every failure must carry the same message.
        if (k == 0) {
          TGateChain back;
          back.LoadFromStream(r);
        } else {
          TWellGate back;
          back.LoadFromStream(r);
        }
        loaded.push_back(full.size() - n);
      } catch (const EStreamReadError& e) {
        EXPECT_STREQ(e.what(), "Stream Read Error") << k << " at " << n;
      }
    }
    if (k == 1) {
      // No truncation of the well gate record loads.
      EXPECT_TRUE(loaded.empty());
      continue;
    }
    // A double array read with fewer than 4 bytes left is empty, and the last field (the
    // Userdefined byte) then takes one of those bytes: only cuts 1 to 3 bytes into the count of
    // one of the last contour gate's four arrays load. Each array holds 3 doubles (28 bytes).
    std::vector<size_t> expected;
    for (size_t arrays = 4; arrays >= 1; --arrays)
      for (size_t into = 1; into <= 3; ++into) expected.push_back(1 + 28 * arrays - into);
    EXPECT_EQ(loaded, expected) << "bytes missing from the end";
  }
}

TEST(GateStream, AbsurdCountsFailBeforeAllocating) {
  const auto base = [] {
    Bytes b;
    Base(b, 5, "", 0, 1, false, 0, 0);
    return b;
  };
  std::vector<Bytes> streams;
  {
    Bytes b = base();  // contour: xv of two billion doubles
    // The count of 0x7FFFFFFF is followed by a single double.
    b.UInt(3, 4).UInt(0x7FFFFFFF, 4).F64(1);
    streams.push_back(b);
  }
  {
    Bytes b = base();  // contour: negative count
    // Read as a signed int32, this count is -1.
    b.UInt(3, 4).UInt(0xFFFFFFFF, 4);
    streams.push_back(b);
  }
  {
    Bytes b = base();  // well gate: two billion rows
    b.UInt(1, 4).UInt(0x7FFFFFFF, 4).UInt(0, 4);
    streams.push_back(b);
  }
  {
    Bytes b = base();  // well gate: one row of two billion wells
    b.UInt(1, 4).UInt(1, 4).UInt(0x7FFFFFFF, 4).U8(1);
    streams.push_back(b);
  }
  {
    Bytes b = base();  // multi-contour gate: two billion contour gates
    b.UInt(1, 4).UInt(0x7FFFFFFF, 4);
    streams.push_back(b);
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    TByteReader r(streams[i].str());
    // Index 0 and 1 load contour gates, 2 and 3 well gates, and 4 a multi-contour gate.
    std::unique_ptr<TCustomGate> g;
    if (i < 2)
      g = std::make_unique<TContourgate>();
    else if (i < 4)
      g = std::make_unique<TWellGate>();
    else
      g = std::make_unique<TMultiContourGate>();
    EXPECT_THROW(g->LoadFromStream(r), EStreamReadError) << i;
  }
}

TEST(GateStream, FileFormIsTheStreamForm) {
  test::TempDir dir;
  auto g = SampleContour();
  const auto file = dir.path() / "gate.bin";
  g->SaveToFile(file);
  const std::vector<uint8_t> bytes = Save(*g);
  // SaveToFile writes exactly the bytes that SaveToStream produces.
  EXPECT_EQ(test::ReadFile(file), std::string(bytes.begin(), bytes.end()));
  TContourgate back;
  EXPECT_EQ(back.LoadFromFile(file), 3);
  EXPECT_EQ(back.xv, g->xv);
}

}  // namespace
}  // namespace quorix
