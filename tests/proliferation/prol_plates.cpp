/*
 * Builds the three moving plates. Each plate is written into its own temporary folder and opened
 * in its own core with DAPI-A as the reporter. The plates are then handed out in the order 1, 0,
 * 2, and each one's parent is the address of its heap-held folder, which stays fixed for the
 * object's life.
 */
#include "prol_plates.h"

#include <array>
#include <stdexcept>
#include <string>

#include "infra/error_list.h"
#include "plate_analysis/vare.h"

namespace quorix::test {

struct MovingPlates::Impl {
  std::array<TempDir, 3> dirs;
  std::array<std::unique_ptr<TVare>, 3> vares;
  std::array<TProlPlate, 3> plates;
};

MovingPlates::MovingPlates() : impl_(std::make_unique<Impl>()) {
  for (size_t i = 0; i < 3; ++i) {
    WriteMovingPlate(impl_->dirs[i].path(), i);
    impl_->vares[i] = std::make_unique<TVare>(nullptr, false);
    TVare& v = *impl_->vares[i];
    v.Options.DefaultReporter = "DAPI-A";
    v.LoadContext.DecodedWellsWithoutMap = true;
    v.OpenPlate(impl_->dirs[i].path(), true);
    v.MplexParChange(1);
    if (!v.DataLoaded()) throw std::runtime_error("a moving plate did not load");
  }
  TErrorList::TakeAll();
  // Handing the plates over as 1, 0, 2 (peaks 200, 400, 100) means the tests see the order only if
  // the lists sort the plates themselves.
  const size_t order[] = {1, 0, 2};
  for (size_t i = 0; i < 3; ++i) impl_->plates[i] = {ParentOf(order[i]), impl_->vares[order[i]].get()};
}

MovingPlates::~MovingPlates() = default;

std::span<const TProlPlate> MovingPlates::Plates() const { return impl_->plates; }

const void* MovingPlates::ParentOf(size_t index) const { return &impl_->dirs[index]; }

}  // namespace quorix::test
