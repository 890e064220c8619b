/*
 * Builds complete study results without running a simulation, so that the outputs can be tested on
 * known numbers. Each fixture fills the run's settings, then makes its points with make_point,
 * names the best points by index and adds one decision per point, mostly through decide. Slices
 * are copied into the result last, once they are complete. Point numbers count from 1, while the
 * best points and the decisions are indexed from 0. Callers reach the fixtures directly or by name
 * through fixture.
 */
#include "batch/testing/output_fixtures.hpp"

#include <cmath>
#include <stdexcept>

namespace cbmsim {

namespace {

// Marks a figure that was not estimated.
constexpr double kNaN = NAN;

// NN = 0.1 and DS = 0.6 are the first and last periodicity of the plain fixture; a fixture with
// another grid changes them to match its own points.
STUDY base_study() {
  STUDY s;
  s.VV = 1;
  s.MM = 1000;
  s.NN = 0.1;
  s.DS = 0.6;
  s.NK = 0.2;
  s.ZZZZ = 1;
  s.AP = 0.9;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.ZAW = 0.3;
  return s;
}

/// A point whose KTI1 and TREL are given with their bounds; the other
/// indicators follow from the point number by simple rules, each with a
/// band of a few percent.
PointEstimate make_point(int point, double HT, double KTI1, double KTI1_lo, double KTI1_hi, double TREL, double TREL_lo,
                         double TREL_hi) {
  PointEstimate p;
  p.point = point;
  // Writes one indicator into the three rows at once, with bounds that lie evenly around the
  // value. A NaN value makes both bounds NaN too.
  auto set = [&p](double Indicators::*m, double v, double half) {
    p.value.*m = v;
    p.lo.*m = v - half;
    p.hi.*m = v + half;
  };
  // The rules keep MA + RE at 1: point 1 has 0.95 and 0.05, point 6 about 0.783 and 0.217. GOT and
  // KTI are offsets from KTI1, so a NaN there reaches them as well.
  const double k = point;
  set(&Indicators::KO, 10.0 / k, 0.25);
  set(&Indicators::MA, 0.95 - 0.5 * (k - 1) / (k + 9), 0.02);
  set(&Indicators::RE, 0.05 + 0.5 * (k - 1) / (k + 9), 0.02);
  set(&Indicators::TBB, 0.5 + 0.01 * k, 0.01);
  set(&Indicators::TBE, 0.6 + 0.01 * k, 0.01);
  set(&Indicators::TOT, 0.9 + 0.01 * k, 0.02);
  set(&Indicators::TRE, 0.05 * k, 0.01);
  set(&Indicators::GOT, KTI1 + 0.05, 0.01);
  set(&Indicators::KTI, KTI1 + 0.02, 0.01);
  set(&Indicators::CIKL, 1 + 0.02 * k, 0.01);
  set(&Indicators::TRSKON, 10.0 / k, 0.5);
  set(&Indicators::TRSTO, 2 - 0.1 * k, 0.1);
  set(&Indicators::TRSREM, 0.5 * k, 0.1);
  set(&Indicators::TRSUM, 12 + 0.4 * k, 0.5);
  p.value.KTI1 = KTI1, p.lo.KTI1 = KTI1_lo, p.hi.KTI1 = KTI1_hi;
  p.value.TREL = TREL, p.lo.TREL = TREL_lo, p.hi.TREL = TREL_hi;
  // The periodicity is set and not estimated, so its bounds equal the value.
  p.value.HT = p.lo.HT = p.hi.HT = HT;
  return p;
}

/// The comparisons with the best points: differences of the values, the
/// given bounds of the differences, the given sets that may be best.
void decide(SliceResult& slice, const std::vector<bool>& KTI1_maybe, const std::vector<bool>& TREL_maybe) {
  // Needs the points and both best indexes in place. The lists of flags must be at least as long
  // as the points, since they are read by the same index.
  slice.decisions.assign(slice.points.size(), {});
  for (std::size_t i = 0; i < slice.points.size(); ++i) {
    // The band is 0.5 either way whatever the indicator, and the best point has zero bounds
    // against itself. In the plain fixture point 1 gets a KTI1 difference of 0.7012 - 0.8123 =
    // -0.1111, from -0.6111 to 0.3889. The flag is taken from the list, not worked out from these
    // bounds.
    auto compare = [&](Comparison& c, double Indicators::*m, std::size_t best, bool maybe) {
      c.diff = slice.points[i].value.*m - slice.points[best].value.*m;
      c.lo = i == best ? 0 : c.diff - 0.5;
      c.hi = i == best ? 0 : c.diff + 0.5;
      c.maybe_best = maybe;
    };
    compare(slice.decisions[i].KTI1, &Indicators::KTI1, slice.best_KTI1, KTI1_maybe[i]);
    compare(slice.decisions[i].TREL, &Indicators::TREL, slice.best_TREL, TREL_maybe[i]);
  }
}

}  // namespace

StudyResult plain_fixture() {
  StudyResult r;
  r.study = base_study();
  r.has_MM = true;
  r.seed = 42;
  r.replications = 1000;
  r.requested = 1000;
  r.command_line = "cbmsim-batch --seed 42 --report r.html plain.study";
  SliceResult slice;
  slice.study = r.study;
  const double KTI1[6] = {0.7012, 0.7805, 0.8123, 0.8051, 0.7644, 0.7011};
  const double TREL[6] = {31.25, 22.5, 20.1, 19.84, 21.0, 24.0};
  for (int i = 0; i < 6; ++i) {
    const double HT = 0.1 * (i + 1);
    slice.points.push_back(
        make_point(i + 1, HT, KTI1[i], KTI1[i] - 0.01, KTI1[i] + 0.01, TREL[i], TREL[i] - 0.6, TREL[i] + 0.6));
  }
  // Index 1 is point 2. This comes after make_point, which gives MA a number at every point.
  slice.points[1].value.MA = slice.points[1].lo.MA = slice.points[1].hi.MA = kNaN;
  // Indexes, not point numbers: 2 is point 3 with 0.8123, 3 is point 4 with 19.84.
  slice.best_KTI1 = 2;
  slice.best_TREL = 3;
  decide(slice, {false, false, true, true, false, false}, {false, false, true, true, true, false});
  r.slices.push_back(slice);
  return r;
}

StudyResult vary_fixture() {
  StudyResult r;
  r.study = base_study();
  r.study.DS = 0.5;
  r.has_MM = false;
  r.seed = 7;
  r.replications = 2000;
  r.requested = 2000;
  // The values stand in the order of the slices, since readers pair the two by index.
  r.vary = VaryInfo{Entry::AP, "AP", {0.8, 0.85, 0.9}};
  r.command_line = "cbmsim-batch --seed 7 --replications 2000 --vary AP=0.8:0.9:3 vary.study";
  // KTI1 and TREL by value (rows) and point (columns).
  const double KTI1[3][5] = {{0.7401, 0.7702, 0.7653, 0.7404, 0.7105},
                             {0.7611, 0.8002, 0.7954, 0.7703, 0.7302},
                             {0.7522, 0.7811, 0.7905, 0.7756, 0.7457}};
  const double TREL[3][5] = {
      {30.5, 24.2, 22.8, 23.9, 26.0}, {29.1, 23.0, 21.7, 22.4, 25.2}, {28.4, 22.9, 21.5, 20.9, 23.3}};
  // Each row's own best: the largest KTI1 and the smallest TREL, as indexes from 0. In the first
  // row these are 0.7702 at 1 and 22.8 at 2.
  const std::size_t best_KTI1[3] = {1, 1, 2};
  const std::size_t best_TREL[3] = {2, 2, 3};
  for (int j = 0; j < 3; ++j) {
    SliceResult slice;
    slice.study = r.study;
    // Only the slice takes the varied AP; the run's own study keeps 0.9.
    slice.study.AP = r.vary->values[j];
    for (int i = 0; i < 5; ++i) {
      const double HT = 0.1 * (i + 1);
      slice.points.push_back(make_point(i + 1, HT, KTI1[j][i], KTI1[j][i] - 0.008, KTI1[j][i] + 0.008, TREL[j][i],
                                        TREL[j][i] - 0.5, TREL[j][i] + 0.5));
    }
    slice.best_KTI1 = best_KTI1[j];
    slice.best_TREL = best_TREL[j];
    std::vector<bool> maybe_KTI1(5, false), maybe_TREL(5, false);
    // Only the best point itself may be best here, for both indicators.
    maybe_KTI1[best_KTI1[j]] = maybe_TREL[best_TREL[j]] = true;
    decide(slice, maybe_KTI1, maybe_TREL);
    r.slices.push_back(slice);
  }
  return r;
}

StudyResult dense_fixture() {
  StudyResult r;
  r.study = base_study();
  r.study.NN = 0.05;
  r.study.DS = 1.04;
  r.has_MM = true;
  r.seed = 3;
  r.replications = 1000;
  r.requested = 1000;
  r.command_line = "cbmsim-batch --seed 3 --points 100 dense.study";
  SliceResult slice;
  slice.study = r.study;
  for (int i = 0; i < 100; ++i) {
    // Runs from 0.05 to 0.05 + 0.99 = 1.04, which are NN and DS above.
    const double HT = 0.05 + 0.01 * i;
    // A parabola with its top of 0.8 at periodicity 0.4, which is i = 35, the best_KTI1 below.
    const double KTI1 = 0.8 - 0.4 * (HT - 0.4) * (HT - 0.4);
    const double TREL = 20 + 30 * (HT - 0.45) * (HT - 0.45) + 1 / HT;
    slice.points.push_back(make_point(i + 1, HT, KTI1, KTI1 - 0.006, KTI1 + 0.006, TREL, TREL - 0.4, TREL + 0.4));
  }
  std::vector<bool> maybe_KTI1(100, false), maybe_TREL(100, false);
  slice.best_KTI1 = 35;
  slice.best_TREL = 42;
  for (int i = 30; i <= 40; ++i) maybe_KTI1[i] = true;
  for (int i = 38; i <= 47; ++i) maybe_TREL[i] = true;
  decide(slice, maybe_KTI1, maybe_TREL);
  r.slices.push_back(slice);
  return r;
}

StudyResult edge_fixture() {
  StudyResult r;
  r.study = base_study();
  r.study.VV = 3;
  r.study.ZZZZ = 3;
  r.study.LOMA = 1.5;
  r.study.AP1 = 0.6;
  r.study.UM = 2;
  r.study.NN = 0.2;
  r.study.DS = 0.5;
  r.has_MM = false;
  // The largest 64-bit unsigned number; a signed type or a double cannot hold it exactly.
  r.seed = 18446744073709551615ULL;
  r.replications = 300;
  r.requested = 1000;
  r.interrupted = true;
  r.precision = PrecisionInfo{0.01, false, 300};
  // Angle brackets, an ampersand and both kinds of quote: markup that takes this text unescaped
  // would be malformed or change its meaning.
  r.command_line = "cbmsim-batch --precision 0.01 '<script>alert(1)</script> & \"x\".study'";
  SliceResult slice;
  slice.study = r.study;
  const double KTI1[4] = {kNaN, 0.71, 0.75, 0.79};
  const double TREL[4] = {kNaN, 25.5, 23.25, 22.0};
  for (int i = 0; i < 4; ++i) {
    const double HT = 0.2 + 0.1 * i;
    const double klo = i == 0 ? kNaN : KTI1[i] - 0.02, khi = i == 0 ? kNaN : KTI1[i] + 0.02;
    const double tlo = i == 0 ? kNaN : TREL[i] - 1, thi = i == 0 ? kNaN : TREL[i] + 1;
    slice.points.push_back(make_point(i + 1, HT, KTI1[i], klo, khi, TREL[i], tlo, thi));
  }
  slice.best_KTI1 = 3;
  slice.best_TREL = 3;
  decide(slice, {false, false, true, true}, {false, false, true, true});
  // Must follow decide, which builds the decisions anew. Point 1 has no estimate, so it has no
  // difference and cannot be called a possible best.
  slice.decisions[0].KTI1 = {kNaN, kNaN, kNaN, false};
  slice.decisions[0].TREL = {kNaN, kNaN, kNaN, false};
  r.slices.push_back(slice);
  return r;
}

StudyResult tradeoff_fixture() {
  StudyResult r;
  r.study = base_study();
  r.study.DS = 0.5;
  r.has_MM = true;
  r.seed = 11;
  r.replications = 1000;
  r.requested = 1000;
  r.command_line = "cbmsim-batch --seed 11 --points 5 --mean-life 8000 tradeoff.study";
  r.mean_life = 8000;
  SliceResult slice;
  slice.study = r.study;
  // Each figure, and the standard error of its difference to the best point.
  const double KTI1[5] = {0.78, 0.82, 0.83, 0.826, 0.80};
  const double TREL[5] = {30.0, 24.0, 23.0, 23.2, 22.0};
  // The bounds are z standard errors either side of the difference. Point 2 is 0.82 - 0.83 = -0.01
  // in KTI1, so from about -0.0139 to -0.0061, clear of zero.
  const double KTI1_se = 0.002, TREL_se = 0.1, z = 1.959963984540054;
  for (int i = 0; i < 5; ++i) {
    slice.points.push_back(make_point(i + 1, 0.1 * (i + 1), KTI1[i], KTI1[i] - 0.01, KTI1[i] + 0.01, TREL[i],
                                      TREL[i] - 0.6, TREL[i] + 0.6));
  }
  slice.best_KTI1 = 2;
  slice.best_TREL = 4;
  for (int i = 0; i < 5; ++i) {
    // Used in place of decide, whose band of 0.5 would cover zero for every KTI1 difference here.
    auto compared = [&](double diff, double se, bool best) {
      return best ? Comparison{0, 0, 0, true} : Comparison{diff, diff - z * se, diff + z * se, false};
    };
    // The indexes 2 and 4 repeat best_KTI1 and best_TREL and must change with them.
    slice.decisions.push_back(
        {compared(KTI1[i] - KTI1[2], KTI1_se, i == 2), compared(TREL[i] - TREL[4], TREL_se, i == 4)});
  }
  r.slices.push_back(slice);
  return r;
}

std::vector<std::string> fixture_names() { return {"plain", "vary", "dense", "edge", "tradeoff"}; }

// Every name in fixture_names needs a branch here, or a loop over the names ends in the exception.
StudyResult fixture(const std::string& name) {
  if (name == "plain") return plain_fixture();
  if (name == "vary") return vary_fixture();
  if (name == "dense") return dense_fixture();
  if (name == "edge") return edge_fixture();
  if (name == "tradeoff") return tradeoff_fixture();
  throw std::invalid_argument("no fixture " + name);
}

}  // namespace cbmsim
