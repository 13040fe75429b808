/*
 * Checks the PDF report command end to end by running WriteReportPdf on several plates and paths.
 * The cases are the shared standards plate, a bare simulated plate, bad folders and paths, and
 * plates with one damaged well file. Each case compares the returned status, the error text,
 * TReportPdfInfo and the files left on disk with what it expects. When poppler-utils are
 * installed, the PDF's extracted text is searched in reading order with FindInOrder and each
 * rendered page is checked for ink; otherwise those checks skip after the file checks. The last
 * test checks how paper is chosen from page sizes and from the C locale.
 */
#include "report/gui/report_pdf.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <map>

#include "infra/atomic_file.h"
#include "infra/error_list.h"
#include "plate_events/plate_data.h"
#include "plate_events/plate_simulator.h"
#include "poppler.h"
#include "report/gui/page_output.h"
#include "report/standards_plate.h"
#include "support/damaged_fcs.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::TempDir;

// Name, size and time of every file under the folder.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> Listing(
    const std::filesystem::path& dir) {
  // Keyed by full path, so two listings are equal only when the same regular files exist with the
  // same size and modification time.
  std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
  return out;
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  // The iterator's order is unspecified, but callers compare only against one expected name or an
  // empty list, so order never matters.
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Position of each word after the previous one in `text`; npos when one is missing.
size_t FindInOrder(const std::string& text, const std::vector<std::string>& words, size_t from,
                   std::string& missing) {
  // Each search starts just past the previous match, so words must appear in the given order and
  // cannot overlap; for example, {"ab", "c"} in "xabc" match at 1 and 3 and the result is 4. With
  // no words the result is `from` itself.
  for (const auto& w : words) {
    const size_t at = text.find(w, from);
    if (at == std::string::npos) {
      missing = w;
      return std::string::npos;
    }
    from = at + w.size();
  }
  return from;
}

class ReportPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves only the single failure OpenWithHybrid adds when the shared plate cannot be
    // built, instead of one more per test.
    if (!test::StandardsPlate().ok) GTEST_SKIP() << "the plate with standards could not be set up";
  }
  TempDir out;
};

TEST_F(ReportPdf, HybridReportHoldsTheTableAsTextInOrderOnPagesThatRender) {
  const auto& plate = test::StandardsPlate();
  // Taken before writing, so the comparison below catches any file the command adds to or changes
  // in the plate folder.
  const auto before = Listing(plate.dir.path());
  const auto pdf = out.path() / "report.pdf";
  std::string error;
  TReportPdfInfo info;
  ASSERT_EQ(WriteReportPdf(pdf, false, plate.dir.path(), error, &info), kReportOk) << error;
  EXPECT_EQ(FileNames(out.path()), std::vector<std::string>{"report.pdf"}) << "no temporary file is left";
  EXPECT_EQ(Listing(plate.dir.path()), before) << "nothing is written into the plate folder";
  const THybridState& st = plate.vare->Hybrid();
  // Ceiling division of the rows after the first 18 into pages of 27: 45 rows give 1 + (45 - 18 +
  // 26) / 27 = 1 + 53 / 27 = 2 pages, and 18 or fewer give 1 because the numerator stays below 27.
  EXPECT_EQ(info.Pages, 1 + (int(st.Table.size()) - 18 + 26) / 27)
      << "A4: 18 rows on the first page, 27 after";

  // The file checks above still run without the PDF tools; only the text and picture checks below
  // need them.
  if (!test::HavePoppler()) GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are not installed";
  const auto text = test::PdfText(pdf);
  ASSERT_TRUE(text);
  std::string missing;
  // The returned position becomes the start for the rows, so no row can match text printed before
  // the table header.
  size_t at = FindInOrder(*text,
                          {"Report for : " + plate.vare->Data()->GetShortName(), "Internal Standard Peak",
                           "C16", "Sample Ploidy Level", "Ratio", "C_Value", "Ploidity"},
                          0, missing);
  ASSERT_NE(at, std::string::npos) << "missing " << missing;
  // Every sample's name, ratio, C-value and ploidy level, row after row.
  for (size_t r = 0; r < st.Table.size(); ++r) {
    const auto& row = st.Table[r];
    // Searching from the previous row's match proves both the row order and the order of columns
    // 0, 3, 5 and 6 within each row.
    at = FindInOrder(*text, {row[0], row[3], row[5], row[6]}, at, missing);
    ASSERT_NE(at, std::string::npos) << "row " << r << ": missing " << missing;
  }
  const auto pages = test::PdfPages(pdf, 40);
  ASSERT_EQ(int(pages.size()), info.Pages);
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_GT(test::InkShare(pages[p]), 0.001) << "page " << p + 1;
  // The height over width of the first rendered page must be 297 / 210 ≈ 1.414, the A4 ratio,
  // within 0.01.
  EXPECT_NEAR(double(pages[0].height()) / pages[0].width(), 297.0 / 210, 0.01) << "A4 in the C locale";
}

TEST_F(ReportPdf, WellsGridListsEveryWellWithData) {
  const auto& plate = test::StandardsPlate();
  const auto pdf = out.path() / "grid.pdf";
  std::string error;
  TReportPdfInfo info;
  ASSERT_EQ(WriteReportPdf(pdf, true, plate.dir.path(), error, &info), kReportOk) << error;
  EXPECT_GE(info.Pages, 2);
  if (!test::HavePoppler()) GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are not installed";
  const auto text = test::PdfText(pdf);
  ASSERT_TRUE(text);
  std::vector<std::string> names;
  for (const TSimWell& w : plate.truth)
    if (plate.vare->Plate->HasHisto(w.Row, w.Col)) names.push_back("\n" + w.Name + " ");
  std::string missing;
  EXPECT_NE(FindInOrder(*text, names, 0, missing), std::string::npos) << "missing" << missing;
  const auto pages = test::PdfPages(pdf, 40);
  ASSERT_EQ(int(pages.size()), info.Pages);
  for (size_t p = 0; p < pages.size(); ++p) EXPECT_GT(test::InkShare(pages[p]), 0.001) << "page " << p + 1;
}

TEST_F(ReportPdf, APlateWithoutHybridAnalysisGivesAReasonAndNoFile) {
  TempDir bare;
  // A fresh plate with no saved project, so no hybrid analysis is set up on it.
  test::WriteStandardsPlate(bare.path(), 96, 500, 3);
  const auto pdf = out.path() / "report.pdf";
  std::string error;
  EXPECT_EQ(WriteReportPdf(pdf, false, bare.path(), error), kReportNoHybrid);
  EXPECT_EQ(error, "the plate has no hybrid analysis: Set Internal Standard please.");
  EXPECT_TRUE(FileNames(out.path()).empty());
  // The wells grid needs no hybrid analysis.
  EXPECT_EQ(WriteReportPdf(pdf, true, bare.path(), error), kReportOk) << error;
}

// A plate opened without a project is analysed before it is printed; without levels there is
// nothing to print, never a page of zeros.
TEST_F(ReportPdf, APlateWithoutLevelsIsNeverPrintedAsZeros) {
  TempDir bare;
  test::WriteStandardsPlate(bare.path(), 96, 500, 3);
  TVare v(nullptr, false);
  v.LoadContext.DecodedWellsWithoutMap = true;
  // Opened as OpenWithHybrid opens the shared plate, but with no analysis run, so the wells have
  // no levels yet.
  v.OpenPlate(bare.path(), true);
  TErrorList::TakeAll();
  ASSERT_TRUE(v.DataLoaded());
  EXPECT_EQ(NothingToPrint(v), "no band gate could be placed on the plate: no levels to print");
  // Before analysis the well's level reads kNotAnalysed; after RunDefaultAnalysis both that text
  // and the reason go away.
  EXPECT_EQ(v.LevelText(0, 0), kNotAnalysed);
  v.RunDefaultAnalysis();
  EXPECT_EQ(NothingToPrint(v), "");
  EXPECT_NE(v.LevelText(0, 0), kNotAnalysed);
  EXPECT_EQ(NothingToPrint(TVare(nullptr, false)), "no plate is loaded");
}

TEST_F(ReportPdf, BadFoldersAndPathsGiveTheirReasonAndNoFile) {
  const auto& plate = test::StandardsPlate();
  TempDir empty;
  // A regular file in the output folder: one case puts the PDF under it, and every case must leave
  // it as the folder's only entry.
  WriteFileAtomic(out.path() / "notes.txt", "x");
  struct Case {
    const char* what;
    std::filesystem::path pdf, dir;
    int status;
    std::string reasonStart;
  };
  // Reasons are compared only as a prefix, so the system's own wording after the expected start
  // may vary.
  const Case cases[] = {
      {"a plate folder that is missing", out.path() / "a.pdf", out.path() / "nowhere", kReportNoPlate,
       (out.path() / "nowhere").string() + " is not a folder"},
      {"a folder without well files", out.path() / "a.pdf", empty.path(), kReportNoPlate,
       "no well file of " + empty.path().string() + " could be loaded"},
      {"a PDF in a folder that is missing", out.path() / "missing" / "a.pdf", plate.dir.path(),
       kReportNotWritten, "cannot write " + (out.path() / "missing" / "a.pdf").string() + ": the folder"},
      {"a PDF under a file", out.path() / "notes.txt" / "a.pdf", plate.dir.path(), kReportNotWritten,
       "cannot write"},
      {"a folder as the PDF", out.path(), plate.dir.path(), kReportNotWritten, "the PDF needs a file name"},
      {"a name the file system refuses", out.path() / (std::string(300, 'r') + ".pdf"), plate.dir.path(),
       kReportNotWritten, "cannot write " + (out.path() / (std::string(300, 'r') + ".pdf")).string() + ": "},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(WriteReportPdf(c.pdf, false, c.dir, error), c.status) << c.what;
    // substr keeps at most reasonStart.size() characters, so an error shorter than the expected
    // start cannot match.
    EXPECT_EQ(error.substr(0, c.reasonStart.size()), c.reasonStart) << c.what << ": " << error;
    EXPECT_EQ(FileNames(out.path()), std::vector<std::string>{"notes.txt"}) << c.what;
  }
}

// One damaged file first, in the middle or last of a simulated plate: the wells grid is still
// written, and the damaged file is named (or loaded as it was).
TEST(ReportPdfDamaged, OneDamagedFileNeverStopsTheWellsGrid) {
  TempDir base, out;
  TPlateSimOptions o;
  o.Events = 600;
  o.Seed = 9;
  // One good plate; each damaged variant is tried on a fresh copy of it, so no variant's damage
  // carries into the next.
  SimulatePlate(o, base.path());
  const std::string good = test::ReadFile(base.path() / "Plate1_A01.fcs");
  // The damaged bytes replace the first, a middle and the last well file in turn.
  for (const std::string file : {"Plate1_A01.fcs", "Plate1_E06.fcs", "Plate1_H12.fcs"}) {
    for (const auto& d : test::DamagedCopies(good)) {
      const std::string what = d.what + " as " + file;
      TempDir dir;
      for (const auto& e : std::filesystem::directory_iterator(base.path()))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.path() / e.path().filename());
      test::WriteFile(dir.path() / file, d.bytes);
      const auto pdf = out.path() / "grid.pdf";
      std::string error;
      TReportPdfInfo info;
      int status = -1;
      // Damaged input must neither throw out of WriteReportPdf nor stop the grid from being
      // written with kReportOk.
      ASSERT_NO_THROW(status = WriteReportPdf(pdf, true, dir.path(), error, &info)) << what;
      ASSERT_EQ(status, kReportOk) << what << ": " << error;
      EXPECT_TRUE(std::filesystem::exists(pdf)) << what;
      bool named = false;
      for (const auto& n : info.Notes) named = named || n.find(file) != std::string::npos;
      // Variants whose outcome is Any may load as they were, so only the other variants must be
      // named in a note.
      if (d.outcome != test::TDamageOutcome::Any) {
        EXPECT_TRUE(named) << what;
      }
      EXPECT_LE(info.Notes.size(), 1u) << what << ": only the damaged file is named";
      // Removed so the next variant's exists check sees only the file that variant wrote.
      std::filesystem::remove(pdf);
    }
  }
}

TEST(Paper, LetterWhereTheLocaleSaysLetterElseA4) {
  struct Case {
    int w, h;
    QPageSize::PageSizeId id;
  };
  const Case cases[] = {{216, 279, QPageSize::Letter},
                        {210, 297, QPageSize::A4},
                        {216, 356, QPageSize::A4},
                        {0, 0, QPageSize::A4}};
  // Only 216 x 279 mm maps to Letter; the 216 x 356 mm size and the zero size both get A4.
  for (const Case& c : cases) EXPECT_EQ(PaperForSizeMm(c.w, c.h).id(), c.id) << c.w << " x " << c.h;
  const char* all = std::getenv("LC_ALL");
  // Copied at once, because the string returned by getenv may change or go away when setenv runs.
  const std::string saved = all ? all : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(DefaultPaperSize().id(), QPageSize::A4) << "the C locale's paper is A4";
  // LC_ALL is restored, or removed if it was unset, so the forced C locale does not reach later
  // tests in this process.
  if (all)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace quorix
