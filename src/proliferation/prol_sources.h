#pragma once
// Filling the proliferation lists from the plates open in the program: each plate's main-window
// core gives copies of its wells' reporter histograms with the well's legend text, the reporter's
// name and its display scale. The cores are only read, and only by the caller's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "plate_layout/well_names.h"
#include "proliferation/prol_data.h"

namespace quorix {

class TVare;

struct TProlPlate {
  const void* Parent = nullptr;  // what the items are tagged with (the plate's window)
  const TVare* Vare = nullptr;
};

// A copy of the well's data in that plate; none without a loaded plate, when the plate has no
// such well, or when the well's histogram holds no events.
std::unique_ptr<TProlData> ProlDataOf(const TProlPlate& plate, int32_t col, int32_t row);

// The items of every plate, in the order given, added to `prols`: for one well position when
// `only` is set, else for every position of a 384-well plate. Nothing is fitted.
void CollectHistos(TProlListList& prols, std::span<const TProlPlate> plates,
                   std::optional<TWellPoint> only = std::nullopt);

// The first well position, row by row, that some plate has data for.
std::optional<TWellPoint> FirstWellWithData(std::span<const TProlPlate> plates);
// The first well selected in the plate's map; none without plate or selection.
std::optional<TWellPoint> SelectedWellOf(const TVare& vare);

// `prols` emptied, filled from every plate for every position, and every list fitted.
void GetHistos(TProlListList& prols, std::span<const TProlPlate> plates);

}  // namespace quorix
