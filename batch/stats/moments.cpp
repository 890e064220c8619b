/*
 * Folds vectors one at a time, or whole accumulators, into running statistics from which the const
 * queries derive sample variances and covariances. Both updates work in place, so each step must
 * read old fields before a later one overwrites them.
 */
#include "batch/stats/moments.hpp"

#include <algorithm>

namespace cbmsim {

template <int N>
void MomentsOf<N>::add(const Values& y) {
  n = n + 1;
  // One division per replication instead of one per outcome.
  const double weight = 1 / n;
  Values before;
  for (int i = 0; i < N; ++i) {
    before[i] = y[i] - mean[i];
    mean[i] = mean[i] + before[i] * weight;
  }
  // Row i's diagonal is still the old one when the cube reads it; the inner loop updates it
  // afterwards.
  for (int i = 0; i < N; ++i) {
    const double after = y[i] - mean[i];
    // The cube moves with the square before this replication's share of it.
    cubed[i] =
        cubed[i] + ((before[i] * after) * (before[i] * (n - 2)) * weight - 3 * before[i] * comoment[i][i] * weight);
    for (int j = i; j < N; ++j) comoment[i][j] = comoment[i][j] + before[j] * after;
    largest[i] = n == 1 ? y[i] : std::max(largest[i], y[i]);
  }
}

template <int N>
void MomentsOf<N>::merge(const MomentsOf& other) {
  if (other.n == 0) return;
  // Copying keeps the initial 0 in largest from beating an all-negative sample.
  if (n == 0) {
    *this = other;
    return;
  }
  const double total = n + other.n;
  const double weight = (n * other.n) / total;
  Values delta;
  for (int i = 0; i < N; ++i) delta[i] = other.mean[i] - mean[i];
  for (int i = 0; i < N; ++i) {
    const double d = delta[i];
    cubed[i] = (cubed[i] + other.cubed[i]) + ((d * d) * d) * (weight * ((n - other.n) / total)) +
               3 * d * ((n * other.comoment[i][i] - other.n * comoment[i][i]) / total);
  }
  // Blocks {1, 2} and {3, 4}: 0.5 + 0.5 + 2 * 2 * 1 = 5, so the variance is 5/3.
  for (int i = 0; i < N; ++i) {
    for (int j = i; j < N; ++j) {
      comoment[i][j] = (comoment[i][j] + other.comoment[i][j]) + (delta[i] * delta[j]) * weight;
    }
  }
  for (int i = 0; i < N; ++i) mean[i] = mean[i] + delta[i] * (other.n / total);
  for (int i = 0; i < N; ++i) largest[i] = std::max(largest[i], other.largest[i]);
  n = total;
}

template <int N>
double MomentsOf<N>::covariance(int i, int j) const {
  if (n < 2) return 0;
  // Ordering the indices keeps reads in the filled upper triangle.
  const int a = std::min(i, j);
  const int b = std::max(i, j);
  return comoment[a][b] / (n - 1);
}

template <int N>
double MomentsOf<N>::variance_of_mean(int i) const {
  if (n < 2) return 0;
  return (comoment[i][i] / (n - 1)) / n;
}

template struct MomentsOf<kOutcomes>;
template struct MomentsOf<2>;

}  // namespace cbmsim
