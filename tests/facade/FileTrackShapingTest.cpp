// Smoothing of a pose track's joint angles and its cutting at direction reversals.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facade/filetrack/JointLowPassFilter.h"
#include "facade/filetrack/TrackReversalSplitter.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::Pos;

std::vector<double> filtered(const std::vector<double>& x) {
    JointLowPassFilter filter;
    std::vector<double> y;
    for (double v : x) y.push_back(filter.next(v));
    return y;
}

TEST(FileTrackShapingTest, FilterKeepsAJointThatDoesNotMove) {
    // The rounded coefficients give a gain at rest of 1 to within 4e-8.
    const std::vector<double> y = filtered(std::vector<double>(50, 1.25));
    for (size_t k = 0; k < y.size(); ++k) EXPECT_NEAR(y[k], 1.25, 1.25 * 5e-8) << "sample " << k;
}

TEST(FileTrackShapingTest, FilterPassesTheFirstTwoSamplesAndLagsBehindAStep) {
    const std::vector<double> start = filtered({0.3, -0.2, 0.7});
    EXPECT_EQ(start[0], 0.3);
    EXPECT_EQ(start[1], -0.2);
    std::vector<double> x = {0.0, 0.0};
    x.resize(80, 1.0);
    const std::vector<double> y = filtered(x);
    EXPECT_GT(y[2], 0.0);
    EXPECT_LT(y[2], 0.5) << "a step must not pass at once";
    EXPECT_NEAR(y.back(), 1.0, 1e-7) << "the filter settles on the new value";
}

TEST(FileTrackShapingTest, FilterRemovesJitterFromSampleToSample) {
    std::vector<double> x;
    for (int k = 0; k < 80; ++k) x.push_back(0.5 + (k % 2 == 0 ? 0.01 : -0.01));
    const std::vector<double> y = filtered(x);
    for (size_t k = 40; k < y.size(); ++k) EXPECT_NEAR(y[k], 0.5, 1e-5) << "sample " << k;
}

struct SplitCase {
    const char* name;
    std::vector<Pos> points;
    std::vector<int> splits;
    std::vector<int> reported;  // what addPoint returned, in order, when not -1
};

std::vector<Pos> along(const std::vector<double>& xs, double y = 0.0) {
    std::vector<Pos> points;
    for (double x : xs) points.push_back({x, y, 0.0});
    return points;
}

std::vector<SplitCase> splitCases() {
    const double mm = 0.001;
    std::vector<SplitCase> cases;
    cases.push_back({"out and back", along({0, mm, 2 * mm, 3 * mm, 2 * mm, mm, 0}), {0, 3, 6}, {3}});
    std::vector<Pos> corner = along({0, mm, 2 * mm});
    corner.push_back({2 * mm, mm, 0});
    corner.push_back({2 * mm, 2 * mm, 0});
    cases.push_back({"right-angle corner", corner, {0, 4}, {}});
    std::vector<Pos> sharp = along({0, mm, 2 * mm});
    // 170 degrees from the way it came: sharp, but not back along the same line.
    sharp.push_back({2 * mm - mm * std::cos(0.1745), mm * std::sin(0.1745), 0});
    cases.push_back({"sharp turn below the limit", sharp, {0, 3}, {}});
    // A step back of 5 um is noise: it neither splits nor becomes the direction.
    cases.push_back({"jitter within 1e-5", along({0, mm, 2 * mm, 2 * mm - 5e-6, 3 * mm, 4 * mm}), {0, 5}, {}});
    // Standing still at the turn: the split falls on the last point before going back.
    cases.push_back({"dwell at the turn", along({0, mm, 2 * mm, 2 * mm, 2 * mm + 4e-6, mm, 0}), {0, 4, 6}, {4}});
    cases.push_back({"two turns", along({0, mm, 2 * mm, mm, 0, mm, 2 * mm}), {0, 2, 4, 6}, {2, 4}});
    cases.push_back({"one point", along({0}), {0, 0}, {}});
    cases.push_back({"no point", {}, {}, {}});
    return cases;
}

TEST(FileTrackShapingTest, TrackIsSplitWhereItTurnsBack) {
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.name);
        TrackReversalSplitter splitter;
        std::vector<int> reported;
        for (const Pos& p : c.points) {
            const int split = splitter.addPoint(p);
            if (split >= 0) reported.push_back(split);
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(splitter.finish(), c.splits);
    }
}

}  // namespace
