/*
 * Checks how band gates and multi-band gates are written to and read from byte streams. A gate
 * saved through Saved must load into a fresh gate and save again to the same bytes. Records built
 * by hand with BaseRecord and BandRecord stand for older versions and must load with the fields
 * they lack left at their defaults. Cut or oversized records must throw EStreamReadError and leave
 * the gate's bands as they were. LoadFromStream returns the version it read, which the checks
 * compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gates/band_plate.h"
#include "gates/multi_band_gate.h"
#include "infra/binary_stream.h"

namespace quorix {
namespace {

// The base gate record as the gate family writes it (version 5).
void BaseRecord(TByteWriter& w, const std::string& caption, int32_t xind) {
  // The base record starts with its own version; the band and multi-band parts each carry a
  // version of their own after it.
  w.WriteInt32(5);
  w.WriteString(caption);
  w.WriteInt32(xind);
  w.WriteInt32(0);
  w.WriteBool(false);
  w.WriteUInt32(0xFF00FF00u);
  w.WriteUInt32(0);
}

// A band gate record of `version` (1: no kind byte, 2: no well lists).
void BandRecord(TByteWriter& w, int32_t version, const std::string& caption, double t1, double t2,
                int32_t bans = 1) {
  BaseRecord(w, caption, 0);
  // The band part's version follows the base record, and only from version 2 does a kind byte come
  // next.
  w.WriteInt32(version);
  if (version > 1) w.WriteUInt8(gkFlatTop);
  // Read back, t1 and t2 become the two borders, t1 * 10 and t2 * 10 their linear copies and 12
  // DefaultThresholdPosition2, so every value is distinct and a field read from the wrong place
  // shows.
  w.WriteDouble(t1);
  w.WriteInt32(11);
  w.WriteDouble(t1 * 10);
  w.WriteInt32(12);
  w.WriteDouble(t2);
  w.WriteDouble(t2 * 10);
  // Only one pair is ever written, so a `bans` above 1 claims more pairs than the record holds;
  // the damaged-record check relies on that.
  if (version > 2) {
    w.WriteInt32(bans);  // (2, 3), then no allows
    w.WriteInt32(2);
    w.WriteInt32(3);
    w.WriteInt32(0);
  }
}

// Saves a gate and returns its bytes, which serve both as input for loading and as the reference
// for byte-for-byte comparison.
std::vector<uint8_t> Saved(const TCustomGate& g) {
  TByteWriter w;
  g.SaveToStream(w);
  return w.Take();
}

TEST(BandGateStream, RoundTripsByteForByteWithEveryKindBansAndAllows) {
  test::BandPlate p(1, 2, {50, 50}, {{{50, 2, 1}}, {{100, 3, 1}}}, 2);
  p.gate.ColorPriority = 240;
  p.gate.SetParIndex(0);
  p.gate.ClusterDistance = cdWard;
  p.gate.ClusterMetric = dmEarthMover;
  p.gate.ClusterAmtExpected = 4;
  p.gate.AddWell(1, 0);
  double t = 10;
  // Kind 9 lies beyond the named kinds and must come back unchanged. Each band's colour, position
  // and ban vary with t, so two bands cannot be swapped without the bytes differing.
  for (TBandGateKind kind : {gkGauss, gkFlatTop, gkMultiGauss, gkGaussMixture, gkLorentz, gkLogGauss,
                             static_cast<TBandGateKind>(9)}) {
    TBandGate* g = p.AddBand(t, t + 5, kind);
    g->SetColor(0xFF000000u + static_cast<uint32_t>(t));
    g->DefaultThresholdPosition1 = static_cast<int32_t>(t);
    g->SetBan(0, static_cast<int32_t>(t), true);
    g->SetAllow(1, 2, true);
    t += 10;
  }
  // With the first band's bans emptied, both an empty and a filled ban list go through the stream.
  p.gate.Gates[0]->Bans.clear();
  const std::vector<uint8_t> bytes = Saved(p.gate);

  test::BandPlate q(1, 2, {50, 50}, {{{50, 2, 1}}, {{100, 3, 1}}}, 2);
  // Set as on p before loading, since the bytes q saves are compared with those p saved.
  q.gate.ColorPriority = 240;
  TByteReader r(bytes);
  EXPECT_EQ(q.gate.LoadFromStream(r), 2);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(Saved(q.gate), bytes);
  ASSERT_EQ(q.gate.GetCount(), 7);
  EXPECT_EQ(q.gate.Gates[6]->Kind, 9) << "an unknown kind is kept as read";
  // The bands were added at t = 10, 20, 30, ... with rising centres, so band 3 is the one at t =
  // 40 and carries the ban (0, 40).
  EXPECT_TRUE(q.gate.Gates[3]->GetBan(0, 40));
  // Two wells of 50 events give 100.
  EXPECT_EQ(q.gate.Gates[3]->CAT.size(), 100u) << "sized to the plate's events";
  EXPECT_EQ(q.gate.ClusterDistance, cdWard);
  EXPECT_EQ(q.gate.ClusterAmtExpected, 4);

  // Loaded without a plate, the gate keeps every stored value, too.
  TMultiBandGate lone;
  lone.ColorPriority = 240;
  TByteReader r2(bytes);
  lone.LoadFromStream(r2);
  EXPECT_EQ(Saved(lone), bytes);
}

TEST(BandGateStream, OlderBandRecordsLackTheKindAndTheWellLists) {
  for (int32_t version : {1, 2, 3}) {
    TByteWriter w;
    BandRecord(w, version, "G7", 1.5, 2.5);
    TBandGate g;
    TByteReader r(w.Bytes());
    EXPECT_EQ(g.LoadFromStream(r), version);
    EXPECT_TRUE(r.AtEnd()) << version;
    EXPECT_EQ(g.Caption, "G7");
    // A version-1 record has no kind byte, so the band keeps gkGauss.
    EXPECT_EQ(g.Kind, version > 1 ? gkFlatTop : gkGauss);
    EXPECT_EQ(g.GetThreshold1(), 1.5);
    EXPECT_EQ(g.GetThreshold2(), 2.5);
    EXPECT_EQ(g.LinThreshold1, 15);
    EXPECT_EQ(g.linThreshold2, 25);
    EXPECT_EQ(g.DefaultThresholdPosition2, 12);
    // Only version 3 carries the ban and allow lists.
    EXPECT_EQ(g.Bans.size(), version > 2 ? 1u : 0u);
    EXPECT_EQ(g.GetBan(2, 3), version > 2);
    EXPECT_TRUE(g.Allows.empty());
  }
}

TEST(BandGateStream, AVersionOneMultiBandRecordHasNoClusterFields) {
  TByteWriter w;
  BaseRecord(w, "A", 0);
  w.WriteInt32(1);  // well-gate record
  w.WriteInt32(0);  // no wells
  w.WriteInt32(1);  // version 1
  w.WriteInt32(3);  // ParIndex
  // Number of band records that follow.
  w.WriteInt32(2);
  BandRecord(w, 2, "B", 30, 40);
  // B is centred at 35 and C at 15, so after loading C comes first.
  BandRecord(w, 1, "C", 10, 20);
  TMultiBandGate m;
  m.ColorPriority = 222;
  // Set before the load: a version-1 record holds no cluster fields, so this value must survive
  // it.
  m.ClusterAmtExpected = 6;
  TByteReader r(w.Bytes());
  EXPECT_EQ(m.LoadFromStream(r), 1);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(m.GetParIndex(), 3);
  EXPECT_EQ(m.ClusterAmtExpected, 6) << "kept";
  ASSERT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.Gates[0]->Caption, "C") << "sorted by centre";
  EXPECT_EQ(m.Gates[1]->ColorPriority, m.ColorPriority) << "the multi-band gate's, as stored";
}

TEST(BandGateStream, DamagedRecordsFailWithAReadErrorAndKeepTheBands) {
  test::BandPlate p(1, 1, {50}, {{{50, 2, 1}}});
  p.AddBand(40, 60);
  p.AddBand(70, 80);
  const std::vector<uint8_t> bytes = Saved(p.gate);
  // Every prefix shorter than the full record must throw, and the band added before the load must
  // still be the only one, so the bands stay until a whole record has been read.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    test::BandPlate q(1, 1, {50}, {{{50, 2, 1}}});
    q.AddBand(1, 2, gkGauss, "kept");
    TByteReader r(bytes.data(), cut);
    EXPECT_THROW(q.gate.LoadFromStream(r), EStreamReadError) << cut;
    ASSERT_EQ(q.gate.GetCount(), 1) << cut;
    EXPECT_EQ(q.gate.Gates[0]->Caption, "kept");
  }
  // The integers of the multi-band part report themselves as such.
  TByteWriter w;
  BaseRecord(w, "A", 0);
  w.WriteInt32(1);
  w.WriteInt32(0);
  w.WriteInt32(2);
  w.WriteInt32(0);
  // Two bytes where the multi-band part reads a 32-bit integer: the read runs out mid-integer, and
  // the error must name the integer case.
  w.WriteInt16(1);
  TMultiBandGate m;
  TByteReader r(w.Bytes());
  try {
    m.LoadFromStream(r);
    FAIL() << "no error";
  } catch (const EStreamReadError& e) {
    EXPECT_STREQ(e.what(), kStreamReadErrorInteger);
  }
  // A count the stream cannot hold allocates nothing.
  TByteWriter huge;
  BaseRecord(huge, "A", 0);
  huge.WriteInt32(1);
  huge.WriteInt32(0);
  huge.WriteInt32(2);
  huge.WriteInt32(0);
  // Three zeros fill the version-2 fields after ParIndex; the band count that follows is far more
  // than the remaining bytes could hold, and the load must throw rather than allocate for it.
  for (int i = 0; i < 3; ++i) huge.WriteInt32(0);
  huge.WriteInt32(0x7FFFFFFF);
  TByteReader rh(huge.Bytes());
  EXPECT_THROW(m.LoadFromStream(rh), EStreamReadError);
  TByteWriter bans;
  // Claims 0x40000000 bans while only one pair follows.
  BandRecord(bans, 3, "B", 1, 2, 0x40000000);
  TBandGate g;
  TByteReader rb(bans.Bytes());
  EXPECT_THROW(g.LoadFromStream(rb), EStreamReadError);
}

}  // namespace
}  // namespace quorix
