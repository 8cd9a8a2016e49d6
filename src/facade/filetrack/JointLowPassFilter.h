#pragma once

// Second-order low-pass filter run forward once over one joint's angle
// sequence of a pose track. The first two samples pass unchanged; from the
// third on
//   y[k] = b0 x[k] + b1 x[k-1] + b0 x[k-2] - a1 y[k-1] - a2 y[k-2].
// Its gain at rest is 1 to within 4e-8, so a joint that does not move stays put.
namespace verivovarov7::detail {

class JointLowPassFilter {
public:
    static constexpr double kB0 = 0.06499642878770828;
    static constexpr double kB1 = 0.12999285757541656;
    static constexpr double kA1 = -1.1871877908706665;
    static constexpr double kA2 = 0.4471734975544501;

    // Filters the next sample of the sequence.
    double next(double x);

private:
    int m_samples = 0;
    double m_x1 = 0.0, m_x2 = 0.0;  // x[k-1], x[k-2]
    double m_y1 = 0.0, m_y2 = 0.0;  // y[k-1], y[k-2]
};

}  // namespace verivovarov7::detail
