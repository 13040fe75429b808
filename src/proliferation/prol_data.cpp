/*
 * Holds, orders and fits the histogram copies of each well position. TProlListList groups items by
 * (col, row), matching on each list's first item. TProlList keeps its items sorted by Before as
 * they are inserted; AutoTime and the Sort methods can reorder them. Decompose gives every item a
 * mixture. DivisionPoints reads the fitted positions of the first and last items, so the order and
 * the fits must be in place before it is called.
 */
#include "proliferation/prol_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorix {

namespace {

// Ascending Time, then descending histogram mean.
bool Before(const TProlData& a, const TProlData& b) {
  if (a.Time != b.Time) return a.Time < b.Time;
  // Among equal times the brighter histogram comes first, the same order AutoTime produces.
  return a.Average() > b.Average();
}

}  // namespace

TProlData::TProlData(const void* parent, int32_t c, int32_t r, std::unique_ptr<Thistogram> histo)
    : Parent(parent), Histo(std::move(histo)), col(c), row(r) {}

double TProlData::Average() const { return Histo ? Histo->GetAverage() : 0.0; }

double TProlData::Position() const {
  // A missing or empty mixture gives NaN, which DivisionPoints treats as no point.
  if (!GaussMixture || GaussMixture->List.Count() == 0) return std::numeric_limits<double>::quiet_NaN();
  return GaussMixture->GetPosition();
}

double TProlData::Intensity(double position) const {
  return Scale ? Scale->Unscale(static_cast<float>(position)) : position;
}

void TProlData::Decompose(bool single) {
  // The mixture is created before any check, so even a failed fit counts as decomposed and is not
  // retried.
  GaussMixture = std::make_unique<TGaussMixture>();
  int32_t s = 0, e = 0;
  if (!Histo || !ShortestBand(*Histo, 0.99, s, e)) return;
  const Thistogram& h = *Histo;
  const double xs = h.Xvalue[static_cast<size_t>(s)], xe = h.Xvalue[static_cast<size_t>(e)];
  TGaussMixture& m = *GaussMixture;
  m.Band = {static_cast<float>(xs), static_cast<float>(xe)};
  if (single) m.MaxGaussNumber = 1;
  double x0 = 0;
  m.SetHeight(h.IntervalMax(xs, xe, x0));
  m.SetPosition(x0);
  // The starting width is a quarter of the band's width in bins; bins 40..80 give 10.
  m.SetWidth((e - s) / 4.0);
  m.PreFit(h.Xvalue, h.Yvalue);
}

// ---------------------------------------------------------------------------------------------

void TProlList::Add(std::unique_ptr<TProlData> item) {
  // upper_bound places the item after all equal ones, so equal items keep their insertion order.
  const auto at = std::upper_bound(Items.begin(), Items.end(), item,
                                   [](const auto& a, const auto& b) { return Before(*a, *b); });
  Items.insert(at, std::move(item));
}

bool TProlList::IsTimeSet() const {
  // Time 0 counts as unset, so items explicitly given time 0 are still renumbered by AutoTime.
  return std::any_of(Items.begin(), Items.end(), [](const auto& d) { return d->Time != 0; });
}

void TProlList::AutoTime() {
  SortByIntensity();
  // Example: means 50, 80 and 20 are reordered to 80, 50, 20 and get Time 0, 1, 2.
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->Time = static_cast<double>(i);
}

void TProlList::SortByIntensity() {
  std::stable_sort(Items.begin(), Items.end(),
                   [](const auto& a, const auto& b) { return a->Average() > b->Average(); });
}

void TProlList::SortByTime() {
  std::stable_sort(Items.begin(), Items.end(),
                   [](const auto& a, const auto& b) { return a->Time < b->Time; });
}

void TProlList::Decompose() {
  // Only the item first in the current order is limited to one Gaussian.
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->Decompose(i == 0);
}

bool TProlList::Decomposed() const {
  return std::all_of(Items.begin(), Items.end(), [](const auto& d) { return d->GaussMixture != nullptr; });
}

std::vector<TProlList::TPoint> TProlList::DivisionPoints() const {
  std::vector<TPoint> out;
  if (Items.empty()) return out;
  const TProlData &first = *Items.front(), &last = *Items.back();
  const double pFirst = first.Position(), pLast = last.Position();
  if (!std::isfinite(pFirst) || !std::isfinite(pLast)) return out;
  const double iFirst = first.Intensity(pFirst), iLast = last.Intensity(pLast);
  for (const auto& d : Items) {
    const double p = d->Position();
    // This test also skips NaN positions and the last item itself.
    if (!(p > pLast)) continue;
    // Example: iFirst 100, iLast 20 and an item at 60 give (100 − 20) / (60 − 20) = 2; the first
    // item gives 1. A quotient that is infinite or NaN is dropped.
    const double v = (iFirst - iLast) / (d->Intensity(p) - iLast);
    if (std::isfinite(v)) out.push_back({d->Time, v});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

int32_t TProlListList::IndexOf(int32_t col, int32_t row) const {
  for (size_t k = 0; k < Lists.size(); ++k) {
    const TProlList& l = *Lists[k];
    // Only the first item needs comparing, because Add puts each item into the list of its own
    // position.
    if (!l.Empty() && l[0].col == col && l[0].row == row) return static_cast<int32_t>(k);
  }
  return -1;
}

void TProlListList::Add(std::unique_ptr<TProlData> item) {
  const int32_t k = IndexOf(item->col, item->row);
  if (k >= 0) {
    (*this)[k].Add(std::move(item));
    return;
  }
  // New positions are appended, so the indices of existing lists stay the same until Clear.
  Lists.push_back(std::make_unique<TProlList>());
  Lists.back()->Add(std::move(item));
}

void TProlListList::Decompose(int32_t k) {
  if (k >= 0 && k < Count()) (*this)[k].Decompose();
}

void TProlListList::Decompose() {
  for (auto& l : Lists) l->Decompose();
}

}  // namespace quorix
