#pragma once
// Context help for any window: a window calls AttachContextHelp(this) once its controls exist, and
// every descendant widget with an object name then shows its help callout when the mouse enters it.
// The window is named by its object name (its class name when it has none), the controls by theirs.
// The "?" and "EditHelp" boxes (THelpSwitchBoxes) switch every attached window at once.

#include <QCheckBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "help/context_help.h"
#include "help/help_data.h"

namespace quorix {

class THelpEdit;
class THelpPopup;

class TContextHelp : public QObject {
  Q_OBJECT

 public:
  // The program-wide instance; the help file is read when it is first asked for.
  static TContextHelp& Instance();
  ~TContextHelp() override;

  THelpData& Data();
  // Another help file (tests, a lab's shared copy): the texts are read from it anew.
  void UseHelpFile(const std::filesystem::path& file);

  // Hooks every named control of `window`; calling it again hooks controls added since.
  void Attach(QWidget* window);
  // Unhooks the window's controls and forgets the window.
  void Detach(QWidget* window);
  void AttachAll();
  void DetachAll();

  void SetShowAllHelp(bool on);
  // `target` is the "EditHelp" box: in edit mode its own callout opens below it.
  void SetHelpEditMode(bool on, QWidget* target);
  const THelpSwitches& Switches() const { return switches_; }

  THelpPopup* Popup() const { return popup_.get(); }
  THelpEdit* Editor() const { return editor_.get(); }
  // The control whose callout is shown (or was shown last), with its window and control names.
  QWidget* CurrentControl() const { return current_; }
  static std::string WindowName(const QWidget* window);

 signals:
  void SwitchesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TContextHelp();
  void EnsureData();
  QWidget* WindowOf(QWidget* control) const;
  void ShowFor(QWidget* control, const QPoint& globalMouse);
  void OpenEditor();
  void HideWhenLeft();

  std::unique_ptr<THelpData> data_;
  std::filesystem::path file_;
  THelpSwitches switches_;
  QPointer<QWidget> editTarget_;
  QList<QPointer<QWidget>> windows_;
  std::unique_ptr<THelpPopup> popup_;
  std::unique_ptr<THelpEdit> editor_;
  QTimer hideTimer_;
  // What the callout shows: the control, its names, the record's lines and flag, the mouse.
  QPointer<QWidget> current_;
  std::string currentWindow_, currentControl_;
  THelpPopupText currentText_;
  QPoint mouse_;
};

void AttachContextHelp(QWidget* window);
void DetachContextHelp(QWidget* window);
void AttachContextHelpAll();
void DetachContextHelpAll();
void SetShowAllHelp(bool on);
void SetHelpEditMode(bool on, QWidget* target);

// The "?" and "EditHelp" check boxes of a window's tool bar, kept in step with the program-wide
// switches.
class THelpSwitchBoxes : public QWidget {
  Q_OBJECT

 public:
  explicit THelpSwitchBoxes(QWidget* parent = nullptr);
  QCheckBox* ShowAllBox() const { return showAll_; }
  QCheckBox* EditBox() const { return edit_; }

 private:
  void Sync();
  QCheckBox* showAll_;
  QCheckBox* edit_;
};

}  // namespace quorix
