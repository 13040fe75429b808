// Reads a histogram record from arbitrary bytes; a record that reads is then put through the
// queries, which must stay within bounds whatever the stored numbers are.
#include <cstddef>
#include <cstdint>

#include "fitting/histogram.h"
#include "infra/binary_stream.h"

using namespace quorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TByteReader r(data, size);
  Thistogram h;
  try {
    h.LoadFromStream(r);
  } catch (const EStreamReadError&) {
    return 0;
  }
  TByteWriter w;
  h.SaveToStream(w);
  if (w.Size() != r.Position()) __builtin_trap();  // what was read writes back the same length

  double a = 0, b = 0, c = 0;
  int32_t n1 = 0, n2 = 0;
  const double lo = h.xmin, hi = h.xmax;
  h.IntervalMax(lo, hi, a);
  h.IntervalAverage(lo, hi);
  h.IntervalAverageAndSigma(lo, hi, a);
  h.IntervalAverageAndSigma1(-3, h.GetCount() + 3, a);
  h.IntervalStats(lo, hi, a, b, c);
  h.CV(lo, hi);
  h.IntervalCount(lo, hi);
  h.IntervalPercent(hi, lo);
  h.AutoCV(25, n1, n2);
  h.AutoCVSimm(25, a, b);
  h.Value((lo + hi) / 2);
  h.ValueX(h.GetCount() / 2.0);
  h.Xindex(lo);
  h.XSigma();
  h.OutcastLocation(0.5);
  h.Equalized();
  h.Rescale(17);
  try {
    h.RescaleD(17);
  } catch (const EAssertionFailed&) {
  }
  // The sorted values repeat each centre by its count: only for modest totals.
  double total = 0;
  for (double y : h.Yvalue) total += y > 0 ? y : 0;
  if (total < 1e6) h.GetSortedValues(lo, hi);
  h.Percentile(0.5);
  h.GuessThreshold();
  h.PutInRect({0, 0, 64, 32});
  h.Shift(3);
  h.SetFullShift(-2);
  h.CalcDerivative();
  h.EndUpdate();
  h.AddValue(1.0);
  h.AddValue(2, 1.0f);
  h.Smooth();
  return 0;
}
