/*
 * Loads a small two-well plate through Tdata::LoadPlate and checks how its settings files steer
 * it. The files covered are the Defaults.ini options, the per-parameter scale files DefaultsV2.par
 * and the older Defaults.par, and the $SPILLOVER compensation. Each test writes wells into a fresh
 * temporary folder, drops a settings file under INFO or the plate folder, loads it, and inspects
 * dataset fields and the data.Values grid. That grid is indexed by parameter and then by event,
 * with the wells' events following one another. Unreadable input keeps the defaults and posts
 * warnings to TErrorList, which the tests switch on and drain around each load, and some tests
 * then call SaveDefaults and read the files back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "plate_events/plate_data.h"
#include "plate_fixture.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Two wells of FSC-A (linear) and DAPI-A (shown logarithmic through $P2DISPLAY).
void Plate(const fs::path& dir) {
  const std::vector<test::WellPar> pars = {{"FSC-A", "", ""}, {"DAPI-A", "", "LOG"}};
  // Three events per well, each value 100 × (event + 1) + parameter index, so A01 holds 100/101,
  // 200/201, 300/301 and A02 the same pattern on 1000; tests identify events by these values.
  test::WriteWell(
      dir / "P_A01.fcs", 3, [](int32_t e, int32_t k) { return float(100 * (e + 1) + k); }, pars);
  test::WriteWell(
      dir / "P_A02.fcs", 3, [](int32_t e, int32_t k) { return float(1000 * (e + 1) + k); }, pars);
}

// Builds the load context and fixes every other LoadPlate argument, so the tests vary only the
// files in the folder.
std::unique_ptr<Tdata> Load(fs::path dir) {
  std::vector<TWellPoint> excluded;
  TPlateLoadContext ctx;
  ctx.DecodedWellsWithoutMap = true;
  return Tdata::LoadPlate(dir, excluded, 0, false, true, {}, ctx);
}

// Serializes a scale set holding one entry per name with only Kind set, returned as a string so
// test::WriteText can store it as DefaultsV2.par.
std::string ScaleSetBytes(const std::map<std::string, TScaleType>& kinds) {
  TScaleSet set;
  for (const auto& [name, kind] : kinds) set.Items()[name].Kind = kind;
  TByteWriter w;
  set.SaveToStream(w);
  return std::string(reinterpret_cast<const char*>(w.Bytes().data()), w.Size());
}

TEST(PlateSettings, DefaultsIniSetsThePlateOptions) {
  test::TempDir dir;
  Plate(dir.path());
  test::WriteText(dir.path() / "INFO" / "Defaults.ini",
                  "[Main]\r\nDecades=5\r\nCropOutliers=1\r\nApplySpillover=1\r\nScaleType2=1\r\n"
                  "Laser488or532=532\r\n");
  const auto plate = Load(dir.path());
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->dataset->Decades, 5);
  EXPECT_TRUE(plate->dataset->CropOutliers);
  EXPECT_TRUE(plate->dataset->ApplySpillover);
  // ScaleType2 is the current key; its value 1 reads as stLog.
  EXPECT_EQ(plate->dataset->ScaleType, stLog);
  EXPECT_EQ(plate->Laser488or532, 532);
  // DAPI-A is displayed logarithmically, so its scale takes the plate kind and its values become
  // log10 of the raw ones: Values[1][3] is event 0 of A02, raw 1000 × 1 + 1 = 1001.
  EXPECT_EQ(plate->dataset->Scales[1].Kind, stLog) << "the display step used the plate's kind";
  EXPECT_TRUE(test::Near(plate->data.Values[1][3], std::log10(1001.0), 1e-6));
  // FSC-A carries no display keyword, so it stays linear whatever the plate kind.
  EXPECT_EQ(plate->dataset->Scales[0].Kind, stLin);
}

TEST(PlateSettings, GarbledValuesKeepTheDefaultsWithAWarning) {
  test::TempDir dir;
  Plate(dir.path());
  test::WriteText(
      dir.path() / "INFO" / "Defaults.ini",
      "\x01\xFF garbage\r\n[Main]\r\nDecades=many\r\nCropOutliers=perhaps\r\nScaleType2=42\r\n[Main\r\n");
  // Warnings are switched on and the list emptied first, so the lines taken after the load come
  // from this load alone; switching them off afterwards keeps other tests quiet.
  TErrorList::SetShowWarning(true);
  TErrorList::TakeAll();
  const auto plate = Load(dir.path());
  const auto lines = TErrorList::TakeAll();
  TErrorList::SetShowWarning(false);
  ASSERT_TRUE(plate);
  // Each unreadable value keeps its default: 4 decades, no cropping, stHyperlog.
  EXPECT_EQ(plate->dataset->Decades, 4);
  EXPECT_FALSE(plate->dataset->CropOutliers);
  EXPECT_EQ(plate->dataset->ScaleType, stHyperlog);
  // One warning per unreadable value, Decades first and the scale kind last; the binary junk line
  // and the unclosed section header add none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Decades=many"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("scale kind 42"), std::string::npos) << lines[2];
}

TEST(PlateSettings, OlderFilesAreTakenOver) {
  test::TempDir dir;
  Plate(dir.path());
  // The older key counts kinds from 1 for the logarithmic ones; the file sits in the plate folder.
  test::WriteText(dir.path() / "Defaults.ini", "[Main]\r\nScaleType=2\r\n");
  // The older key's 2 reads as stLog, and loading moves the file from the plate folder into INFO.
  const auto plate = Load(dir.path());
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->dataset->ScaleType, stLog);
  EXPECT_FALSE(fs::exists(dir.path() / "Defaults.ini"));
  EXPECT_TRUE(fs::exists(dir.path() / "INFO" / "Defaults.ini")) << "moved into INFO";

  // SaveDefaults rewrites the INFO file with the current key only and writes defaults (Decades 4,
  // IgnoreNames false) for options the older file did not set.
  plate->SaveDefaults();
  const TIniFile ini(dir.path() / "INFO" / "Defaults.ini");
  EXPECT_EQ(ini.ReadInteger("Main", "ScaleType2", -1), stLog);
  EXPECT_FALSE(ini.ValueExists("Main", "ScaleType")) << "the older key is dropped";
  EXPECT_EQ(ini.ReadInteger("Main", "Decades", -1), 4);
  EXPECT_FALSE(ini.ReadBool("Main", "IgnoreNames", true));
}

TEST(PlateSettings, StoredScalesChooseLogarithmicOrLinearPerParameter) {
  test::TempDir dir;
  Plate(dir.path());
  test::WriteText(dir.path() / "INFO" / "DefaultsV2.par",
                  ScaleSetBytes({{"FSC-A", stBiExp}, {"DAPI-A", stLin}, {"Other", stLog}}));
  auto plate = Load(dir.path());
  ASSERT_TRUE(plate);
  // The stored kind only picks logarithmic or linear per parameter: FSC-A's stBiExp makes it
  // logarithmic, DAPI-A's stLin overrides the files' LOG keyword, and Other matches no parameter.
  EXPECT_EQ(plate->dataset->logpar, (std::vector<bool>{true, false}));
  EXPECT_EQ(plate->dataset->Scales[0].Kind, stHyperlog) << "the range and kind come from the plate";
  // 101 is A01's first DAPI-A event (100 × 1 + 1), untouched because the parameter is now linear.
  EXPECT_EQ(plate->data.Values[1][0], 101.0f) << "DAPI-A shown linear";

  // Saving keeps other parameters' entries and stores this plate's scales.
  plate->SaveDefaults();
  TScaleSet back;
  const std::string bytes = test::ReadFile(dir.path() / "INFO" / "DefaultsV2.par");
  TByteReader r(bytes);
  back.LoadFromStream(r);
  // Other survives the save though no parameter has that name, while FSC-A is overwritten with the
  // plate's kind instead of the loaded stBiExp.
  EXPECT_EQ(back.Items().size(), 3u);
  EXPECT_EQ(back.Items().at("Other").Kind, stLog);
  EXPECT_EQ(back.Items().at("FSC-A").Kind, stHyperlog);

  // A damaged file gives what can be read and a warning.
  const std::string whole = ScaleSetBytes({{"DAPI-A", stLin}, {"FSC-A", stLog}});
  // Dropping the last 20 bytes keeps DAPI-A's entry and loses FSC-A's; DAPI-A stays linear despite
  // the files' LOG keyword, and FSC-A falls back to linear.
  test::WriteText(dir.path() / "INFO" / "DefaultsV2.par", whole.substr(0, whole.size() - 20));
  TErrorList::SetShowWarning(true);
  TErrorList::TakeAll();
  plate = Load(dir.path());
  const auto lines = TErrorList::TakeAll();
  TErrorList::SetShowWarning(false);
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->dataset->logpar, (std::vector<bool>{false, false})) << "DAPI-A read, FSC-A lost";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("DefaultsV2.par is damaged"), std::string::npos) << lines[0];
}

TEST(PlateSettings, TheOlderScaleFileIsUsedWhenItsCountFits) {
  test::TempDir dir;
  Plate(dir.path());
  // The older file is a 32-bit count followed by one scale record per parameter in file order,
  // here stLog for FSC-A and stLin for DAPI-A.
  auto old = [](int32_t count) {
    TByteWriter w;
    w.WriteInt32(count);
    for (TScaleType k : {stLog, stLin}) {
      TScale s;
      s.Kind = k;
      s.SaveToStream(w);
    }
    return std::string(reinterpret_cast<const char*>(w.Bytes().data()), w.Size());
  };
  test::WriteText(dir.path() / "INFO" / "Defaults.par", old(2));
  EXPECT_EQ(Load(dir.path())->dataset->logpar, (std::vector<bool>{true, false}));
  // A count of 3 on a two-parameter plate makes the file unused, so the plate's own choice
  // returns: FSC-A linear, DAPI-A logarithmic through its display keyword.
  test::WriteText(dir.path() / "INFO" / "Defaults.par", old(3));
  EXPECT_EQ(Load(dir.path())->dataset->logpar, (std::vector<bool>{false, true}))
      << "a count that does not fit";
  // A 30-byte prefix of the file is ignored as a whole, with one warning posted.
  test::WriteText(dir.path() / "INFO" / "Defaults.par", old(2).substr(0, 30));
  TErrorList::SetShowWarning(true);
  TErrorList::TakeAll();
  EXPECT_EQ(Load(dir.path())->dataset->logpar, (std::vector<bool>{false, true})) << "a cut file is not used";
  EXPECT_EQ(TErrorList::TakeAll().size(), 1u) << "and said so";
  TErrorList::SetShowWarning(false);
}

TEST(PlateSettings, SpilloverOfTheFilesIsAppliedWhenTheOptionIsSet) {
  test::TempDir dir;
  // $SPILLOVER lists the parameter count, the names, then the matrix row by row: [[1, 0.1], [0.2,
  // 1]].
  const std::vector<std::pair<std::string, std::string>> spill = {
      {"$SPILLOVER", "2,FSC-A,DAPI-A,1,0.1,0.2,1"}};
  // Each well holds one event with parameter 0 at 110 and parameter 1 at 40.
  for (int i = 1; i <= 2; ++i)
    test::WriteWell(
        dir.path() / ("P_A0" + std::to_string(i) + ".fcs"), 1,
        [](int32_t, int32_t k) { return k == 0 ? 110.0f : 40.0f; }, test::TwoPars(), spill);
  auto plate = Load(dir.path());
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->GetLinColumn(0)[1], 110.0f) << "off by default";
  test::WriteText(dir.path() / "INFO" / "Defaults.ini", "[Main]\r\nApplySpillover=1\r\n");
  plate = Load(dir.path());
  // The raw row times the inverse matrix: determinant 1 − 0.1 × 0.2 = 0.98, so (110 − 0.2 × 40) /
  // 0.98 = 104.0816 and (40 − 0.1 × 110) / 0.98 = 29.5918; index 1 is A02's event.
  EXPECT_TRUE(test::Near(plate->GetLinColumn(0)[1], 104.0816, 1e-5));
  EXPECT_TRUE(test::Near(plate->data.Values[1][1], 29.5918, 1e-5));
  // The dataset keeps the raw values; only the plate's data grid is compensated.
  EXPECT_EQ(plate->dataset->data.Values[0][1], 110.0f);

  // A spillover naming a parameter the files lack gives no matrix: nothing is compensated.
  test::TempDir other;
  const std::vector<std::pair<std::string, std::string>> foreign = {
      {"$SPILLOVER", "2,FSC-A,XYZ,1,0.1,0.2,1"}};
  test::WriteWell(
      other.path() / "P_A01.fcs", 1, [](int32_t, int32_t k) { return k == 0 ? 110.0f : 40.0f; },
      test::TwoPars(), foreign);
  test::WriteText(other.path() / "INFO" / "Defaults.ini", "[Main]\r\nApplySpillover=1\r\n");
  // XYZ is not a parameter of the file, so A01's first event keeps its raw 110.
  EXPECT_EQ(Load(other.path())->data.Values[0][0], 110.0f);
}

TEST(PlateData, ParameterDescriptorNames) {
  struct Case {
    const char* text;
    const char* display;
  };
  // The text splits at its first slash only; each part is trimmed, an empty part dropped, equal
  // parts collapsed to one, and two different parts joined with an underscore.
  for (const Case& c : std::vector<Case>{{"FL3-A / DAPI", "FL3-A_DAPI"},
                                         {"FSC-A", "FSC-A"},
                                         {" SSC / SSC ", "SSC"},
                                         {" / Hoechst", "Hoechst"},
                                         {"a/b/c", "a_b/c"}}) {
    TParDescriptor d;
    d.SetText(c.text);
    EXPECT_EQ(d.DisplayName(), c.display) << c.text;
  }
}

TEST(PlateData, PlaceholdersScalesAndCellCyclePeaks) {
  // A Tdata built from a name, an event count and a parameter count holds placeholder names and no
  // scales, so LogValue returns 0.
  Tdata empty("x", 5, 4);
  EXPECT_EQ(empty.ParsAsList(), (std::vector<std::string>{"FS", "SS(under construction)", "Ch2", "Ch3"}));
  EXPECT_EQ(empty.Getevents(), 5);
  EXPECT_EQ(empty.LogValue(0, 10), 0) << "no scales yet";
  // Copying another Tdata takes its parameters but the new short name.
  const Tdata copy("y", empty);
  EXPECT_EQ(copy.ParsAsList(), empty.ParsAsList());
  EXPECT_EQ(copy.GetShortName(), "y");

  test::TempDir dir;
  Plate(dir.path());
  auto plate = Load(dir.path());
  ASSERT_TRUE(plate);
  // LogValue gives 0 for an index past the two parameters and passes linear FSC-A through; for
  // logarithmic DAPI-A, LinearValue undoes it.
  EXPECT_EQ(plate->LogValue(5, 10), 0);
  EXPECT_EQ(plate->LogValue(0, 10), 10);
  EXPECT_TRUE(test::Near(plate->LinearValue(1, plate->LogValue(1, 1234)), 1234, 1e-5));
  // Peaks are given in display units and stored linear: bounds passed as LogValue(1, 200) and
  // LogValue(1, 400) are kept as 200 and 400, and GetCellCyclePeaks converts them back.
  plate->SetCellCyclePeaks(1, {{"G1", plate->LogValue(1, 200), plate->LogValue(1, 400), 1}});
  EXPECT_TRUE(test::Near(plate->fCellCyclePeaks[1][0].Left, 200, 1e-5)) << "kept linear";
  EXPECT_TRUE(test::Near(plate->GetCellCyclePeaks(1)[0].Right, plate->LogValue(1, 400), 1e-6));
  plate->SetCellCyclePeaks(0, {{"S", 5, 6, 2}});
  EXPECT_EQ(plate->GetCellCyclePeaks(0)[0].Right, 6) << "linear parameters pass unchanged";
  EXPECT_TRUE(plate->GetCellCyclePeaks(9).empty());

  // SetColors gives the first colour to events flagged true and the second to the rest;
  // ResetColors then leaves event 0 at 0x0000FF00, its colour with the top byte cleared.
  plate->SetColors({true, false}, 0xFF00FF00u, 0xFF0000FFu);
  EXPECT_EQ(plate->data.Colors[1], 0xFF0000FFu);
  plate->ResetColors();
  EXPECT_EQ(plate->data.Colors[0], 0x0000FF00u);
  plate->ZeroColors();
  // After ZeroColors, events whose mask entry is false take the colour and those marked true get
  // kNoGateColor; the mask has one entry per event, six for two three-event wells.
  plate->MaskColors({false, true, true, true, true, true}, 0xFF123456u);
  EXPECT_EQ(plate->data.Colors[0], 0xFF123456u);
  EXPECT_EQ(plate->data.Colors[1], kNoGateColor);
  EXPECT_EQ(plate->GetIniFile().GetFileName(), dir.path() / "INFO" / "Data.ini");
}

}  // namespace
}  // namespace quorix
