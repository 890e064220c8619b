#include "model/model.hpp"

#include <cmath>

namespace cbmsim {

void LAWSETUP(std::int16_t ZZZZ, double NK, double LOMA, LAWPAR& lawpar) {
  switch (ZZZZ) {
    case 2:
      lawpar.BNL = std::sqrt(std::log((NK * NK) + 1));
      lawpar.ANL = std::exp((-0.5 * lawpar.BNL) * lawpar.BNL);
      break;
    case 4:
      lawpar.CR = 1 - (std::sqrt(3.0) * NK);
      lawpar.DR = (std::sqrt(3.0) * NK) + 1;
      break;
    case 3:
      // The shape is chosen so that the Weibull law's coefficient of
      // variation is close to NK; the two branches do not meet at 0.23.
      if (NK < 0.23) {
        lawpar.CR = std::exp(std::log(NK) * -1.07) * 1.037;
      } else {
        lawpar.CR = 0.953 / (NK - 0.047);
      }
      lawpar.DR = 1 / LOMA;
      break;
    default: break;
  }
}

double mean_rate(std::int16_t ZZZZ, const LAWPAR& lawpar) {
  if (ZZZZ != 3) return 1;
  return std::tgamma(1 + 1 / lawpar.CR) * lawpar.DR;
}

}  // namespace cbmsim
