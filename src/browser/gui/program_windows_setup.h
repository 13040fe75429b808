#pragma once
// Makes the windows that live for the whole run (the registry of
// plate_analysis/gui/program_windows.h) once the browser exists, and wires the hooks through
// which a plate window opens the shared chart editor and print preview.

namespace quorix {

class TErrorBox;
class THistory;
class TQuorixBrowser;

// Makes the shared windows after the browser, in the registry's order, owned by the browser. The
// history and error box models are the program's: `history` and `errorBox` outlive the windows.
void CreateProgramWindows(TQuorixBrowser& browser, THistory& history, TErrorBox& errorBox);

}  // namespace quorix
