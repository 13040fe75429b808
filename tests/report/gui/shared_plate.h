#pragma once
// One generated 96-well plate with standards for the report's window and PDF tests, made on first
// use: its hybrid analysis set up and saved as the plate's current project, so a report command
// that opens the folder afresh finds it.

#include <memory>

#include "report/standards_plate.h"

namespace quorix::test {

struct SharedPlate {
  TempDir dir;
  std::vector<TSimWell> truth;
  std::unique_ptr<TVare> vare;
  bool ok = false;
};

inline const SharedPlate& StandardsPlate() {
  static const std::unique_ptr<SharedPlate> plate = [] {
    auto p = std::make_unique<SharedPlate>();
    p->truth = WriteStandardsPlate(p->dir.path(), 96, 2000);
    p->vare = std::make_unique<TVare>(nullptr, false);
    p->ok = OpenWithHybrid(*p->vare, p->dir.path(), p->truth);
    if (p->ok) p->vare->WriteCurrentProject();
    return p;
  }();
  return *plate;
}

}  // namespace quorix::test
