#pragma once
// Principal component analysis of the well histograms: TPcamy decomposes the correlation (or
// covariance, or cross-product) matrix of the columns and projects rows onto its eigenvectors;
// HistogramPca is the whole sequence the band gates run for the PCA view.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/linear_algebra.h"

namespace quorix {

// The decomposition failed ("No convergence in TLQI.", "Too many iterations!", "Mat not OK") or
// the data cannot be analysed.
class EPcaError : public std::runtime_error {
 public:
  explicit EPcaError(const std::string& msg) : std::runtime_error(msg) {}
};

class TPcamy {
 public:
  using TMatrixD = std::vector<std::vector<double>>;
  using TMatrixS = std::vector<std::vector<float>>;

  TPcamy() = default;
  // Rows are observations (wells), columns variables (bins); a row shorter than the longest has 0
  // in the columns it lacks. option 0 decomposes the correlation matrix, 1 the covariance matrix,
  // 2 the matrix of cross products (any other value acts as 0). Algorithm 0 uses Householder
  // reduction and QL iteration, 1 Jacobi rotations (any other value acts as 0). The eigenvalues
  // come largest first, and every eigenvector is turned so that its components do not sum to a
  // negative value. Fewer than two rows leave everything empty. Throws EPcaError.
  TPcamy(const TMatrixD& data, int32_t option = 0, int32_t Algorithm = 0);
  TPcamy(const TMatrixS& data, int32_t option = 0, int32_t Algorithm = 0);

  int32_t GetCount() const { return static_cast<int32_t>(evals.size()); }  // variables analysed

  // Replaces each row r by its scores s_k = Σ_i r_i·evects(k, i), k = 0 … Count − 1 (the rows are
  // taken as they are: no centring or scaling); a short row counts as 0 in the columns it lacks.
  void Projection(TMatrixD& Data) const;
  void Projection(TMatrixS& Data) const;
  // The score of one row on one eigenvector, over the shorter length; 0 for an eigenvector that
  // does not exist.
  double Projection(int32_t EVectorNumber, std::span<const double> Data) const;

  std::vector<double> evals;          // eigenvalues, largest first
  std::vector<double> mean;           // column means of the data
  std::vector<double> StdDev;         // column scales used for standardising
  TMatrix evects;                     // one eigenvector per row, in the order of evals
  TMatrix cormat;                     // the matrix that was decomposed
  TMatrix inv;                        // inverse of the transposed eigenvector matrix
  std::vector<std::string> Parnames;  // one name per variable, filled by callers that have them

 private:
  void Analyse(const TMatrixD& data, int32_t option, int32_t Algorithm);
};

// A histogram shortened by summing consecutive groups of 2^downsize bins (the last group may be
// shorter); downsize <= 0 keeps every bin.
std::vector<double> DownsizeBins(std::span<const double> bins, int32_t downsize);

struct THistogramPca {
  TPcamy Pca;
  std::vector<std::vector<double>> Scores;  // one row per histogram: its principal component scores
};

// The PCA view's analysis: each histogram downsized, scaled to unit sum, the correlation PCA by
// Householder and QL built on the rows, and the rows projected. Values that are not finite
// numbers count as 0 (reported as a warning). Throws EPcaError when the decomposition fails.
THistogramPca HistogramPca(const std::vector<std::vector<double>>& histograms, int32_t downsize);

}  // namespace quorix
