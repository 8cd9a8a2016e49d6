/*
 * Runs the filter recurrence one sample at a time, keeping the last two inputs and outputs.
 */
#include "facade/filetrack/JointLowPassFilter.h"

namespace verivovarov7::detail {

double JointLowPassFilter::next(double x) {
    const double y = m_samples < 2 ? x : kB0 * x + kB1 * m_x1 + kB0 * m_x2 - kA1 * m_y1 - kA2 * m_y2;
    if (m_samples < 2) ++m_samples;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

}  // namespace verivovarov7::detail
