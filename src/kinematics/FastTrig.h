#pragma once

// Sine and cosine of one angle together, inlined for the kinematics' inner
// loops, where the library call dominated the cost. Accurate to about one unit
// in the last place for the angles kinematics sees; far-out or non-finite
// arguments go to the C library.

#include <cmath>

namespace verivovarov7::detail {

namespace kinematics_trig {

inline void sinCos(double x, double* s, double* c) {
    if (!(std::fabs(x) < 1.0e5)) {
        *s = std::sin(x);
        *c = std::cos(x);
        return;
    }
    // x = q * pi/2 + r, |r| <= pi/4. pi/2 is split in three parts of 33 bits
    // each, so that q times the first two parts is exact.
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPiOver2Part1 = 1.57079632673412561417e+00;
    constexpr double kPiOver2Part2 = 6.07710050630396597660e-11;
    constexpr double kPiOver2Part3 = 2.02226624871116645580e-21;
    const double q = std::nearbyint(x * kTwoOverPi);
    const double r = ((x - q * kPiOver2Part1) - q * kPiOver2Part2) - q * kPiOver2Part3;
    const double z = r * r;
    // Minimax polynomials on [-pi/4, pi/4].
    const double sinR =
        r + r * z *
                (-1.66666666666666307295e-1 +
                 z * (8.33333333332211858878e-3 +
                      z * (-1.98412698295895385996e-4 +
                           z * (2.75573136213857245213e-6 +
                                z * (-2.50507477628578072866e-8 + z * 1.58962301576546568060e-10)))));
    const double cosR =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666665929218e-2 +
             z * (-1.38888888888730564116e-3 +
                  z * (2.48015872888517045348e-5 +
                       z * (-2.75573141792967388112e-7 +
                            z * (2.08757008419747316778e-9 + z * -1.13585365213876817300e-11)))));
    switch (static_cast<long>(q) & 3) {
        case 0:
            *s = sinR;
            *c = cosR;
            break;
        case 1:
            *s = cosR;
            *c = -sinR;
            break;
        case 2:
            *s = -sinR;
            *c = -cosR;
            break;
        default:
            *s = -cosR;
            *c = sinR;
            break;
    }
}

}  // namespace kinematics_trig

}  // namespace verivovarov7::detail
