#pragma once
// Spillover compensation: observed = S^T x true, so true = (S^T)^-1 x observed, where S is the
// matrix as written in $SPILLOVER (rows: source detector, columns: receiving detector).

#include <vector>

namespace quorix {

inline constexpr const char* kNonSquareMatrix = "To invert non square matrix use PseudoInvert";
inline constexpr const char* kEmptyMatrix = "The Matrix is empty";
inline constexpr const char* kSingularMatrix = "Matrix is singular";

// The inverse of a square matrix (Gauss-Jordan with partial pivoting). Throws std::runtime_error
// with kNonSquareMatrix, kEmptyMatrix or kSingularMatrix.
std::vector<std::vector<double>> InvertMatrix(const std::vector<std::vector<double>>& m);

// (S^T)^-1, the matrix that turns observed values into compensated ones.
std::vector<std::vector<double>> CompensationMatrix(const std::vector<std::vector<double>>& spillover);

}  // namespace quorix
