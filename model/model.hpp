// The stochastic model of the drift: the uniform random source, the law of
// the rate of change of the monitored parameter and the drawing of one rate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace cbmsim {

/// The increment of SplitMix64's state per output: after r outputs the state
/// is the seed plus r times this, so any output can be reached directly.
inline constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ULL;

/// SplitMix64: turns a 64-bit key into well-mixed words; it seeds the
/// uniform source, and its outputs from a seed are the replication keys of
/// batch studies.
struct SplitMix64 {
  std::uint64_t state;
  explicit SplitMix64(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += kSplitMixGamma);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

/// The uniform random source: xoshiro256+ 1.0. A uniform is the top 53 bits
/// of an output scaled by 2^-53, so 0 can occur and 1 cannot. The same key
/// gives the same stream on every machine.
class UniformSource {
 public:
  /// The generator's state: four 64-bit words, never all zero.
  using Words = std::array<std::uint64_t, 4>;

  explicit UniformSource(std::uint64_t key = 0) { seed(key); }
  /// The stream that continues from the given state.
  explicit UniformSource(const Words& words) : s_(words) {}

  /// The four state words are four successive SplitMix64 outputs of the key.
  void seed(std::uint64_t key) {
    SplitMix64 mix(key);
    for (std::uint64_t& word : s_) word = mix.next();
  }

  std::uint64_t next() {
    const std::uint64_t result = s_[0] + s_[3];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = (s_[3] << 45) | (s_[3] >> 19);
    return result;
  }

  /// The next uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  /// The current state: a kernel that steps many streams side by side keeps
  /// them in its own arrays and takes each up from here.
  const Words& words() const { return s_; }

 private:
  Words s_;
};

/// The derived law parameters; only the fields of the chosen law are set.
struct LAWPAR {
  double BNL = 0;  ///< law 2: standard deviation of the logarithm of the rate
  double ANL = 0;  ///< law 2: multiplier that gives the law mean 1
  double CR = 0;   ///< law 4: lower bound of the rate; law 3: Weibull shape
  double DR = 0;   ///< law 4: upper bound of the rate; law 3: Weibull scale
};

/// Derives LAWPAR for law ZZZZ (1 normal, 2 lognormal, 3 Weibull, 4 uniform)
/// from the coefficient of variation NK of the rate and, under law 3, the
/// Weibull coefficient LOMA.
void LAWSETUP(std::int16_t ZZZZ, double NK, double LOMA, LAWPAR& lawpar);

/// The mean rate of law ZZZZ with its parameters: 1 under laws 1, 2 and 4
/// (the unit of the model; law 2 to the accuracy of its normal
/// approximation), Γ(1 + 1/CR) × DR under law 3.
double mean_rate(std::int16_t ZZZZ, const LAWPAR& lawpar);

/// One rate under law Law (1 normal, 2 lognormal, 3 Weibull, 4 uniform),
/// drawing its uniforms from `source`. Laws 1 and 2 sum twelve centred
/// uniforms into an approximately standard normal F and leave the twelfth
/// uniform in CCA, which then sets the deviation of the next interval;
/// laws 3 and 4 take one uniform and leave CCA alone.
template <int Law, class Source>
inline double DRAWRATE(double NK, const LAWPAR& lawpar, Source& source, double& CCA) {
  static_assert(Law >= 1 && Law <= 4, "the rate laws are numbered 1 to 4");
  if constexpr (Law == 1 || Law == 2) {
    double F = 0;
    for (int IY = 1; IY <= 12; ++IY) {
      double LT = source.uniform();
      CCA = LT;
      LT = LT - 0.5;
      F = F + LT;
    }
    if constexpr (Law == 2) {
      return std::exp((-lawpar.BNL) * F) * lawpar.ANL;
    } else {
      return (NK * F) + 1;
    }
  } else if constexpr (Law == 4) {
    const double LT = source.uniform();
    return ((lawpar.DR - lawpar.CR) * LT) + lawpar.CR;
  } else {
    // ln 0 is undefined: a uniform of exactly 0 is drawn again.
    double LT = source.uniform();
    while (LT == 0) LT = source.uniform();
    return std::exp((1 / lawpar.CR) * std::log(-std::log(LT))) * lawpar.DR;
  }
}

/// The same draw with the law chosen at run time by ZZZZ (1 to 4).
template <class Source>
inline double DRAWRATE(std::int16_t ZZZZ, double NK, const LAWPAR& lawpar, Source& source, double& CCA) {
  switch (ZZZZ) {
    case 1: return DRAWRATE<1>(NK, lawpar, source, CCA);
    case 2: return DRAWRATE<2>(NK, lawpar, source, CCA);
    case 3: return DRAWRATE<3>(NK, lawpar, source, CCA);
    default: return DRAWRATE<4>(NK, lawpar, source, CCA);
  }
}

}  // namespace cbmsim
