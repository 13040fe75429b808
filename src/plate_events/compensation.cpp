/*
 * Builds a compensation matrix from a $SPILLOVER matrix and applies it to a data set's events.
 * CompensationMatrix checks that the matrix is square, transposes it and passes it to
 * InvertMatrix, which runs GaussJordan on a TMatrix copy and copies the result back. Compensate
 * then multiplies, in place, each event's values of the spilled parameters by that inverse.
 */
#include "plate_events/compensation.h"

#include <stdexcept>

#include "fcs/fcs_reader.h"
#include "numeric/linear_algebra.h"

namespace quorix {

std::vector<std::vector<double>> InvertMatrix(const std::vector<std::vector<double>>& m) {
  // Empty and non-square input throw before any arithmetic; a singular matrix throws once
  // GaussJordan fails.
  if (m.empty()) throw std::runtime_error(kEmptyMatrix);
  const size_t n = m.size();
  for (const auto& row : m)
    if (row.size() != n) throw std::runtime_error(kNonSquareMatrix);
  TMatrix a(static_cast<int>(n), static_cast<int>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) a(static_cast<int>(i), static_cast<int>(j)) = m[i][j];
  double det = 0;
  if (!GaussJordan(a, det)) throw std::runtime_error(kSingularMatrix);
  std::vector<std::vector<double>> inv(n, std::vector<double>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) inv[i][j] = a(static_cast<int>(i), static_cast<int>(j));
  return inv;
}

std::vector<std::vector<double>> CompensationMatrix(const std::vector<std::vector<double>>& spillover) {
  if (spillover.empty()) throw std::runtime_error(kEmptyMatrix);
  const size_t n = spillover.size();
  std::vector<std::vector<double>> t(n);
  for (size_t i = 0; i < n; ++i) {
    if (spillover[i].size() != n) throw std::runtime_error(kNonSquareMatrix);
    t[i].resize(n);
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) t[i][j] = spillover[j][i];
  return InvertMatrix(t);
}

void TDataSet::Compensate(TNSingleMatrix& Mat) const {
  if (SpillInds.empty()) return;
  const auto inverse = CompensationMatrix(spillover);
  const size_t n = SpillInds.size();
  if (inverse.size() != n) throw std::runtime_error(kNonSquareMatrix);
  // A spillover naming a parameter outside the matrix compensates nothing.
  for (int32_t p : SpillInds)
    if (p < 0 || p >= Mat.ParCount()) return;
  std::vector<float> m(n * n);  // computed in double, applied as singles
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) m[i * n + j] = static_cast<float>(inverse[i][j]);
  std::vector<float*> cols(n);
  for (size_t k = 0; k < n; ++k) cols[k] = Mat.Values[static_cast<size_t>(SpillInds[k])].data();
  const size_t events = Mat.Values[static_cast<size_t>(SpillInds[0])].size();
  for (size_t k = 1; k < n; ++k)
    if (Mat.Values[static_cast<size_t>(SpillInds[k])].size() != events) return;
  std::vector<float> v(n);
  // Each event's values are copied to v first, because column i is overwritten while later rows
  // still need the observed values. With the inverse above, observed (100, 30) becomes (100, 20).
  for (size_t e = 0; e < events; ++e) {
    for (size_t k = 0; k < n; ++k) v[k] = cols[k][e];
    for (size_t i = 0; i < n; ++i) {
      float s = 0;
      for (size_t j = 0; j < n; ++j) s += m[i * n + j] * v[j];
      cols[i][e] = s;
    }
  }
}

}  // namespace quorix
