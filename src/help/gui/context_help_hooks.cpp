/*
 * TContextHelp is a lazily created singleton that installs itself as an event filter on every
 * named control of the attached windows. On Enter it asks HelpPopupText for the callout and shows
 * it through THelpPopup. On Leave it starts a 400 ms timer whose timeout hides the popup unless
 * the cursor is on the popup or the control. Releasing the popup opens THelpEdit on the current
 * record. The switch setters re-hook windows and emit SwitchesChanged, which THelpSwitchBoxes uses
 * to mirror the check boxes.
 */
#include "help/gui/context_help_hooks.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>

#include "help/gui/help_edit.h"
#include "help/gui/help_popup.h"

namespace quorix {

namespace {

// The singleton, deleted by the post routine registered in Instance.
TContextHelp* gInstance = nullptr;

// Unnamed children and Qt-internal ones named qt_... get no callout.
bool IsControlName(const QString& name) { return !name.isEmpty() && !name.startsWith("qt_"); }

// Pop-up menus and tool tips are no windows of their own for the help.
bool IsHelpWindow(const QWidget* w) {
  // AttachAll skips top-level widgets of these types.
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

}  // namespace

TContextHelp& TContextHelp::Instance() {
  if (!gInstance) {
    gInstance = new TContextHelp;
    // Widgets must go before the application object does.
    qAddPostRoutine([] {
      delete gInstance;
      gInstance = nullptr;
    });
  }
  return *gInstance;
}

TContextHelp::TContextHelp() : file_(HelpFileName()) {
  hideTimer_.setSingleShot(true);
  // The delay lets the mouse travel from the control onto the popup without it closing.
  hideTimer_.setInterval(400);
  connect(&hideTimer_, &QTimer::timeout, this, &TContextHelp::HideWhenLeft);
}

TContextHelp::~TContextHelp() = default;

void TContextHelp::EnsureData() {
  // The popup and editor are created together with the data, so wherever data_ exists, popup_ and
  // editor_ do too.
  if (data_) return;
  data_ = std::make_unique<THelpData>(file_);
  data_->LoadHelp();  // an unreadable file is reported once here and leaves no texts
  popup_ = std::make_unique<THelpPopup>();
  editor_ = std::make_unique<THelpEdit>();
  connect(popup_.get(), &THelpPopup::Released, this, &TContextHelp::OpenEditor);
  connect(popup_.get(), &THelpPopup::Left, this, [this] { hideTimer_.start(); });
}

THelpData& TContextHelp::Data() {
  EnsureData();
  return *data_;
}

void TContextHelp::UseHelpFile(const std::filesystem::path& file) {
  file_ = file;
  // Shown texts may come from the old file, so both windows are hidden.
  if (popup_) popup_->hide();
  if (editor_) editor_->hide();
  // Data that was never loaded is read from the new file later, by EnsureData.
  if (data_) {
    data_ = std::make_unique<THelpData>(file_);
    data_->LoadHelp();
  }
}

std::string TContextHelp::WindowName(const QWidget* window) {
  const QString name = window->objectName();
  return (name.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : name).toStdString();
}

void TContextHelp::Attach(QWidget* window) {
  if (!window) return;
  EnsureData();
  // The destroyed connection is made once per window; only the filter install repeats.
  if (!windows_.contains(window)) {
    windows_.append(window);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
      // Null pointers of windows already gone are dropped as well.
      windows_.removeIf([gone](const QPointer<QWidget>& w) { return !w || w.data() == gone; });
    });
  }
  // Qt installs a filter only once per object, so re-attaching only adds controls created since.
  for (QWidget* control : window->findChildren<QWidget*>())
    if (IsControlName(control->objectName())) control->installEventFilter(this);
}

void TContextHelp::Detach(QWidget* window) {
  if (!window) return;
  for (QWidget* control : window->findChildren<QWidget*>()) control->removeEventFilter(this);
  windows_.removeAll(window);
  // The popup is hidden when the control it belongs to lives in the detached window.
  if (current_ && (current_ == window || window->isAncestorOf(current_)) && popup_) popup_->hide();
}

void TContextHelp::AttachAll() {
  // Iterates a copy because Attach and the destroyed handler change windows_.
  const auto remembered = windows_;
  for (const QPointer<QWidget>& w : remembered) Attach(w);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != popup_.get() && w != editor_.get() && IsHelpWindow(w)) Attach(w);
}

void TContextHelp::DetachAll() {
  const auto remembered = windows_;
  for (const QPointer<QWidget>& w : remembered) Detach(w);
}

void TContextHelp::SetShowAllHelp(bool on) {
  EnsureData();
  switches_.ShowAllHelp = on;
  // Switching off unhooks and forgets every remembered window; AttachAll then hooks the top-level
  // windows again.
  if (!on) DetachAll();
  AttachAll();
  emit SwitchesChanged();
}

void TContextHelp::SetHelpEditMode(bool on, QWidget* target) {
  EnsureData();
  editTarget_ = target;
  switches_.HelpEditMode = on;
  if (!on) DetachAll();
  AttachAll();
  // A popup placed for the previous mode is not left showing.
  if (popup_) popup_->hide();
  emit SwitchesChanged();
}

QWidget* TContextHelp::WindowOf(QWidget* control) const {
  // The nearest attached ancestor names the window, so controls inside embedded windows use that
  // window's records.
  for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
    if (windows_.contains(w)) return w;
  return control->window();
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  if (!control) return false;
  switch (event->type()) {
    case QEvent::Enter:
      ShowFor(control, static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
      break;
    case QEvent::Leave:
      // Only the control whose callout is shown starts the hide timer.
      if (control == current_) hideTimer_.start();
      break;
    case QEvent::Hide:
      if (control == current_ && popup_) popup_->hide();
      break;
    default:
      break;
  }
  return false;  // the control's own handling always runs
}

void TContextHelp::ShowFor(QWidget* control, const QPoint& globalMouse) {
  EnsureData();
  const std::string window = WindowName(WindowOf(control));
  const std::string name = control->objectName().toStdString();
  const std::optional<THelpPopupText> text = HelpPopupText(*data_, window, name, switches_);
  if (!text) {
    // A control without text hides the popup unless that popup already belongs to this control.
    if (current_ != control) popup_->hide();
    return;
  }
  // Kept for OpenEditor and HideWhenLeft, which run later from signals.
  current_ = control;
  currentWindow_ = window;
  currentControl_ = name;
  currentText_ = *text;
  mouse_ = globalMouse;
  QStringList lines;
  for (const std::string& line : text->Lines) lines << QString::fromStdString(line);
  const QScreen* screen = control->screen();
  // A fixed area is used when the control has no screen.
  const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
  // A hide still pending from the previous control's Leave would otherwise close the new popup.
  hideTimer_.stop();
  popup_->ShowLines(lines, rect, globalMouse, workArea, switches_.HelpEditMode, control == editTarget_);
}

void TContextHelp::HideWhenLeft() {
  if (!popup_ || !popup_->isVisible()) return;
  const QPoint cursor = QCursor::pos();
  // Moving onto the popup keeps it open, so it can be clicked to edit.
  if (popup_->geometry().contains(cursor)) return;
  if (current_ && current_->isVisible() &&
      QRect(current_->mapToGlobal(QPoint(0, 0)), current_->size()).contains(cursor))
    return;
  popup_->hide();
}

void TContextHelp::OpenEditor() {
  popup_->hide();
  // The editor gets the record's own lines, not Lines, so the "No help for" placeholder is never
  // prefilled.
  editor_->Open(*data_, currentWindow_, currentControl_, currentText_.Value, currentText_.AlwaysShow,
                QCursor::pos());
}

void AttachContextHelp(QWidget* window) { TContextHelp::Instance().Attach(window); }
void DetachContextHelp(QWidget* window) { TContextHelp::Instance().Detach(window); }
void AttachContextHelpAll() { TContextHelp::Instance().AttachAll(); }
void DetachContextHelpAll() { TContextHelp::Instance().DetachAll(); }
void SetShowAllHelp(bool on) { TContextHelp::Instance().SetShowAllHelp(on); }
void SetHelpEditMode(bool on, QWidget* target) { TContextHelp::Instance().SetHelpEditMode(on, target); }

THelpSwitchBoxes::THelpSwitchBoxes(QWidget* parent)
    : QWidget(parent), showAll_(new QCheckBox("?", this)), edit_(new QCheckBox("EditHelp", this)) {
  showAll_->setObjectName("ShowAllHelpBox");
  edit_->setObjectName("EditHelpBox");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(showAll_);
  layout->addWidget(edit_);
  layout->addStretch();
  TContextHelp& help = TContextHelp::Instance();
  connect(showAll_, &QCheckBox::toggled, this, [](bool on) { TContextHelp::Instance().SetShowAllHelp(on); });
  // The edit box passes itself as the target, so its own callout opens below it in edit mode.
  connect(edit_, &QCheckBox::toggled, this,
          [this](bool on) { TContextHelp::Instance().SetHelpEditMode(on, edit_); });
  connect(&help, &TContextHelp::SwitchesChanged, this, &THelpSwitchBoxes::Sync);
  Sync();
}

void THelpSwitchBoxes::Sync() {
  const THelpSwitches& s = TContextHelp::Instance().Switches();
  // Blocking signals keeps setChecked from firing toggled and calling the setters again.
  const QSignalBlocker a(showAll_), b(edit_);
  showAll_->setChecked(s.ShowAllHelp);
  edit_->setChecked(s.HelpEditMode);
}

}  // namespace quorix
