/*
 * Tests how TVare saves and loads project files. A snapshot from ProjectBytes must survive
 * ParseProject and ProjectBytes unchanged. Hand-built projects of versions 1 to 7 must load the
 * fields their version holds and leave the rest alone. Truncated or garbled files must throw
 * EStreamReadError and leave the open analysis exactly as it was. Other tests cover the default
 * and current project files in the plate's INFO folder, failures from missing write permission,
 * saving, importing and exporting the legend table, dialog options written to the ini file at
 * once, and the extension check. OpenOn and AnalysedPlate prepare the windows the tests share.
 */
#include "plate_analysis/project_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <memory>

#include "dna_plate.h"
#include "exports/export_file.h"
#include "gates/contour_gate.h"
#include "gates/multi_band_gate.h"
#include "infra/atomic_file.h"
#include "infra/binary_stream.h"
#include "infra/error_list.h"
#include "infra/ini_file.h"
#include "plate_analysis/vare.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::Bytes;
using test::TempDir;

// Opens a plate folder in a new TVare with no ini file, reporter "DAPI-A" and wells decoded
// without a map. writeFiles goes to the constructor and useCurrent to UseCurrentProject. The tests
// pair these with writing and reading the plate's current project file. The error list and the
// shown messages are drained before returning, so each test starts with both empty.
std::unique_ptr<TVare> OpenOn(const std::filesystem::path& dir, bool writeFiles = false,
                              bool useCurrent = false) {
  auto v = std::make_unique<TVare>(nullptr, writeFiles);
  v->Options.DefaultReporter = "DAPI-A";
  v->LoadContext.DecodedWellsWithoutMap = true;
  v->UseCurrentProject = useCurrent;
  v->OpenPlate(dir, true);
  // Gate counts and ploidy levels are compared across windows, so every window must analyse the
  // same parameter.
  if (v->MainGate->GetParIndex() != 1) v->MplexParChange(1);
  TErrorList::TakeAll();
  TakeShownMessages();
  return v;
}

// A plate with band gates and every project field moved away from its default.
struct AnalysedPlate {
  // Declared before vare, so the window is destroyed before the folder is removed.
  TempDir dir;
  std::unique_ptr<TVare> vare;
  // Auto-gates the plate and then moves cluster, noise, haploid, hybrid and range settings, two
  // legends and one well type off their defaults. A round trip that dropped any of these fields
  // would therefore show up.
  AnalysedPlate() {
    test::WriteDnaPlate(dir.path());
    vare = OpenOn(dir.path());
    TVare& v = *vare;
    v.AutoGating();
    v.SetClusterAmount(2);
    v.SetClusterMetric(2);
    v.SetClusterDistance(4);
    v.SetNoiseLevel(2.5);
    v.SetHaploidSet(12);
    v.Options.Hybrid.InternalStandardPeak = 0;
    v.Options.Hybrid.ExternalStandardPeak = 0;
    v.Options.Hybrid.CValue = "1.25";
    v.Options.Hybrid.PloidyStd = "4";
    v.Options.Hybrid.PValue = 0.01;
    v.Options.Hybrid.UseMedian = true;
    v.Options.Hybrid.Mode = hmAneuploidyTest;
    v.Options.RangePercent = "15";
    v.Options.RangeMinimumPercent = "5";
    // Well (0,0)'s text appears in the legend table at cell (1,0), which the load test reads back.
    v.Plate->SetConcentration(0, 0, "leaf sample");
    v.Plate->SetConcentration(2, 0, "0.5");
    // The plate record restores this well type, so projects without one leave the default type.
    v.Plate->Well(0, 1)->WellType = TWellType{wtInternalStandard};
    v.RefreshAll();
    TErrorList::TakeAll();
    TakeShownMessages();
  }
};

// The ploidy number of each well in enumeration order; equal vectors mean the analysis results
// match well for well.
std::vector<int32_t> Levels(const TVare& v) {
  std::vector<int32_t> out;
  for (const TWell* w : v.Plate->EnumerateWells()) out.push_back(w->PloidyNumber);
  return out;
}

// The whole project state as bytes; comparing two of these detects any change a load may have
// made.
std::string SnapshotBytes(const TVare& v) { return ProjectBytes(v.ProjectSnapshot()); }

// A folder the process cannot write into; empty when it can anyway (running as root).
bool MakeReadOnly(const std::filesystem::path& dir) {
  // Leaves the owner only read and execute. access then reports whether writing is really refused,
  // which a root process can bypass.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return access(dir.c_str(), W_OK) != 0;
}

TEST(ProjectFile, ReadAndWrittenAgainGivesTheSameBytes) {
  AnalysedPlate a;
  const std::string bytes = SnapshotBytes(*a.vare);
  // Parsing as a 96-well plate and writing again must reproduce every byte, so no field is lost,
  // reordered or reformatted.
  EXPECT_EQ(ProjectBytes(ParseProject(bytes, pt96)), bytes);
}

TEST(ProjectFile, LoadedIntoAnotherWindowRestoresTheAnalysis) {
  AnalysedPlate a;
  const auto file = a.dir.path() / "saved.QPRJ";
  // Saving also records the target folder as SaveProjectDir.
  a.vare->SaveProjectAs(file);
  EXPECT_EQ(a.vare->Options.SaveProjectDir, file.parent_path().string());

  auto b = OpenOn(a.dir.path());
  // The fresh window has no gates, so every gate compared after loading comes from the file.
  ASSERT_EQ(b->MainGate->GetCount(), 0);
  b->LoadProject(file);
  EXPECT_TRUE(TakeShownMessages().empty());
  EXPECT_EQ(b->MainGate->GetCount(), a.vare->MainGate->GetCount());
  EXPECT_EQ(Levels(*b), Levels(*a.vare));
  EXPECT_EQ(b->Options.ClusterAmt, 2);
  EXPECT_EQ(b->Options.ClusterMetric, 2);
  EXPECT_EQ(b->Options.InterClusterDistance, 4);
  EXPECT_EQ(b->Options.Hybrid.HaploidSet, 12);
  // Read through the class, so loading the haploid set also changes this value for all windows.
  EXPECT_EQ(TVare::GetChromosomeBase(), 12);
  EXPECT_EQ(b->Options.Hybrid.Mode, hmAneuploidyTest);
  EXPECT_EQ(b->Options.Hybrid.CValue, "1.25");
  EXPECT_TRUE(b->Options.Hybrid.UseMedian);
  EXPECT_EQ(b->LegendTable->GetCell(1, 0), "leaf sample");
  EXPECT_EQ(b->Plate->Well(0, 1)->WellType, TWellType{wtInternalStandard});
  // What the second window holds is what the first one saved.
  EXPECT_EQ(SnapshotBytes(*b), test::ReadFile(file));
}

// A project of `version` built field by field; the records come from their own classes.
std::string ProjectOfVersion(int32_t version, const TVare& src, int32_t internalStandard) {
  TByteWriter pre, gate, plate, legend;
  src.Pregate->SaveToStream(pre);
  src.MainGate->SaveToStream(gate);
  src.Plate->SaveToStream(plate);
  src.Plate->ConToStream(legend);
  auto raw = [](const TByteWriter& w) { return std::string(w.Bytes().begin(), w.Bytes().end()); };
  // Strings are a 4-byte length followed by each character widened to two bytes.
  auto str = [](Bytes& b, std::string_view s) {
    b.UInt(uint32_t(s.size()), 4);
    for (char c : s) b.UInt(uint8_t(c), 2);
  };
  Bytes b;
  b.UInt(uint32_t(version), 4).Append(raw(pre)).Append(raw(gate));
  b.F32(3).UInt(1, 4).UInt(3, 4).F32(4.5f).F32(18);
  // The flag written here is 0, so UsePeaks ends true only for version 1, which has no flag.
  if (version > 1) b.U8(0).Append(raw(plate));
  if (version > 2) {
    b.UInt(uint32_t(internalStandard), 4).UInt(0, 4);
    str(b, "2.5");
    str(b, "8");
  }
  if (version > 3) b.F32(0.2f).U8(1);
  if (version > 4) b.UInt(1, 4);
  if (version > 5) {
    b.UInt(0, 4);
    // Of these four strings, the second and third are the ones expected as RangePercent and
    // RangeMinimumPercent.
    str(b, "150");
    str(b, "33");
    str(b, "7");
    str(b, "99");
  }
  if (version > 6) b.U8(1).Append(raw(legend));
  return b.str();
}

TEST(ProjectFile, EveryOlderVersionLoadsItsFieldsAndKeepsTheRest) {
  AnalysedPlate a;
  a.vare->Plate->SetConcentration(0, 0, "from the project");
  // Each version gets a fresh plate whose INFO concentration file supplies "from INFO". A legend
  // that the project lacks therefore shows the plate's own legend.
  for (int32_t version = 1; version <= 7; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    TempDir plateDir;
    test::WriteDnaPlate(plateDir.path());
    std::filesystem::create_directories(plateDir.path() / "INFO");
    test::WriteFile(plateDir.path() / "INFO" / kConcentrationFile,
                    "V2\r\n 2.00000000000000E+0000,14\r\nfrom INFO\r\n");
    auto b = OpenOn(plateDir.path());
    // Copied before loading, so fields an older version lacks can be checked against their earlier
    // values.
    const THybridInputs before = b->Options.Hybrid;
    const auto file = plateDir.path() / "v.qprj";
    // The internal standard index lies beyond the peak list: the selection stays as it was.
    test::WriteFile(file, ProjectOfVersion(version, *a.vare, 99));
    b->LoadProject(file);

    EXPECT_EQ(b->MainGate->GetCount(), a.vare->MainGate->GetCount());
    EXPECT_EQ(b->Options.ClusterAmt, 3);
    EXPECT_EQ(b->Options.ClusterMetric, 1);
    EXPECT_EQ(b->Options.InterClusterDistance, 3);
    EXPECT_DOUBLE_EQ(b->Options.IgnoranceLevel, 4.5);
    EXPECT_EQ(b->Options.Hybrid.HaploidSet, 18);
    EXPECT_EQ(b->Options.UsePeaks, version <= 1);
    EXPECT_EQ(b->Options.Hybrid.InternalStandardPeak, before.InternalStandardPeak);
    EXPECT_EQ(b->Options.Hybrid.CValue, version > 2 ? "2.5" : before.CValue);
    EXPECT_EQ(b->Options.Hybrid.PloidyStd, version > 2 ? "8" : before.PloidyStd);
    EXPECT_EQ(b->Options.Hybrid.UseMedian, version > 3);
    EXPECT_EQ(b->Options.Hybrid.Mode, version > 4 ? hmAneuploidyTest : before.Mode);
    // "20" and "10" are the values a freshly opened window holds.
    EXPECT_EQ(b->Options.RangePercent, version > 5 ? "33" : "20");
    EXPECT_EQ(b->Options.RangeMinimumPercent, version > 5 ? "7" : "10");
    EXPECT_EQ(b->LegendTable->GetCell(1, 0), version > 6 ? "from the project" : "from INFO");
    EXPECT_EQ(b->Plate->Well(0, 1)->WellType, version > 1 ? TWellType{wtInternalStandard} : TWellType{});
  }
}

TEST(ProjectFile, ADamagedProjectLeavesTheAnalysisUntouched) {
  AnalysedPlate a;
  const std::string good = SnapshotBytes(*a.vare);
  const TProjectFile parts = ParseProject(good, pt96);
  // The version's 4 bytes plus both gate records. plateStart adds the five 4-byte numbers and one
  // byte for the use-peaks flag. The legend is the last record, so legendStart counts back from
  // the end.
  const size_t gateEnd = 4 + parts.PregateRecord.size() + parts.MainGateRecord.size();
  const size_t plateStart = gateEnd + 4 * 5 + 1;
  const size_t legendStart = good.size() - parts.LegendRecord.size();

  // The window that loads it has an analysis of its own.
  TempDir other;
  test::WriteDnaPlate(other.path());
  auto b = OpenOn(other.path());
  b->AutoGating();
  b->SetClusterAmount(1);
  b->Options.Hybrid.CValue = "3.3";
  b->Plate->SetConcentration(1, 1, "mine");
  b->RefreshAll();
  const std::string before = SnapshotBytes(*b);
  const auto levels = Levels(*b);

  struct Cut {
    const char* where;
    size_t length;
    const char* message;
  };
  // Each cut keeps only the first length bytes. A null message accepts any text starting with
  // kStreamReadError. For example, the cluster metric starts at gateEnd+4, so a cut at gateEnd+6
  // ends two bytes into that integer. The C-value cut skips the plate record and two 4-byte
  // integers, then keeps the string's 4-byte length and one byte of its first character.
  const Cut cuts[] = {
      {"inside the version", 2, kStreamReadErrorInteger},
      {"after the version", 4, nullptr},
      {"inside the pre-gates", 4 + parts.PregateRecord.size() / 2, nullptr},
      {"inside the band gates", 4 + parts.PregateRecord.size() + parts.MainGateRecord.size() / 2, nullptr},
      {"inside the cluster amount", gateEnd + 2, kStreamReadError},
      {"inside the cluster metric", gateEnd + 6, kStreamReadErrorInteger},
      {"before use peaks", plateStart - 1, kStreamReadError},
      {"inside the plate", plateStart + parts.PlateRecord.size() / 2, nullptr},
      {"inside the C-value", plateStart + parts.PlateRecord.size() + 8 + 5, nullptr},
      {"inside the legend", legendStart + parts.LegendRecord.size() / 2, nullptr},
      {"one byte short", good.size() - 1, nullptr},
  };
  // The same window loads every cut. Its snapshot and levels must still equal the originals after
  // each failure, so no part of a failed load may be applied.
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.where);
    const auto file = other.path() / "cut.qprj";
    test::WriteFile(file, good.substr(0, c.length));
    try {
      b->LoadProject(file);
      ADD_FAILURE() << "no error";
    } catch (const EStreamReadError& e) {
      if (c.message)
        EXPECT_STREQ(e.what(), c.message);
      else
        EXPECT_TRUE(std::string(e.what()).starts_with(kStreamReadError)) << e.what();
    }
    EXPECT_EQ(SnapshotBytes(*b), before);
    EXPECT_EQ(Levels(*b), levels);
  }

  // Garbled: a plate record of an unknown version.
  std::string garbled = good;
  // The file keeps its full length, so only the check on the plate record's content can reject it.
  garbled[plateStart] = char(99);
  const auto file = other.path() / "garbled.qprj";
  test::WriteFile(file, garbled);
  EXPECT_THROW(b->LoadProject(file), EStreamReadError);
  EXPECT_EQ(SnapshotBytes(*b), before);
}

TEST(ProjectFile, WrongExtensionOrMissingFileIsOnlyAMessage) {
  AnalysedPlate a;
  const std::string before = SnapshotBytes(*a.vare);
  const auto txt = a.dir.path() / "project.txt";
  test::WriteFile(txt, SnapshotBytes(*a.vare));
  // A wrong extension and a missing file only show a message and throw nothing; the snapshot check
  // below shows nothing was loaded.
  a.vare->LoadProject(txt);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Wrong File Extention"});
  a.vare->LoadProject(a.dir.path() / "absent.qprj");
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Project File can not be found!"});
  EXPECT_EQ(SnapshotBytes(*a.vare), before);
}

TEST(ProjectFile, DefaultProjectEnablesLoadDefaultAndAsksBeforeOverwriting) {
  TempDir dir;
  test::WriteDnaPlate(dir.path());
  // This test writes into the plate's INFO folder, so the window is opened with writeFiles set.
  auto v = OpenOn(dir.path(), true);
  EXPECT_FALSE(v->LoadDefaultEnabled());
  EXPECT_TRUE(v->DefaultProjectFile().empty());
  v->AutoGating();
  v->SaveDefaultProject();
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Saved!"});
  EXPECT_TRUE(v->LoadDefaultEnabled());
  const auto file = dir.path() / "INFO" / kDefaultProjectFile;
  ASSERT_EQ(v->DefaultProjectFile(), file);
  const std::string saved = test::ReadFile(file);

  std::vector<std::string> asked;
  // Answering no must keep the existing default file byte for byte and show no "Saved!".
  v->OnConfirm = [&asked](const std::string& q) {
    asked.push_back(q);
    return false;
  };
  // Clears the gates, so the later LoadDefaultProject is what brings them back.
  v->NewBtnClick();
  v->SaveDefaultProject();
  EXPECT_EQ(asked, std::vector<std::string>{"Default File Exists. Owerrite?"});
  EXPECT_TRUE(TakeShownMessages().empty());
  EXPECT_EQ(test::ReadFile(file), saved);

  // "LD" brings the gates back.
  ASSERT_EQ(v->MainGate->GetCount(), 0);
  v->LoadDefaultProject();
  EXPECT_GT(v->MainGate->GetCount(), 0);
}

TEST(ProjectFile, CurrentProjectIsWrittenOnLeavingAndReadOnOpening) {
  TempDir dir;
  test::WriteDnaPlate(dir.path());
  int32_t gates = 0;
  {
    // Leaving this scope destroys the window, which writes the current project. Reopening with
    // useCurrent reads it back.
    auto v = OpenOn(dir.path(), true, true);
    v->AutoGating();
    gates = v->MainGate->GetCount();
    ASSERT_GT(gates, 0);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "INFO" / kCurrentProjectFile));
  auto again = OpenOn(dir.path(), true, true);
  EXPECT_EQ(again->MainGate->GetCount(), gates);

  // A window that writes nothing leaves the plate's current project alone.
  const std::string kept = test::ReadFile(dir.path() / "INFO" / kCurrentProjectFile);
  {
    auto quiet = OpenOn(dir.path(), false, true);
    // The window was opened without writeFiles. Clearing its gates and destroying it must not
    // overwrite the current project the first window wrote.
    quiet->NewBtnClick();
  }
  EXPECT_EQ(test::ReadFile(dir.path() / "INFO" / kCurrentProjectFile), kept);
}

TEST(ProjectFile, DamagedCurrentProjectOpensThePlateFreshAndSaysWhy) {
  TempDir dir;
  test::WriteDnaPlate(dir.path());
  std::filesystem::create_directories(dir.path() / "INFO");
  // A file far shorter than any complete project.
  test::WriteFile(dir.path() / "INFO" / kCurrentProjectFile, std::string("\x07\x00\x00\x00\x05", 5));
  // Built directly rather than through OpenOn, so the load errors are still in the list when they
  // are checked.
  TVare v(nullptr, false);
  v.LoadContext.DecodedWellsWithoutMap = true;
  v.OpenPlate(dir.path(), true);
  EXPECT_TRUE(v.DataLoaded());
  const auto errors = TErrorList::TakeAll();
  bool reported = false;
  // The plate must still load, and at least one collected error must mention the stream read
  // failure.
  for (const auto& e : errors) reported = reported || e.find("Stream Read Error") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(ProjectFile, UnwritableFolderKeepsTheOldFileAndSaysSo) {
  AnalysedPlate a;
  const auto locked = a.dir.path() / "locked";
  std::filesystem::create_directories(locked);
  const auto file = locked / "p.qprj";
  test::WriteFile(file, "old");
  if (!MakeReadOnly(locked)) {
    // Write permission is given back before skipping, so the temporary folder can still be
    // removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this process may write into read-only folders (running as root)";
  }
  try {
    // The failure is thrown as EExportError rather than shown, and the old content must stay in
    // place.
    a.vare->WriteProject(file);
    ADD_FAILURE() << "no error";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "Can not save, no write permission!");
  }
  EXPECT_EQ(test::ReadFile(file), "old");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(ProjectFile, LegendTableSaveReportsEachOutcome) {
  TVare empty(nullptr, false);
  // Without a loaded plate nothing is saved, only a message is shown.
  empty.SaveLegendTable(false);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"No data loaded"});

  AnalysedPlate a;
  a.vare->SaveLegendTable(false);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Saved!"});
  const std::string text = test::ReadFile(a.dir.path() / "INFO" / kConcentrationFile);
  EXPECT_NE(text.find("leaf sample"), std::string::npos);
  // With true the save shows no message.
  a.vare->SaveLegendTable(true);
  EXPECT_TRUE(TakeShownMessages().empty());

  // A file where the INFO folder should be: nothing can be written there.
  TempDir plain;
  test::WriteDnaPlate(plain.path());
  auto v = OpenOn(plain.path());
  // A plain file named INFO means nothing can be created inside it. The save reports this with the
  // write-permission message.
  std::filesystem::remove_all(plain.path() / "INFO");
  test::WriteFile(plain.path() / "INFO", "not a folder");
  v->SaveLegendTable(false);
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Can not save, no write permission!"});
}

TEST(ProjectFile, OptionsOfTheDialogsAreWrittenAtOnceAndReadAtStart) {
  TempDir home;
  const auto iniFile = home.path() / "quorix.ini";
  {
    // With an ini file each setter writes through at once. The second TIniFile opened on the same
    // file already sees the values while the first window is alive.
    TIniFile ini(iniFile);
    TVare v(&ini, true);
    v.SetExcelTemplate("t.xlsx");
    v.SetSheetName("Sheet9");
    v.SetSheetRow("4");
    v.SetSheetCol("C");
    v.SetLastPath(TLastPath::SaveProjectDir, "p");
    v.SetLastPath(TLastPath::BrennDir, "b");
    v.SetLastPath(TLastPath::SpilltableName, "s.csv");
    // Written at the change, not at exit.
    TIniFile now(iniFile);
    EXPECT_EQ(now.ReadString("Main", "SheetName", ""), "Sheet9");
    EXPECT_EQ(now.ReadString("Main", "BrennDir", ""), "b");
  }
  TIniFile ini(iniFile);
  // Opened without writeFiles, the window still reads every option back from the ini file.
  TVare v(&ini, false);
  EXPECT_EQ(v.Options.ExTempEdit, "t.xlsx");
  EXPECT_EQ(v.Options.SheetName, "Sheet9");
  EXPECT_EQ(v.Options.SheetRow, "4");
  EXPECT_EQ(v.Options.SheetCol, "C");
  EXPECT_EQ(v.GetLastPath(TLastPath::SaveProjectDir), "p");
  EXPECT_EQ(v.GetLastPath(TLastPath::SpilltableName), "s.csv");
  EXPECT_EQ(v.ProjectStartFolder(), std::filesystem::path("p"));
}

TEST(LegendPage, LocksCopyAnEditAndOnlySaveReachesTheWells) {
  AnalysedPlate a;
  TVare& v = *a.vare;
  // Checking Lock Hor after Lock Vert leaves only the horizontal lock active.
  v.SetLockVert(true);
  v.SetLockHor(true);
  EXPECT_FALSE(v.LockVert) << "checking Lock Hor unchecks Lock Vert";
  // With the horizontal lock, an edit is copied along its row to the later columns but not to
  // earlier columns or other rows.
  v.EditLegendCell(10, 6, "x");
  EXPECT_EQ(v.LegendTable->GetCell(12, 6), "x");
  EXPECT_EQ(v.LegendTable->GetCell(10, 7), "");
  EXPECT_EQ(v.LegendTable->GetCell(9, 6), "");
  v.SetLockHor(false);
  v.SetLockVert(true);
  // With the vertical lock, an edit is copied down its column to the later rows but not to earlier
  // rows or other columns.
  v.EditLegendCell(3, 5, "y");
  EXPECT_EQ(v.LegendTable->GetCell(3, 7), "y");
  EXPECT_EQ(v.LegendTable->GetCell(4, 5), "");
  EXPECT_EQ(v.LegendTable->GetCell(3, 4), "");
  EXPECT_EQ(v.Plate->Well(6, 9)->Legend, "") << "not before Save";
  v.SaveLegendTable(true);
  EXPECT_EQ(v.Plate->Well(6, 9)->Legend, "x");

  // Fills each cell from its well's file name; a well without a file stays empty.
  v.UseFileNamesAsLegend();
  EXPECT_EQ(v.LegendTable->GetCell(1, 0), "P_A01");
  EXPECT_EQ(v.LegendTable->GetCell(12, 7), "P_H12");
  EXPECT_EQ(v.LegendTable->GetCell(5, 0), "") << "a well without a file";

  const auto file = v.LegendDialogFolder() / "layout.csv";
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
  // Exporting records both the file and its folder as last paths. Another window then imports the
  // table, and a missing file leaves that window's table as it was.
  v.ExportLegendTable(file);
  EXPECT_EQ(v.GetLastPath(TLastPath::ConFileName), file.string());
  EXPECT_EQ(v.GetLastPath(TLastPath::SaveConDir), file.parent_path().string());
  auto b = OpenOn(a.dir.path());
  b->ImportLegendTable(file);
  EXPECT_EQ(b->LegendTable->GetCell(12, 7), "P_H12");
  b->ImportLegendTable(a.dir.path() / "absent.csv");
  EXPECT_EQ(b->LegendTable->GetCell(12, 7), "P_H12") << "a missing file changes nothing";
}

TEST(ProjectFile, ExtensionIsTestedInAnyCase) {
  // The comparison ignores case, looks only at the last extension and rejects a bare name with no
  // dot.
  EXPECT_TRUE(HasProjectExtension("a/b.qprj"));
  EXPECT_TRUE(HasProjectExtension("b.QpRj"));
  EXPECT_FALSE(HasProjectExtension("b.qprj.bak"));
  EXPECT_FALSE(HasProjectExtension("qprj"));
}

}  // namespace
}  // namespace quorix
