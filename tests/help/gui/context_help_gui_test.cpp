// Context help on a small window of its own: callouts on entering controls, the "?" and "EditHelp"
// boxes, the editor opened from a callout, and the help file it writes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "help/gui/context_help_hooks.h"
#include "help/gui/help_edit.h"
#include "help/gui/help_popup.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

// A plate window in miniature: two named controls with help, one without, one unnamed.
class TTestWindow : public QWidget {
 public:
  // Shows the window and waits until it is exposed before any test sends events or reads global
  // positions.
  TTestWindow() {
    setObjectName("TestWindow");
    auto* layout = new QVBoxLayout(this);
    open = new QPushButton("Open", this);
    open->setObjectName("OpenButton");
    name = new QLineEdit(this);
    name->setObjectName("NameEdit");
    close = new QPushButton("Close", this);
    close->setObjectName("CloseButton");
    // This button gets no object name; one test checks that it never shows help.
    unnamed = new QPushButton("unnamed", this);
    // The switch boxes are laid out first; tests click their '?' and EditHelp boxes to flip the
    // switches.
    switches = new THelpSwitchBoxes(this);
    for (QWidget* w :
         {static_cast<QWidget*>(switches), static_cast<QWidget*>(open), static_cast<QWidget*>(name),
          static_cast<QWidget*>(close), static_cast<QWidget*>(unnamed)})
      layout->addWidget(w);
    resize(300, 240);
    show();
    (void)QTest::qWaitForWindowExposed(this);
  }
  QPushButton* open;
  QLineEdit* name;
  QPushButton* close;
  QPushButton* unnamed;
  THelpSwitchBoxes* switches;
};

class ContextHelpGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears messages left by earlier tests, so the unreadable-file test sees only its own.
    TakeShownMessages();
    // OpenButton has two lines and is marked Show, NameEdit is hidden, and CloseButton has no
    // record at all.
    test::WriteFile(
        File(),
        "<Data><Form><Name>TestWindow</Name><Controls>"
        "<Control><Name>OpenButton</Name><Show>True</Show>"
        "<Memo><Line>Opens a plate folder.</Line><Line>One FCS file per well.</Line></Memo></Control>"
        "<Control><Name>NameEdit</Name><Show>False</Show>"
        "<Memo><Line>The plate's name.</Line></Memo></Control>"
        "</Controls></Form></Data>");
    // The help object is one instance shared by all tests, so each test resets the file and both
    // switches before building and attaching its window.
    Help().UseHelpFile(File());
    Help().SetShowAllHelp(false);
    Help().SetHelpEditMode(false, nullptr);
    window = std::make_unique<TTestWindow>();
    AttachContextHelp(window.get());
  }
  void TearDown() override {
    // Hides the shared popup and editor, so a later test does not start with them visible.
    Help().Editor()->hide();
    Help().Popup()->hide();
  }
  static TContextHelp& Help() { return TContextHelp::Instance(); }
  std::filesystem::path File() const { return dir.path() / "quorix.xml"; }
  // The mouse enters `w` at its centre.
  static void Enter(QWidget* w) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    // The event carries the local, window and global positions and goes straight to the control,
    // so no real mouse movement is needed.
    QEnterEvent e(local, w->mapTo(w->window(), local), w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
  }
  static bool PopupShows(const QString& firstLine) {
    return Help().Popup()->isVisible() && !Help().Popup()->Lines().isEmpty() &&
           Help().Popup()->Lines().first() == firstLine;
  }
  test::TempDir dir;
  std::unique_ptr<TTestWindow> window;
};

TEST_F(ContextHelpGui, CalloutShowsMarkedTextsAndTheRestOnlyWithQuestionMark) {
  Enter(window->open);
  ASSERT_TRUE(PopupShows("Opens a plate folder.")) << "a record marked Show always shows";
  EXPECT_EQ(Help().Popup()->objectName(), "MyHelpPopup");
  EXPECT_EQ(Help().Popup()->Lines().size(), 2);
  EXPECT_NE(Help().Popup()->Arrow(), haNone);
  // Its size follows the text: (lines + 1) line heights plus the arrow.
  const QFontMetrics fm(Help().Popup()->font());
  // Two lines plus one make three line heights, and the arrow adds its length.
  EXPECT_EQ(Help().Popup()->height(), fm.height() * 3 + kHelpArrowLength);
  const QImage shot = Help().Popup()->grab().toImage();
  // A blank corner of the panel, away from the arrow and the text.
  const int y = Help().Popup()->Arrow() == haTop ? shot.height() - 4 : 4;
  // The mask drops the alpha byte, so only the RGB colour is compared.
  EXPECT_EQ(shot.pixelColor(shot.width() - 4, y).rgb() & 0xFFFFFF, 0xFFE4C4u) << "bisque panel";

  Enter(window->name);
  EXPECT_FALSE(Help().Popup()->isVisible()) << "not marked Show and '?' is off";
  Enter(window->close);
  EXPECT_FALSE(Help().Popup()->isVisible()) << "no record";

  window->switches->ShowAllBox()->click();
  EXPECT_TRUE(Help().Switches().ShowAllHelp);
  Enter(window->name);
  EXPECT_TRUE(PopupShows("The plate's name."));
  Enter(window->close);
  // With '?' on, a control still needs a record.
  EXPECT_FALSE(Help().Popup()->isVisible()) << "'?' shows only controls that have a text";
  window->switches->ShowAllBox()->click();
  EXPECT_FALSE(Help().Switches().ShowAllHelp);
}

TEST_F(ContextHelpGui, EditModeShowsEveryNamedControlAndTheEditorSavesTheFile) {
  window->switches->EditBox()->click();
  ASSERT_TRUE(Help().Switches().HelpEditMode);
  Enter(window->close);
  // In edit mode the placeholder names the control by its object name, and there is no arrow.
  ASSERT_TRUE(PopupShows("No help for \"CloseButton\""));
  EXPECT_EQ(Help().Popup()->Arrow(), haNone);
  const QRect closeRect(window->close->mapToGlobal(QPoint(0, 0)), window->close->size());
  // A tolerance of one pixel allows for rounding when centring.
  EXPECT_NEAR(Help().Popup()->geometry().center().y(), closeRect.center().y(), 1) << "centred on the control";

  Enter(window->switches->EditBox());
  ASSERT_TRUE(Help().Popup()->isVisible());
  const QRect boxRect(window->switches->EditBox()->mapToGlobal(QPoint(0, 0)),
                      window->switches->EditBox()->size());
  // On the EditHelp box itself, the popup sits directly below the box.
  EXPECT_EQ(Help().Popup()->geometry().top(), boxRect.bottom() + 1) << "below the EditHelp box";

  // A click on the callout opens the editor for that control, empty (the placeholder is no text).
  Enter(window->close);
  QTest::mouseClick(Help().Popup(), Qt::LeftButton, {}, QPoint(10, 10));
  THelpEdit* editor = Help().Editor();
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "Help Editor");
  EXPECT_FALSE(Help().Popup()->isVisible());
  // The editor opens empty and unticked, because the control has no record and the placeholder is
  // no text.
  EXPECT_TRUE(editor->Memo()->toPlainText().isEmpty());
  EXPECT_FALSE(editor->AlwaysShowBox()->isChecked());

  editor->Memo()->setPlainText("Closes the plate.\nThe project is saved first.");
  editor->AlwaysShowBox()->setChecked(true);
  // Save hides the dialog as Accepted, stores the lines and the tick in the record, and writes the
  // help file.
  QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  const THelpRecord* record = Help().Data().FindHelpRecord("TestWindow", "CloseButton");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Show);
  EXPECT_EQ(record->Value, (std::vector<std::string>{"Closes the plate.", "The project is saved first."}));
  THelpData onDisk(File());
  ASSERT_TRUE(onDisk.LoadHelp());
  ASSERT_NE(onDisk.FindHelpRecord("TestWindow", "CloseButton"), nullptr);
  // The save also leaves a copy of the previous file with the .bac suffix.
  EXPECT_TRUE(std::filesystem::exists(File().string() + ".bac")) << "the first save keeps the old file";

  // Out of edit mode the new text shows by itself (it is marked Always Show).
  window->switches->EditBox()->click();
  EXPECT_FALSE(Help().Switches().HelpEditMode);
  Enter(window->close);
  EXPECT_TRUE(PopupShows("Closes the plate."));

  // An emptied memo removes the text again.
  Help().SetHelpEditMode(true, window->switches->EditBox());
  Enter(window->close);
  QTest::mouseClick(Help().Popup(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(editor->Memo()->toPlainText(), "Closes the plate.\nThe project is saved first.");
  // A memo of only whitespace counts as empty; saving it removes the record from memory and from
  // the file.
  editor->Memo()->setPlainText("   \n");
  QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(Help().Data().FindHelpRecord("TestWindow", "CloseButton"), nullptr);
  THelpData after(File());
  ASSERT_TRUE(after.LoadHelp());
  EXPECT_EQ(after.FindHelpRecord("TestWindow", "CloseButton"), nullptr);
}

TEST_F(ContextHelpGui, CloseLeavesTheTextAsItWas) {
  Help().SetHelpEditMode(true, nullptr);
  Enter(window->open);
  QTest::mouseClick(Help().Popup(), Qt::LeftButton, {}, QPoint(10, 10));
  Help().Editor()->Memo()->setPlainText("changed");
  QTest::mouseClick(Help().Editor()->CloseButton(), Qt::LeftButton);
  EXPECT_EQ(Help().Editor()->result(), QDialog::Rejected);
  // Close returns Rejected and leaves the record as loaded; the missing .bac shows that no file
  // was written.
  EXPECT_EQ(Help().Data().FindHelpRecord("TestWindow", "OpenButton")->Value[0], "Opens a plate folder.");
  EXPECT_FALSE(std::filesystem::exists(File().string() + ".bac")) << "nothing was saved";
}

TEST_F(ContextHelpGui, UnnamedAndDetachedControlsShowNothing) {
  Help().SetHelpEditMode(true, nullptr);
  Enter(window->unnamed);
  EXPECT_FALSE(Help().Popup()->isVisible()) << "only controls with an object name carry help";
  DetachContextHelp(window.get());
  Help().SetHelpEditMode(false, nullptr);  // re-attaches every top-level window of the program
  // A second detach undoes that re-attachment, so the next Enter meets a detached window.
  DetachContextHelp(window.get());
  Enter(window->open);
  EXPECT_FALSE(Help().Popup()->isVisible());
  // Attaching again restores the callouts.
  AttachContextHelp(window.get());
  Enter(window->open);
  EXPECT_TRUE(PopupShows("Opens a plate folder."));
}

TEST_F(ContextHelpGui, AnUnreadableHelpFileIsReportedOnceAndLeavesNoTexts) {
  // The XML is cut off, so loading fails.
  test::WriteFile(File(), "<Data><Form>");
  Help().UseHelpFile(File());
  // The failure is reported once, with the file's path.
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{"Error in " + File().string()});
  AttachContextHelp(window.get());
  Help().SetShowAllHelp(true);
  Enter(window->open);
  EXPECT_FALSE(Help().Popup()->isVisible());
  // Entering a control with '?' on does not report the error again.
  EXPECT_TRUE(TakeShownMessages().empty()) << "said once";
  // Resets the switch on the shared instance.
  Help().SetShowAllHelp(false);
}

}  // namespace
}  // namespace quorix
