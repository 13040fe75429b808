#pragma once
// Where dialogs and tool windows open: centred over the window they belong to (else the active
// window, else the screen) and always inside the available area of that screen, shrunk to it when
// larger, so that no button ("Print", "OK") lies off-screen on a laptop.

class QWidget;

namespace quorix {

// Places `window` (a top-level widget) so. `owner` may be null or any widget of the owning window.
void PlaceOverOwner(QWidget* window, const QWidget* owner);

// From now on every dialog and tool window of the program is placed so when it is shown (an
// application-wide event filter; pop-ups, tooltips and main windows are left alone).
void InstallWindowPlacement();

}  // namespace quorix
