#pragma once

// Finds where a pose track turns back on itself, so that each piece can be
// played as one blended Cartesian path. Points are fed in file order by their
// tool position; a point closer than kMinStep to the last kept point neither
// splits nor changes the reference direction.
//
//     TrackReversalSplitter splitter;
//     for (const Pos& p : toolPositions) splitter.addPoint(p);
//     std::vector<int> splits = splitter.finish();  // 0, ..., n - 1

#include <vector>

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

class TrackReversalSplitter {
public:
    static constexpr double kMinStep = 1e-5;                // m
    static constexpr double kReversalCosine = -0.996195;    // about 175 degrees

    // Adds the next point. Returns the index of the split it causes (the
    // point before it, where the track turned), or -1.
    int addPoint(const movri_robot_namespace::Pos& toolPosition);
    // Split indices: 0, the turns, and the last index. Empty when no point was added.
    std::vector<int> finish();

private:
    std::vector<int> m_splits;
    int m_count = 0;
    movri_robot_namespace::Pos m_kept{};
    double m_previousDirection[3] = {0.0, 0.0, 0.0};
    double m_previousLength = 0.0;  // 0: no previous direction yet
};

}  // namespace verivovarov7::detail
