/*
 * Tests for TNWellPlate and TWell. They cover ploidy levels from per-band counts, standards from
 * peak positions, well types, 64-bit row totals, dilution indices and named bands, the
 * concentration legend (TConTable) in text and binary form, well types in the cell stream, and the
 * plate and well histograms built from event data. Legend tests attach a TConTable whose column 0
 * holds the row letters, so table cell (c + 1, r) belongs to well (r, c). Text and stream loads
 * write the table first, and the wells take their legend and concentration from it.
 */
#include "plate_layout/nwell_plate.h"

#include <gtest/gtest.h>

#include "plate_events/plate_data.h"
#include "plate_test_util.h"

namespace quorix {
namespace {

using test::Bytes;
using test::Near;
using test::Str;

// There is one ploidy level per band; the array size must equal kPloidyBandCount.
constexpr int32_t kLevels[kPloidyBandCount] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64};

// Band i covers [10 i, 10 i + 10) and stands for level kLevels[i].
TPloidyRanges TenWideRanges() {
  TPloidyRanges r;
  // Each entry has a low edge, a value 5 above it, a high edge and the band's level.
  for (size_t i = 0; i < kPloidyBandCount; ++i) r[i] = {10.0 * i, 10.0 * i + 5, 10.0 * i + 10, kLevels[i]};
  return r;
}

// Bins one unit wide with centres 0, 1, ..., 109, holding `counts` at the given centres.
std::unique_ptr<Thistogram> Counts(std::vector<std::pair<int, double>> counts) {
  auto h = std::make_unique<Thistogram>();
  // 110 bins of width 1 from -0.5 make bin i's centre equal to i, so a count can be placed by its
  // x value.
  h->CreateXScale(-0.5, 109.5, 110);
  for (auto [x, n] : counts) h->Yvalue[size_t(x)] = n;
  h->GetStats();
  return h;
}

TEST(NWellPlate, PloidyNumbersFromTheRanges) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  plate.Well(0, 0)->Add(Counts({{5, 5}, {10, 60}, {19, 40}, {20, 7}}));  // band 0: 5 %; band 1: 100
  plate.Well(0, 1)->Add(Counts({}));                                     // no counts in any band
  plate.Well(0, 2)->Add(Counts({{25, 50}, {35, 20}}));
  plate.Well(0, 2)->Gauss.Add(1, 25, 2);
  plate.Well(0, 2)->Gauss[0]->Ban = true;  // an invalid peak inside band 2
  plate.Well(0, 3)->Add(Counts({{15, 30}}));
  plate.Well(0, 3)->Gauss.Add(1, 15, 2);               // a valid peak inside band 1
  plate.Well(0, 4)->Add(Counts({{30, 9}, {45, 10}}));  // band 3 holds 9 %, band 4 exactly 10 %
  plate.Well(0, 5)->PloidyNumber = 99;                 // no histogram

  // Band sums are taken per well. Peakmax is the largest sum on the plate (100, band 1 of A1). The
  // level comes from a band that holds at least 0.1 x Peakmax = 10 and is not marked by a banned
  // peak.
  plate.ApplyRanges(TenWideRanges(), 0.1);
  EXPECT_EQ(plate.Peakmax, 100);
  EXPECT_EQ(plate.Well(0, 0)->Ranger[0], 5);
  EXPECT_EQ(plate.Well(0, 0)->Ranger[1], 100) << "x = 10 belongs to band 1, x = 20 to band 2";
  EXPECT_EQ(plate.Well(0, 0)->Ranger[2], 7);
  const std::pair<int, int32_t> expected[] = {{0, 2}, {1, 0}, {2, 4}, {3, 2}, {4, 6}, {5, 0}};
  // In column 4, band 3 holds 9, below 10, and band 4 holds exactly 10, which counts, giving
  // kLevels[4] = 6. In column 2, band 2 has a banned peak, so band 3 (20) gives 4. Column 5 has no
  // histogram, so its 99 is reset to 0.
  for (auto [col, level] : expected) EXPECT_EQ(plate.Well(0, col)->PloidyNumber, level) << "column " << col;
  for (double v : plate.Well(0, 5)->Ranger) EXPECT_EQ(v, 0);

  TNWellPlate empty;
  empty.SetPlateType(pt96);
  empty.Well(0, 0)->Add(Counts({{200 / 2, 0}}));
  empty.Well(0, 0)->PloidyNumber = 5;
  // With no counts anywhere, even a threshold of 0 gives level 0.
  empty.ApplyRanges(TenWideRanges(), 0);
  EXPECT_EQ(empty.Peakmax, 0);
  EXPECT_EQ(empty.Well(0, 0)->PloidyNumber, 0);
}

TEST(NWellPlate, StandardsWellTypesAndRowTotals) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  auto peaks = [&](int row, int col, std::vector<double> positions, TWellType type) {
    TWell& w = *plate.Well(row, col);
    for (double p : positions) w.Gauss.Add(1, p, 1);
    w.WellType = type;
    return &w;
  };
  peaks(0, 0, {10, 50}, {wtInternalStandard});
  peaks(0, 1, {20, 70}, {wtInternalStandard, wtExternalStandard});
  peaks(0, 2, {100}, {wtInternalStandard})->Gauss[0]->Ban = true;  // not valid
  peaks(0, 3, {1000}, {});                                         // no standard
  // InternalStandard(i) averages peak i over internal-standard wells: (10 + 20) / 2 = 15 and (50 +
  // 70) / 2 = 60. The well with a banned peak is left out of both.
  EXPECT_TRUE(Near(plate.InternalStandard(0), 15, 1e-12));
  EXPECT_TRUE(Near(plate.InternalStandard(1), 60, 1e-12)) << "wells with fewer peaks are left out";
  EXPECT_EQ(plate.InternalStandard(2), 0);
  EXPECT_EQ(plate.InternalStandard(-1), 0);
  EXPECT_TRUE(Near(plate.ExternalStandard(0), 20, 1e-12));

  // Well numbers run row by row with 12 per row: 13 is row 1, column 1, and 96 lies outside the
  // plate.
  plate.SetWellType(13, {wtExternalStandard});
  EXPECT_TRUE(plate.Well(1, 1)->WellType.Contains(wtExternalStandard));
  // The bits are internal standard 1 and external standard 2, so a well with both reads 3.
  EXPECT_EQ(plate.GetWellType(13).Bits(), 2);
  EXPECT_EQ(plate.GetWellType(1).Bits(), 3);
  EXPECT_EQ(plate.GetWellType(96).Bits(), 0);
  plate.SetWellType(96, {wtInternalStandard});  // outside: nothing

  plate.Well(2, 0)->Pars.TotalCount = 2'000'000'000;
  plate.Well(2, 11)->Pars.TotalCount = 2'000'000'000;
  // Two counts of 2e9 sum to 4e9, beyond int32, so RowTotal must add in 64 bits.
  EXPECT_EQ(plate.RowTotal(2), 4'000'000'000);
  EXPECT_EQ(plate.RowTotal(8), 0);
  plate.Well(2, 0)->Clear();
  EXPECT_EQ(plate.Well(2, 0)->Pars.TotalCount, 0);
}

TEST(NWellPlate, DilutionIndexAndNamedBands) {
  struct Case {
    const char* brief;
    const char* legend;
    int32_t index;
  };
  // The index is read from brief 0 if it is set, otherwise from the legend. The text must start
  // with C in either case, then digits; characters after the digits are ignored. No digits, a
  // leading other character, or a number too large gives -1.
  const Case cases[] = {
      {"", "C12", 12}, {"", "Control", -1}, {"", "c7x", 7},           {"", "C", -1},
      {"C3", "C9", 3}, {"", "xC12", -1},    {"", "C99999999999", -1},
  };
  for (const auto& c : cases) {
    TWell w;
    w.CellInfo->SetBrief(0, c.brief);
    w.Legend = c.legend;
    EXPECT_EQ(w.DilutionIndex(), c.index) << c.brief << "/" << c.legend;
  }
  TWell w;
  // Each lookup returns the first band of its name, ignoring case: the second "G1" at index 3 is
  // not found.
  for (const char* name : {"s", "G1", "g2", "G1"}) w.Gauss[w.Gauss.Add(1, 1, 1)]->Name = name;
  EXPECT_EQ(w.Sind(), 0);
  EXPECT_EQ(w.G1ind(), 1);
  EXPECT_EQ(w.G2ind(), 2);
  TWell none;
  EXPECT_EQ(none.G1ind(), -1);
}

TEST(NWellPlateLegend, PlateTypeSizesTheTableAndConcentrationsFollow) {
  TConTable table;
  int changes = 0;
  table.OnChange = [&] { ++changes; };
  TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(pt96);
  // The table has one column more than the plate, for the row letters in column 0.
  EXPECT_EQ(table.ColCount(), 13);
  EXPECT_EQ(table.RowCount(), 8);
  EXPECT_EQ(table.GetCell(0, 7), "H");
  EXPECT_EQ(table.ColumnHeaders()[12], "12");
  table.SetCell(1, 0, " 2.5 ");
  table.SetCell(2, 0, "0.5");
  table.SetCell(12, 7, "C12");
  plate.SetConcentrations();
  // The cell text is trimmed before parsing, and the legend and brief take the trimmed text.
  EXPECT_EQ(plate.Well(0, 0)->Pars.Concentration, 2.5);
  EXPECT_EQ(plate.Well(0, 0)->Legend, "2.5");
  EXPECT_EQ(plate.Well(0, 0)->CellInfo->GetBrief(0), "2.5");
  EXPECT_EQ(plate.Well(7, 11)->Pars.Concentration, 0);
  // "C12" is not a number, so the concentration stays 0, but the legend still yields dilution
  // index 12.
  EXPECT_EQ(plate.Well(7, 11)->DilutionIndex(), 12);
  EXPECT_EQ(plate.MaxConcentration(), 2.5);
  EXPECT_EQ(plate.MinConcentration(), 0.5) << "only wells whose text is a number";

  plate.SetPlateType(pt384);
  EXPECT_EQ(table.ColCount(), 25);
  EXPECT_EQ(table.RowCount(), 16);
  EXPECT_EQ(table.GetCell(0, 15), "P");
  EXPECT_EQ(table.ColumnHeaders()[24], "24");
  EXPECT_EQ(table.GetCell(1, 0), " 2.5 ") << "the table keeps its texts";
  EXPECT_EQ(plate.Well(0, 0)->Pars.Concentration, 2.5) << "and the new wells take them";
  // Each plate type change resizes the table once, and the table keeps its texts.
  EXPECT_EQ(changes, 2);
  plate.SetPlateType(pt384);
  EXPECT_EQ(changes, 2) << "the same type again changes nothing in the table";

  // The plate's column 23 is table column 24.
  plate.SetConcentration(23, 15, "7");
  EXPECT_EQ(table.GetCell(24, 15), "7");
  EXPECT_EQ(plate.Well(15, 23)->Pars.Concentration, 7);
  EXPECT_EQ(plate.MaxConcentration(), 7);

  TNWellPlate bare;
  bare.SetPlateType(pt96);
  EXPECT_EQ(bare.MaxConcentration(), 0);
  EXPECT_EQ(bare.ConText(), "") << "no table, no file";
}

TEST(NWellPlateLegend, RealFormAndTextFile) {
  // The form is a sign or space, one digit, 14 decimals, E, an exponent sign and 4 digits, 23
  // characters in all. Rounding to 14 decimals carries 9.999999999999999 up to 1E+0001.
  EXPECT_EQ(FormatReal23(2), " 2.00000000000000E+0000");
  EXPECT_EQ(FormatReal23(0), " 0.00000000000000E+0000");
  EXPECT_EQ(FormatReal23(0.001), " 1.00000000000000E-0003");
  EXPECT_EQ(FormatReal23(-123.456), "-1.23456000000000E+0002");
  EXPECT_EQ(FormatReal23(9.999999999999999), " 1.00000000000000E+0001");
  EXPECT_EQ(FormatReal23(2).size(), 23u);

  test::TempDir dir;
  TConTable table;
  TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(pt96);
  table.SetCell(1, 0, "S1");
  table.SetCell(12, 7, "last");
  plate.OnGetDilutionFactorAndNumber = [](float& f, int32_t& n) {
    f = 1.5f;
    n = 7;
  };
  plate.SaveCon(dir.path() / "legend.csv");
  const std::string commas(11, ',');
  // The file has the version line, the dilution factor and number, then 8 lines of 12 fields; the
  // row-letter column is not written.
  std::string expected = "V2\r\n 1.50000000000000E+0000,7\r\nS1" + commas + "\r\n";
  for (int r = 1; r < 7; ++r) expected += commas + "\r\n";
  expected += commas + "last\r\n";
  EXPECT_EQ(test::ReadFile(dir.path() / "legend.csv"), expected);

  TConTable table2;
  TNWellPlate back(nullptr, &table2);
  back.SetPlateType(pt96);
  std::vector<std::pair<float, int32_t>> heard;
  back.OnSetDilutionFactorAndNumber = [&](float f, int32_t n) { heard.emplace_back(f, n); };
  back.LoadCon(dir.path() / "legend.csv");
  EXPECT_TRUE(back.ConcentrationLoaded);
  // Loading reports the stored factor and number once through the callback.
  EXPECT_EQ(heard, (std::vector<std::pair<float, int32_t>>{{1.5f, 7}}));
  EXPECT_EQ(table2.GetCell(12, 7), "last");
  EXPECT_EQ(back.Well(0, 0)->Legend, "S1");
  back.OnGetDilutionFactorAndNumber = nullptr;
  // Without the get callback, ConText writes the factor and number that were loaded.
  EXPECT_EQ(back.ConText(), "V2\r\n" + FormatReal23(1.5) + ",7" + expected.substr(expected.find("\r\nS1")));

  back.LoadCon(dir.path() / "missing.csv");
  EXPECT_EQ(heard.size(), 1u) << "a missing file does nothing";
}

TEST(NWellPlateLegend, OlderAndDamagedTextFiles) {
  struct Case {
    const char* what;
    const char* text;
    float factor;  // 0, 0: the dilution line was not read
    int32_t number;
    const char *a1, *a2, *b1;
  };
  const Case cases[] = {
      {"version 1", "V1\n3.5,9\nx,y\nz", 3.5f, 9, "x", "y", "z"},
      {"no version line: data from the first line", "p,q\nr", 0, 0, "p", "q", "r"},
      {"version 0 has no dilution line", "V0\nm\nn", 0, 0, "m", "old", "n"},
      {"garbled dilution values", "V2\nabc,\nk", 2.0f, 14, "k", "old", "old"},
      {"extra fields and rows are ignored", "V2\n2,14\n1,2,3,4,5,6,7,8,9,10,11,12,13\n\n\n\n\n\n\nh\nextra",
       2.0f, 14, "1", "2", ""},
  };
  for (const auto& c : cases) {
    TConTable table;
    TNWellPlate plate(nullptr, &table);
    plate.SetPlateType(pt96);
    for (auto [r, col] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}})
      plate.SetConcentration(col, r, "old");
    plate.DilutionFactor = 0;
    plate.DilutionNumber = 0;
    plate.LoadConText(c.text);
    EXPECT_EQ(plate.DilutionFactor, c.factor) << c.what;
    EXPECT_EQ(plate.DilutionNumber, c.number) << c.what;
    EXPECT_EQ(table.GetCell(1, 0), c.a1) << c.what;
    EXPECT_EQ(table.GetCell(2, 0), c.a2) << c.what;
    EXPECT_EQ(table.GetCell(1, 1), c.b1) << c.what;
    EXPECT_EQ(plate.Well(1, 0)->Legend, c.b1) << c.what << ": the wells take the table";
  }
  TConTable table;
  TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(pt96);
  // 1e400 exceeds the float range and 99999999999 exceeds int32, so both fall back.
  plate.LoadConText("V12 and more\n1e400,99999999999\nq");
  EXPECT_EQ(plate.DilutionFactor, 2) << "a factor beyond the single range falls back";
  EXPECT_EQ(plate.DilutionNumber, 14) << "a count beyond int32 falls back";
  EXPECT_EQ(table.GetCell(1, 0), "q");
}

std::string ConBytes(const TNWellPlate& p) {
  TByteWriter w;
  p.ConToStream(w);
  return test::AsString(w.Bytes());
}

TEST(NWellPlateLegend, StreamRoundTripGrowthAndHostileCounts) {
  TConTable table;
  TNWellPlate plate(nullptr, &table);
  plate.SetPlateType(pt96);
  table.SetCell(1, 0, "S1");
  table.SetCell(12, 7, "H12");
  const std::string bytes = ConBytes(plate);
  Bytes head;
  // The record is the version, a table flag, the factor, the number, the row and column counts,
  // then one string per well cell, row by row.
  head.UInt(1, 4).U8(1).F32(2.0f).UInt(14, 4).UInt(8, 4).UInt(13, 4);
  Str(head, "S1");
  EXPECT_EQ(bytes.substr(0, head.size()), head.str());
  // The strings are 8 x 12 = 96, each with a 4-byte length, plus the 2 characters of "S1" and the
  // 3 of "H12".
  EXPECT_EQ(bytes.size(), 4 + 1 + 4 + 4 + 8 + 96 * 4 + 2 * 2 + 3 * 2u);

  TConTable table2;
  TNWellPlate back(nullptr, &table2);
  back.SetPlateType(pt96);
  std::vector<std::pair<float, int32_t>> heard;
  back.OnSetDilutionFactorAndNumber = [&](float f, int32_t n) { heard.emplace_back(f, n); };
  TByteReader r(bytes);
  back.ConFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(ConBytes(back), bytes);
  EXPECT_TRUE(back.ConcentrationLoaded);
  EXPECT_EQ(back.Well(7, 11)->Legend, "H12");
  EXPECT_EQ(heard.size(), 1u);

  TNWellPlate noTable;
  noTable.SetPlateType(pt96);
  TByteReader rn(bytes);
  noTable.ConFromStream(rn);
  EXPECT_TRUE(rn.AtEnd()) << "without a table the strings are read and dropped";
  // Without a table the plate saves only the version and a 0 table flag.
  EXPECT_EQ(ConBytes(noTable), Bytes().UInt(1, 4).U8(0).str());

  // A 20 x 30 table grows the plate's 8 x 13 one.
  Bytes big;
  big.UInt(1, 4).U8(1).F32(3).UInt(5, 4).UInt(20, 4).UInt(30, 4);
  // The strings skip column 0, so 20 rows of 29; the last lands in table cell (29, 19).
  for (int i = 0; i < 20 * 29; ++i) Str(big, i == 20 * 29 - 1 ? "corner" : "");
  TByteReader rb(big.str());
  back.ConFromStream(rb);
  EXPECT_EQ(table2.RowCount(), 20);
  EXPECT_EQ(table2.ColCount(), 30);
  EXPECT_EQ(table2.GetCell(29, 19), "corner");
  EXPECT_EQ(table2.GetCell(1, 0), "") << "cleared from column 1 before filling";

  const std::string before = ConBytes(back);
  struct Hostile {
    const char* what;
    uint32_t rows, cols;
  };
  // Each header has counts the stream cannot hold or that are out of range; each must throw before
  // the table is resized.
  for (const auto& h :
       {Hostile{"rows beyond the stream", 0x7FFFFFFF, 2}, Hostile{"negative rows", 0xFFFFFFFF, 2},
        Hostile{"negative columns", 1, 0x80000000}, Hostile{"a huge product", 65536, 65537}}) {
    Bytes b;
    b.UInt(1, 4).U8(1).F32(3).UInt(5, 4).UInt(h.rows, 4).UInt(h.cols, 4).UInt(0, 4);
    TByteReader rh(b.str());
    EXPECT_THROW(back.ConFromStream(rh), EStreamReadError) << h.what;
  }
  Bytes noCells;
  noCells.UInt(1, 4).U8(1).F32(3).UInt(5, 4).UInt(0, 4).UInt(0x7FFFFFFF, 4);
  TByteReader rz(noCells.str());
  back.ConFromStream(rz);
  // 0 rows means no strings follow, so the huge column count is not applied.
  EXPECT_EQ(table2.ColCount(), 30) << "a table without cells does not grow the grid";
  EXPECT_EQ(table2.GetCell(29, 19), "") << "but clears it";
  test::ExpectEveryTruncationFails(bytes, [&](TByteReader& rr) { back.ConFromStream(rr); });
}

TEST(NWellPlateStream, WellTypesTravelWithTheCellsAndOlderCellsLoad) {
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  plate.Well(0, 0)->WellType = {wtInternalStandard};
  plate.Well(7, 11)->WellType = {wtInternalStandard, wtExternalStandard};
  plate.Well(3, 3)->Standard = true;
  TByteWriter w;
  plate.SaveToStream(w);
  TNWellPlate back;
  TByteReader r(w.Bytes());
  back.LoadFromStream(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.Well(7, 11)->WellType.Bits(), 3);
  EXPECT_TRUE(back.Well(3, 3)->Standard);
  TByteWriter again;
  back.SaveToStream(again);
  EXPECT_EQ(again.Bytes(), w.Bytes());

  // A cell record of version 3 carries no well part.
  TGridCell cell;
  TByteWriter cw;
  cell.SaveToStream(cw);
  std::string v3 = test::AsString(cw.Bytes());
  // This overwrites the first byte of the version field, so the record claims version 3.
  v3[0] = 3;
  TWell well;
  well.WellType = {wtExternalStandard};
  TByteReader r3(v3);
  EXPECT_EQ(well.LoadFromStream(r3), 3);
  EXPECT_TRUE(r3.AtEnd());
  // A version-3 record has no well part, so the well keeps its own type.
  EXPECT_EQ(well.WellType.Bits(), 2) << "kept";

  TWell typed;
  typed.WellType = {wtInternalStandard};
  TByteWriter tw;
  typed.SaveToStream(tw);
  const std::string tb = test::AsString(tw.Bytes());
  // A well record ends with the 4-byte value 1 and a byte 1, the internal-standard bits.
  EXPECT_EQ(tb.substr(tb.size() - 5), Bytes().UInt(1, 4).U8(1).str());
  test::ExpectEveryTruncationFails(tb, [](TByteReader& rr) { TWell().LoadFromStream(rr); });
}

TEST(NWellPlate, HistogramsOfThePlateAndItsWellsShareOneBinning) {
  Tdata data("plate", 7, 2);
  data.Wells.SetSize(12, 8);
  data.Wells.At(0, 0)->SetOffsetCount(0, 4, {0, 0});
  data.Wells.At(1, 1)->SetOffsetCount(4, 3, {1, 1});
  data.data[1] = {1, 2, 2, 3, 9, 5, std::numeric_limits<float>::quiet_NaN()};
  TNWellPlate plate;
  plate.SetPlateType(pt96);
  // The plate histogram spans the finite values of parameter 1. Each well gets a histogram on the
  // same binning over its own events: A1 (offset 0, 4 events) holds 1, 2, 2 and 3, and B2 (offset
  // 4) holds 9, 5 and NaN, of which two count.
  const auto h = plate.BuildHistograms(data.data, data.Wells, 1, 8);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->GetMinXValue(), 1);
  EXPECT_EQ(h->GetMaxXValue(), 9);
  EXPECT_EQ(h->Total, 6) << "the value that is not a number is left out";
  const TWell& a1 = *plate.Well(0, 0);
  ASSERT_TRUE(a1.GetHisto());
  EXPECT_EQ(a1.GetHisto()->Total, 4);
  EXPECT_EQ(a1.Pars.TotalCount, 4);
  EXPECT_EQ(a1.Pars.Count, 4);
  EXPECT_EQ(plate.Well(1, 1)->GetHisto()->Total, 2);
  EXPECT_EQ(plate.Well(1, 1)->DataOffset, 4);
  EXPECT_EQ(plate.Well(1, 1)->GetHisto()->Xvalue, h->Xvalue);
  // A well without events still gets an empty histogram.
  EXPECT_EQ(plate.Well(5, 5)->GetHisto()->Total, 0);

  plate.Well(1, 1)->SetAdminEnabled(false);
  const auto enabledOnly = plate.GetHistogram(data.data, data.Wells, 1, 8);
  // Only A1's events remain, so the maximum is 3.
  EXPECT_EQ(enabledOnly->GetMaxXValue(), 3) << "disabled wells stay out of the plate histogram";
  std::vector<bool> mask = {true, false, false, true};
  EXPECT_EQ(plate.GetHistogram(data.data, data.Wells, 1, 8, &mask)->Total, 2);
  EXPECT_EQ(plate.GetHistogram(data.data, data.Wells, 2, 8), nullptr) << "no such parameter";
  data.Wells.At(0, 0)->SetOffsetCount(0, 0, {0, 0});
  // With A1's count set to 0 and B2 disabled, no events remain.
  EXPECT_EQ(plate.GetHistogram(data.data, data.Wells, 1, 8), nullptr) << "no events";
}

}  // namespace
}  // namespace quorix
