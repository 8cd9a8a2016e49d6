/*
 * Compares the direction from the last kept point to each new point with the previous kept
 * direction, and records a split at the point before a turn sharper than about 175 degrees. finish
 * appends the last index and resets the splitter so it can be reused.
 */
#include "facade/filetrack/TrackReversalSplitter.h"

#include <cmath>

namespace verivovarov7::detail {

int TrackReversalSplitter::addPoint(const movri_robot_namespace::Pos& toolPosition) {
    const int index = m_count++;
    if (index == 0) {
        m_splits.push_back(0);
        m_kept = toolPosition;
        return -1;
    }
    const double d[3] = {toolPosition.x - m_kept.x, toolPosition.y - m_kept.y, toolPosition.z - m_kept.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A short step does not update m_kept, so the distance keeps being measured from the same
    // point until a later point lies farther than kMinStep from it.
    if (length <= kMinStep) {
        return -1;
    }
    int split = -1;
    if (m_previousLength > 0.0) {
        const double dot = d[0] * m_previousDirection[0] + d[1] * m_previousDirection[1] +
                           d[2] * m_previousDirection[2];
        // Example: points at x = 0, 1 and 0.5 give a direction of +1 and then -0.5, so the cosine
        // is -0.5 / (1 * 0.5) = -1, and a split is recorded at index 1.
        if (dot / (m_previousLength * length) < kReversalCosine) {
            split = index - 1;
            m_splits.push_back(split);
        }
    }
    m_kept = toolPosition;
    for (int k = 0; k < 3; ++k) m_previousDirection[k] = d[k];
    m_previousLength = length;
    return split;
}

std::vector<int> TrackReversalSplitter::finish() {
    if (m_count > 0) {
        m_splits.push_back(m_count - 1);
    }
    std::vector<int> splits;
    splits.swap(m_splits);
    // m_kept and the direction need no reset: the next first point overwrites m_kept, and a zero
    // length disables the turn test.
    m_count = 0;
    m_previousLength = 0.0;
    return splits;
}

}  // namespace verivovarov7::detail
