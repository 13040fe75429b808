#pragma once
// Eigenvalues and eigenvectors of a real symmetric matrix, the two ways the principal component
// analysis offers: Householder reduction to tridiagonal form followed by the implicit QL
// algorithm, or cyclic Jacobi rotations. Both leave the eigenvalues unsorted in d and the unit
// eigenvectors as the rows of `vectors` (row i belongs to d[i]). The matrix must be square and
// symmetric with finite entries.

#include <cmath>
#include <vector>

#include "numeric/linear_algebra.h"

namespace quorix {

// False when an eigenvalue has not converged after maxIterations QL steps.
bool EigenHouseholderQL(const TMatrix& a, std::vector<double>& d, TMatrix& vectors, int maxIterations = 30);

// Sweeps over all off-diagonal pairs until the off-diagonal part is at most tolerance times the
// whole matrix (Frobenius norms), then one more sweep to polish; false after maxSweeps sweeps.
bool EigenJacobi(const TMatrix& a, std::vector<double>& d, TMatrix& vectors, int maxSweeps = 100000,
                 double tolerance = std::sqrt(2.220446049250313e-16));

}  // namespace quorix
