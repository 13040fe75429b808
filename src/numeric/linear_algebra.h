#pragma once
// Dense matrices and the shared linear-algebra helpers of the optimizers: Gauss-Jordan inversion
// with determinant and polynomial least squares (unit or given weights).

#include <span>
#include <vector>

namespace quorix {

// Row-major dense matrix. Resize keeps the storage, so a matrix reused across iterations does
// not allocate once it has reached its size.
class TMatrix {
 public:
  TMatrix() = default;
  TMatrix(int rows, int cols, double value = 0.0) { Resize(rows, cols, value); }

  void Resize(int rows, int cols, double value = 0.0) {
    fRows = rows;
    fCols = cols;
    fData.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), value);
  }
  void Fill(double value) { fData.assign(fData.size(), value); }
  int Rows() const { return fRows; }
  int Cols() const { return fCols; }
  double& operator()(int r, int c) { return fData[static_cast<size_t>(r) * fCols + c]; }
  double operator()(int r, int c) const { return fData[static_cast<size_t>(r) * fCols + c]; }
  double* Row(int r) { return fData.data() + static_cast<size_t>(r) * fCols; }
  const double* Row(int r) const { return fData.data() + static_cast<size_t>(r) * fCols; }
  std::vector<double>& Data() { return fData; }
  const std::vector<double>& Data() const { return fData; }

 private:
  int fRows = 0;
  int fCols = 0;
  std::vector<double> fData;
};

// Inverts the square matrix `a` in place by Gauss-Jordan elimination with partial pivoting and
// returns its determinant in `det`. A pivot that is zero, not finite, or not larger than
// pivotTol times the largest entry of the matrix makes it singular: the result is false, `det`
// is 0 and `a` holds no inverse. `perm` is workspace (reused, so repeated calls do not allocate).
bool GaussJordan(TMatrix& a, double& det, std::vector<int>& perm, double pivotTol = 0.0);
bool GaussJordan(TMatrix& a, double& det, double pivotTol = 0.0);

// Least-squares polynomial b[0] + b[1]·x + … + b[deg]·x^deg through (X, Y), by Householder QR
// on centred and scaled abscissae. False (b cleared) when there are fewer points than
// coefficients, a value is not finite, or the points cannot determine the polynomial.
bool PolyFit(std::span<const double> X, std::span<const double> Y, int deg, std::vector<double>& b);
// The same with weights: minimises Σ w·(y − p(x))²; weights must be finite and not negative.
bool WPolyFit(std::span<const double> X, std::span<const double> Y, std::span<const double> W, int deg,
              std::vector<double>& b);

}  // namespace quorix
