/*
 * Holds one program-wide table of the long-lived windows, made on first use.
 */
#include "plate_analysis/gui/program_windows.h"

namespace quorix {

TProgramWindows& ProgramWindows() {
  static TProgramWindows windows;
  return windows;
}

}  // namespace quorix
