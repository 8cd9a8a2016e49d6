// Track files played through the facade on the simulated arm: joint-angle
// files streamed in batches, pose files read into flange points, smoothed,
// split and played segment by segment with progress in file point indices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "facade/FileTrackTestSupport.h"
#include "facade/filetrack/TrackFileReader.h"
#include "facade/filetrack/TrackProgressMap.h"

using namespace verivovarov7::detail;

namespace file_track_test {
namespace {

using movri_robot_namespace::CARTESIAN_MOVEP;



// "j1,...,j6" for line k of a generated joint-angle file.
std::string jointLine(int k) {
    const double base = 0.001 * (k % 500);
    char line[160];
    std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", base, -0.3 + base, 1.4, 0.2, 1.5 - base,
                  0.1);
    return line;
}

// Zero lines give an empty file, which the batch test expects to be refused with 10001.
std::string jointFile(int lines) {
    std::string content;
    for (int k = 0; k < lines; ++k) content += jointLine(k);
    return content;
}

class FileTrackJointFileTest : public FileTrackSimTest {
protected:
    std::vector<size_t> batchSizes() const {
        std::vector<size_t> sizes;
        // One entry per offline-append request the simulator recorded, in send order, holding how
        // many waypoints that request carried.
        for (const auto& request : sim.requests(kOfflineAppend)) sizes.push_back(decodeWaypoints(request).size());
        return sizes;
    }
};

struct BatchCase {
    int lines;
    int result;
    std::vector<size_t> batches;
};

TEST_F(FileTrackJointFileTest, FileIsSentInBatchesOf2000Points) {
    // An empty file is refused and sends nothing; 2000 lines fill exactly one batch; 4001 lines
    // need two full batches and a third of one point.
    const BatchCase cases[] = {
        {0, 10001, {}},
        {2000, 0, {2000}},
        {4001, 0, {2000, 2000, 1}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        // Both the recorded requests and the controller's stored track are cleared, or the track
        // size checked below would add up the points of earlier cases.
        sim.clearRequests();
        motion().updateSettings([](robot_sim::SimMotionSettings& s) { s.offlineTrack.clear(); });
        EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(files.write(jointFile(c.lines)).c_str()),
                  c.result);
        EXPECT_EQ(batchSizes(), c.batches);
        // The controller holds every line, in file order, with its pose.
        const auto track = motion().settings().offlineTrack;
        ASSERT_EQ(track.size(), static_cast<size_t>(c.lines));
        // Checks the first, middle and last line; with 0 lines the indices are 0, 0 and -1 and the
        // guard skips them all.
        for (int k : {0, c.lines / 2, c.lines - 1}) {
            if (k < 0 || k >= c.lines) continue;
            double joints[6];
            // The expected joints come from the reader parsing the same line, and the expected
            // pose from forward kinematics on them, so the stored pose must match the arm's own
            // kinematics.
            ASSERT_EQ(TrackFileReader::readJointLine(jointLine(k), joints), 6);
            wayPoint_S expected{};
            ASSERT_EQ(RobotUtilService::robotFk(joints, 6, expected), 0);
            for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(track[k].jointpos[j], joints[j]) << "line " << k;
            EXPECT_NEAR(track[k].cartPos.x, expected.cartPos.x, 1e-12) << "line " << k;
            EXPECT_NEAR(track[k].orientation.w, expected.orientation.w, 1e-12) << "line " << k;
        }
    }
}

TEST_F(FileTrackJointFileTest, ShortLinesAndEmptyLinesBecomePointsWithZeroJoints) {
    CommaLocale comma;  // the file's points stay decimal points
    // Three numbers fill only the first three joints, leaving the rest at zero, and the blank
    // second line still becomes a point with all six joints at zero.
    ASSERT_EQ(facade.robotServiceOfflineTrackWaypointAppend(files.write("0.25,-0.5,1.5\n\n").c_str()), 0);
    const auto track = motion().settings().offlineTrack;
    ASSERT_EQ(track.size(), 2u);
    const double expected[2][6] = {{0.25, -0.5, 1.5, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    for (int k = 0; k < 2; ++k) {
        wayPoint_S pose{};
        ASSERT_EQ(RobotUtilService::robotFk(expected[k], 6, pose), 0);
        // Exact equality holds because the joints are the file's values, not results of a
        // computation.
        for (int j = 0; j < 6; ++j) EXPECT_EQ(track[k].jointpos[j], expected[k][j]) << "point " << k;
        EXPECT_NEAR(track[k].cartPos.z, pose.cartPos.z, 1e-12) << "point " << k;
    }
}

struct RefusedFileCase {
    const char* name;
    std::string content;  // empty name of a file: the path does not exist
    bool exists;
    int result;
    std::string log;
};

TEST_F(FileTrackJointFileTest, BadFilesAreRefusedBeforeAnythingIsSent) {
    // With 2500 good lines a full 2000-point batch would be ready before the bad line, so an empty
    // request list shows the whole file is checked before anything is sent.
    const std::string good = jointFile(2500);  // more than one batch before the bad line
    // Every bad file returns 10002; only the missing file has a fixed log line to look for.
    const RefusedFileCase cases[] = {
        {"missing file", "", false, 10002, "3 sdk log: file not exist."},
        {"nan", good + "0.1,nan,0.3,0,0,0\n", true, 10002, ""},
        {"inf", good + "inf,0,0,0,0,0\n", true, 10002, ""},
        {"beyond double", good + "0,0,1e999,0,0,0\n", true, 10002, ""},
        {"binary", good + std::string("\0\1\2\3", 4), true, 10002, ""},
        {"long line", good + std::string(100000, '0') + "\n", true, 10002, ""},
    };
    for (const RefusedFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        sim.clearRequests();
        // missing() names a path that write() never creates.
        const std::string path = c.exists ? files.write(c.content) : files.missing();
        EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(path.c_str()), c.result);
        EXPECT_TRUE(sim.requests(kOfflineAppend).empty()) << "a batch was sent";
        if (!c.log.empty()) {
            EXPECT_TRUE(log.contains(c.log));
        }
        // For files that exist the log text is not pinned, but some line must be logged.
        if (c.exists) {
            EXPECT_FALSE(log.lines().empty()) << "the refusal is not logged";
        }
    }
    // A null path is refused like a bad file, without touching the arm.
    EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(nullptr), 10002);
    // A folder opens on Linux but cannot be read as a file.
    EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(::testing::TempDir().c_str()), 10002);
    EXPECT_TRUE(sim.requests(kOfflineAppend).empty());
}

TEST_F(FileTrackJointFileTest, RefusedBatchStopsTheReading) {
    // The simulator answers the first append with code 1; the facade then returns 10023 and sends
    // none of the remaining 2001 points.
    sim.addScript(robot_sim::SimScript::answerWithCode(kOfflineAppend, 1));
    EXPECT_EQ(facade.robotServiceOfflineTrackWaypointAppend(files.write(jointFile(4001)).c_str()), 10023);
    EXPECT_EQ(batchSizes(), std::vector<size_t>{2000});
}

// ---- Pose files ----

class FileTrackPoseFileTest : public FileTrackSimTest {
protected:
    // A global waypoint list that a failed load must clear.
    static void fillGlobalWaypoints() {
        // Adds three home-flange waypoints to the global list, failing the test if any add is
        // refused.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(RobotMoveService::addWayPoint(homeFlange()), 0);
    }
    static size_t globalWaypointCount() {
        std::vector<wayPoint_S> waypoints;
        // The global list is copied out into a local vector, and its size is the count.
        RobotMoveService::getWayPointVector(waypoints);
        return waypoints.size();
    }

    // Move requests the arm received, as (move mode, track, waypoints).
    struct SeenMove {
        int mode;
        int track;
        float blendRadius;
        std::vector<wayPoint_S> waypoints;
    };
    // track holds the profile's subMoveMode and mode its moveMode, as decoded from each recorded
    // move request.
    std::vector<SeenMove> seenMoves() const {
        std::vector<SeenMove> moves;
        for (const auto& request : sim.requests(kMove)) {
            RobotMoveProfile profile{};
            std::vector<wayPoint_S> waypoints = decodeWaypoints(request, &profile);
            moves.push_back({profile.moveMode, profile.subMoveMode, profile.blendRadius, waypoints});
        }
        return moves;
    }

    // Plays a pose file of `path` (offsets from the home flange) with moveQuillanTrack, from the home joints.
    int playPoseFile(const std::vector<Pos>& path) {
        double reference[6];
        // moveQuillanTrack receives a local copy of the home joints as its reference.
        std::copy(kHomeJoints, kHomeJoints + 6, reference);
        const std::string file = files.write(poseFileOf(path));
        // endingWithin runs the call against the simulator and gives it up to 20 seconds to end.
        return endingWithin([&] { return facade.moveQuillanTrack(file.c_str(), reference, tool); });
    }

    // The default tool comes from initToolInEndDescDataType, so poses in the file are flange poses
    // unless a test replaces it.
    ToolInEndDesc tool = noTool();
};

TEST_F(FileTrackPoseFileTest, FlangePointsPutTheToolOnTheFilePoses) {
    // This local tool, with an offset and a turned orientation, shadows the fixture's plain one
    // for this test only.
    ToolInEndDesc tool{};
    tool.toolInEndPosition = {0.01, -0.02, 0.1};
    tool.toolInEndOrientation = {std::cos(0.2), 0.0, std::sin(0.2), 0.0};
    // Five steps of 2 mm in x and 1 mm in y give six points, which is the count the log line below
    // reports.
    const std::vector<Pos> path = walk({{{0.002, 0.001, 0.0}, 5}});
    const std::string file = files.write(poseFileOf(path));
    LogCapture log;
    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    ASSERT_EQ(facade.HandlePosesFromFile(file.c_str(), kHomeJoints, tool, points), 0);
    ASSERT_EQ(points.size(), path.size());
    EXPECT_TRUE(log.contains("0 waypoint count:6"));
    const Pos home = homeFlange().cartPos;
    const wayPoint_S* previous = nullptr;
    for (size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        const auto& point = points[k];
        // The file holds home plus offset in millimetres, so reading it back must give the same
        // position in metres.
        EXPECT_NEAR(point.toolPosition.x, home.x + path[k].x, 1e-9);
        EXPECT_NEAR(point.toolPosition.y, home.y + path[k].y, 1e-9);
        // The joints reach the flange pose, and the tool on it is the file's pose.
        wayPoint_S reached{};
        ASSERT_EQ(RobotUtilService::robotFk(point.flangeWaypoint.jointpos, 6, reached), 0);
        wayPoint_S toolPose{};
        ASSERT_EQ(RobotUtilService::base2BaseAdditionalTool(reached, tool, toolPose), 0);
        EXPECT_NEAR(toolPose.cartPos.x, point.toolPosition.x, 1e-6);
        EXPECT_NEAR(toolPose.cartPos.y, point.toolPosition.y, 1e-6);
        EXPECT_NEAR(toolPose.cartPos.z, point.toolPosition.z, 1e-6);
        // A dot product of magnitude 1 means the two unit quaternions describe the same rotation,
        // even when one is the negative of the other.
        EXPECT_NEAR(std::fabs(toolPose.orientation.w * point.toolOrientation.w +
                              toolPose.orientation.x * point.toolOrientation.x +
                              toolPose.orientation.y * point.toolOrientation.y +
                              toolPose.orientation.z * point.toolOrientation.z),
                    1.0, 1e-6);
        // Each point is solved near the one before: no joint jumps between neighbours.
        if (previous != nullptr) {
            // Neighbouring points may differ by less than 0.1 rad in every joint.
            for (int j = 0; j < 6; ++j) EXPECT_LT(std::fabs(point.flangeWaypoint.jointpos[j] - previous->jointpos[j]), 0.1);
        }
        previous = &point.flangeWaypoint;
    }
}

struct PoseFailureCase {
    const char* name;
    std::string content;
    bool exists;
    int result;
    std::string log;     // the line logged for the failure ("" when it goes to standard output)
    std::string stdout;  // what the failure writes to standard output
};

TEST_F(FileTrackPoseFileTest, FailedLoadReturnsItsCodeAndClearsTheGlobalWaypoints) {
    // The good part is three points; a bad line appended to it is the fourth, and the logged index
    // counts from 1, so the unreachable pose is logged as index 4 and the first point as index 1.
    const std::string good = poseFileOf(walk({{{0.001, 0, 0}, 2}}));
    const PoseFailureCase cases[] = {
        {"five numbers", good + "100 200 300 0 0\n", true, 10001, "", "StringToPositionAndRpy failed.\n"},
        {"unreachable pose", good + "5000 0 0 0 0 0\n", true, 10012, "3 sdk log: Ik failed. waypoint index:4", ""},
        {"zero orientation", good, true, 10017, "3 sdk log: ToolPoint to flangePoint failed. waypoint index:1", ""},
        {"nan", good + "nan 0 0 0 0 0\n", true, 10002, "", ""},
        {"inf angle", good + "100 200 300 0 inf 0\n", true, 10002, "", ""},
        {"binary", good + std::string("\x01\x02\x03", 3), true, 10002, "", ""},
        {"long line", good + std::string(50000, '1') + "\n", true, 10002, "", ""},
        {"missing", "", false, 10002, "", ""},
    };
    for (const PoseFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A tool with a zero orientation cannot be taken off a pose.
        ToolInEndDesc caseTool = tool;
        // Only this case swaps in an all-zero tool orientation; the file itself is the good one.
        if (std::string(c.name) == "zero orientation") caseTool.toolInEndOrientation = {0, 0, 0, 0};
        const std::string path = c.exists ? files.write(c.content) : files.missing();
        // The global list is filled before each load, so the count of zero checked below shows the
        // failed load emptied it.
        fillGlobalWaypoints();
        LogCapture log;
        std::vector<ServiceInterface::FlangeAndToolInfo> points;
        // Starting with a stray 42 proves a failed load clears the split list rather than leaving
        // it alone.
        std::vector<int> splits{42};
        ::testing::internal::CaptureStdout();
        const int result = facade.quillanRoadPointHandle(path.c_str(), kHomeJoints, caseTool, points, splits);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.stdout);
        EXPECT_EQ(globalWaypointCount(), 0u);
        EXPECT_TRUE(splits.empty());
        // Every failure, whatever its code, logs this common line.
        EXPECT_TRUE(log.contains("3 Process waypoint file Failed"));
        if (!c.log.empty()) {
            EXPECT_TRUE(log.contains(c.log)) << "missing log: " << c.log;
        }
        if (!c.exists) {
            EXPECT_TRUE(log.contains("3 sdk log: track file was not found, path=" + path));
        }
        EXPECT_TRUE(sim.requests(kMove).empty());
    }
}

TEST_F(FileTrackPoseFileTest, ReferenceJointsThatAreNotFiniteFailTheForwardKinematics) {
    LogCapture log;
    // A NaN in the second reference joint makes the start pose impossible to compute, so nothing
    // is read into the points.
    double reference[6] = {0, NAN, 0, 0, 0, 0};
    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    EXPECT_EQ(facade.HandlePosesFromFile(files.write(poseFileOf({{0, 0, 0}})).c_str(), reference, tool, points),
              10002);
    EXPECT_TRUE(log.contains("3 sdk log: robot fk failed"));
    EXPECT_TRUE(points.empty());
}

TEST_F(FileTrackPoseFileTest, FileWithoutPosesLoadsNothingAndMovesNothing) {
    const std::string path = files.write("");
    fillGlobalWaypoints();
    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    // Loading an empty file is not an error for HandlePosesFromFile, yet it still clears the
    // global list.
    EXPECT_EQ(facade.HandlePosesFromFile(path.c_str(), kHomeJoints, tool, points), 0);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(globalWaypointCount(), 0u);

    std::vector<int> splits;
    // Splitting, loading and playing an empty track all refuse it with 10022.
    EXPECT_EQ(facade.quillanRoadPointHandle(path.c_str(), kHomeJoints, tool, points, splits), 10022);
    EXPECT_TRUE(splits.empty());
    wayPoint_S start = homeFlange();
    // start is set to the home flange beforehand so any write to it on failure would show.
    EXPECT_EQ(facade.quillanRoadPointHandle(path.c_str(), kHomeJoints, tool, start), 10022);
    EXPECT_EQ(start.jointpos[0], kHomeJoints[0]) << "start changed by an empty track";
    double reference[6];
    std::copy(kHomeJoints, kHomeJoints + 6, reference);
    EXPECT_EQ(facade.moveQuillanTrack(path.c_str(), reference, tool), 10022);
    // The argument-free call plays a previously loaded track; none is loaded, so it is refused
    // too.
    EXPECT_EQ(facade.moveQuillanTrack(), 10022);
    EXPECT_TRUE(sim.requests(kMove).empty());
}

TEST_F(FileTrackPoseFileTest, SmoothedPointsKeepTheirEndsAndCarryTheirOwnPose) {
    // A wavy path: the smoothing must change the inner points.
    std::vector<Pos> path;
    // x advances 1 mm per point while y swings between +2 mm and -2 mm, a zigzag the smoothing has
    // to flatten.
    for (int k = 0; k < 30; ++k) path.push_back({0.001 * k, (k % 2 == 0 ? 0.002 : -0.002), 0.0});
    const std::string file = files.write(poseFileOf(path));
    std::vector<ServiceInterface::FlangeAndToolInfo> raw, smoothed;
    std::vector<int> splits;
    ASSERT_EQ(facade.HandlePosesFromFile(file.c_str(), kHomeJoints, tool, raw), 0);
    // The raw points come from the plain load and the smoothed ones from the loading path that
    // also splits, both from the same file.
    ASSERT_EQ(facade.quillanRoadPointHandle(file.c_str(), kHomeJoints, tool, smoothed, splits), 0);
    ASSERT_EQ(smoothed.size(), raw.size());
    double largestChange = 0.0;
    for (size_t k = 0; k < raw.size(); ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        for (int j = 0; j < 6; ++j) {
            const double change = std::fabs(smoothed[k].flangeWaypoint.jointpos[j] - raw[k].flangeWaypoint.jointpos[j]);
            // The first two points of every joint must come through exactly unchanged; later ones
            // may move.
            if (k < 2) {
                EXPECT_EQ(change, 0.0);
            }
            largestChange = std::max(largestChange, change);
        }
        wayPoint_S pose{};
        // The smoothed flange pose must be recomputed from the smoothed joints, not kept from the
        // raw point.
        ASSERT_EQ(RobotUtilService::robotFk(smoothed[k].flangeWaypoint.jointpos, 6, pose), 0);
        EXPECT_NEAR(smoothed[k].flangeWaypoint.cartPos.x, pose.cartPos.x, 1e-12);
        EXPECT_NEAR(smoothed[k].flangeWaypoint.cartPos.y, pose.cartPos.y, 1e-12);
        EXPECT_NEAR(smoothed[k].flangeWaypoint.orientation.w, pose.orientation.w, 1e-12);
        // The tool poses are the file's, untouched by the smoothing.
        EXPECT_EQ(smoothed[k].toolPosition.y, raw[k].toolPosition.y);
    }
    // Some joint of some point must move by more than 1e-4 rad, or no smoothing took place.
    EXPECT_GT(largestChange, 1e-4) << "the joints were not smoothed";
}

struct SplitFileCase {
    const char* name;
    std::vector<Pos> path;
    std::vector<int> splits;
    std::vector<std::string> logs;
};

TEST_F(FileTrackPoseFileTest, TrackIsSplitWhereItTurnsBackAlongItself) {
    // Seven steps out and seven back give 15 points with the turn at index 7; the corner path has
    // 11 points and no split inside it.
    const SplitFileCase cases[] = {
        {"out and back", walk({{{0.001, 0, 0}, 7}, {{-0.001, 0, 0}, 7}}), {0, 7, 14}, {"0 movep split indx: 7"}},
        {"right-angle corner", walk({{{0.001, 0, 0}, 5}, {{0, 0.001, 0}, 5}}), {0, 10}, {}},
    };
    for (const SplitFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<ServiceInterface::FlangeAndToolInfo> points;
        std::vector<int> splits;
        ASSERT_EQ(facade.quillanRoadPointHandle(files.write(poseFileOf(c.path)).c_str(), kHomeJoints, tool, points,
                                                splits),
                  0);
        EXPECT_EQ(splits, c.splits);
        for (const std::string& line : c.logs) EXPECT_TRUE(log.contains(line)) << line;
    }
}

// Collects the file point indices the progress callback reports.
struct ProgressLog {
    // record and distinct both hold this lock, so reports arriving while the test reads the list
    // cannot interleave with the read.
    std::mutex mutex;
    std::vector<int> indices;

    // The plain-function signature with a void pointer fits the callback registration, which
    // passes &progress back as self.
    static void record(int index, void* self) {
        auto* log = static_cast<ProgressLog*>(self);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->indices.push_back(index);
    }
    // The indices with repeats of the previous one left out.
    std::vector<int> distinct() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (int index : indices) {
            if (out.empty() || out.back() != index) out.push_back(index);
        }
        return out;
    }
};

using FileTrackProgressConcurrencyTest = FileTrackPoseFileTest;

TEST_F(FileTrackProgressConcurrencyTest, PlayingReportsFilePointIndicesSegmentBySegment) {
    // A caller radius of 0.01 is set so the end of the test can show it is restored after the
    // track's own 0.0003.
    ASSERT_EQ(RobotMoveService::setBlendRadius(0.01f), 0);
    // The shared map is reset so a map left by another test cannot change the reported indices.
    TrackProgressMap::shared().reset();
    ProgressLog progress;
    ASSERT_EQ(facade.robotServiceRegisterMovepStepNumNotifyCallback(&ProgressLog::record, &progress), 0);
    // Out along x for 7 steps of 1 mm and back: two segments of 8 points, 0-7 and 7-14.
    const std::vector<Pos> path = walk({{{0.001, 0, 0}, 7}, {{-0.001, 0, 0}, 7}});
    LogCapture log;
    EXPECT_EQ(playPoseFile(path), 0);
    // The callback is removed before progress goes out of scope.
    facade.robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr);

    // The controller counts two steps ahead of the segment's waypoints.
    EXPECT_EQ(progress.distinct(), (std::vector<int>{2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}));

    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    std::vector<int> splits;
    // The track is loaded again only to compare its joints with what the arm received; loading
    // sends no move.
    ASSERT_EQ(facade.quillanRoadPointHandle(files.write(poseFileOf(path)).c_str(), kHomeJoints, tool, points, splits),
              0);
    const std::vector<SeenMove> moves = seenMoves();
    // One joint move to the first point, then one path move for each of the two segments.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].mode, MODEJ);
    ASSERT_EQ(moves[0].waypoints.size(), 1u);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(moves[0].waypoints[0].jointpos[j], points[0].flangeWaypoint.jointpos[j], 1e-12);
    const int firsts[2] = {0, 7};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("segment " + std::to_string(s + 1));
        const SeenMove& move = moves[1 + s];
        EXPECT_EQ(move.mode, MODEP);
        EXPECT_EQ(move.track, CARTESIAN_MOVEP);
        EXPECT_FLOAT_EQ(move.blendRadius, 0.0003f);
        // Both segments hold 8 points because they share point 7, the turn.
        ASSERT_EQ(move.waypoints.size(), 8u);
        for (size_t k = 0; k < 8; ++k) {
            // Only the third joint is compared, point by point, against the loaded track.
            EXPECT_NEAR(move.waypoints[k].jointpos[2], points[firsts[s] + k].flangeWaypoint.jointpos[2], 1e-12);
        }
    }
    // The log gives 15 points and 3 split indices (0, 7, 14), then the range of each segment
    // played.
    EXPECT_TRUE(log.contains("0 track point count:15  3"));
    EXPECT_TRUE(log.contains("0 waypoint range:0  7"));
    EXPECT_TRUE(log.contains("0 waypoint range:7  14"));
    EXPECT_FLOAT_EQ(RobotMoveService::getBlendRadius(), 0.01f) << "the caller's blend radius is back";
}

TEST_F(FileTrackPoseFileTest, SegmentOfFourPointsIsPassedOver) {
    // Out for 3 steps (points 0-3), back for 8 (points 3-11).
    const std::vector<Pos> path = walk({{{0.001, 0, 0}, 3}, {{-0.001, 0, 0}, 8}});
    LogCapture log;
    EXPECT_EQ(playPoseFile(path), 0);
    const std::vector<SeenMove> moves = seenMoves();
    // Only the move to the first point and the nine-point segment reach the arm.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].waypoints.size(), 9u);
    EXPECT_FALSE(log.contains("0 waypoint range:0  3"));
    EXPECT_TRUE(log.contains("0 waypoint range:3  11"));
}

TEST_F(FileTrackPoseFileTest, OnePointTrackOnlyMovesToThatPoint) {
    // A single point yields splits 0 and 0, which is no segment, so only the joint move to it is
    // sent.
    EXPECT_EQ(playPoseFile({{0.003, 0.0, -0.002}}), 0);
    const std::vector<SeenMove> moves = seenMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].mode, MODEJ);
}

TEST_F(FileTrackPoseFileTest, FailedSegmentEndsPlayingWithItsCode) {
    // The first move (to the track's start) passes, the first segment is refused.
    const std::optional<robot_sim::SimCommand> moveCommand = sim.command(kMove);
    ASSERT_TRUE(moveCommand.has_value());
    // The counter lives in a shared_ptr so the handler's copy and the test both see the same
    // count.
    auto moves = std::make_shared<int>(0);
    sim.setHandler(kMove, [handler = moveCommand->handler, moves](robot_sim::SimCommandContext& c) {
        // The second move, which is the first segment, gets reply code 1; every other move goes to
        // the original handler.
        if (++*moves == 2) {
            c.replyCommon(1, "refused");
            return;
        }
        handler(c);
    });
    ASSERT_EQ(RobotMoveService::setBlendRadius(0.01f), 0);
    LogCapture log;
    EXPECT_EQ(playPoseFile(walk({{{0.001, 0, 0}, 7}, {{-0.001, 0, 0}, 7}})), 10023);
    // A count of exactly two shows the second segment was never sent.
    EXPECT_EQ(*moves, 2) << "playing went on after the refused segment";
    EXPECT_TRUE(log.contains("0 轨迹运动失败 ret=10023"));
    EXPECT_FLOAT_EQ(RobotMoveService::getBlendRadius(), 0.0003f);
}

TEST_F(FileTrackPoseFileTest, FailedMoveToTheFirstPointPlaysNothing) {
    // The first move request, to the track's start, is answered with code 1, which the facade
    // reports as 10023.
    sim.addScript(robot_sim::SimScript::answerWithCode(kMove, 1));
    LogCapture log;
    EXPECT_EQ(playPoseFile(walk({{{0.001, 0, 0}, 7}})), 10023);
    EXPECT_EQ(sim.requests(kMove).size(), 1u);
    EXPECT_TRUE(log.contains("0 运动至轨迹第一个点失败 ret=10023"));
}

TEST_F(FileTrackPoseFileTest, LoadedTrackPlaysOnceFromItsStart) {
    ASSERT_EQ(RobotMoveService::setBlendRadius(0.01f), 0);
    const std::string file = files.write(poseFileOf(walk({{{0.001, 0, 0}, 9}})));
    LogCapture log;
    wayPoint_S start{};
    // This overload loads and splits the track and returns its first flange point in start.
    ASSERT_EQ(facade.quillanRoadPointHandle(file.c_str(), kHomeJoints, tool, start), 0);
    // Nine steps give 10 points and the split list 0 and 9.
    EXPECT_TRUE(log.contains("0 track point count:10  2"));
    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    std::vector<int> splits;
    ASSERT_EQ(facade.quillanRoadPointHandle(file.c_str(), kHomeJoints, tool, points, splits), 0);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(start.jointpos[j], points[0].flangeWaypoint.jointpos[j]);

    // The arm is first moved to the track's start, as the argument-free play expects.
    ASSERT_EQ(endingWithin([&] { return facade.robotServiceJointMove(start.jointpos, true); }), 0);
    EXPECT_EQ(endingWithin([&] { return facade.moveQuillanTrack(); }), 0);
    const std::vector<SeenMove> moves = seenMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].track, CARTESIAN_MOVEP);
    // One segment of all 10 points is played after the joint move.
    EXPECT_EQ(moves[1].waypoints.size(), 10u);
    EXPECT_FLOAT_EQ(RobotMoveService::getBlendRadius(), 0.01f);
    // Playing empties the loaded track.
    EXPECT_EQ(facade.moveQuillanTrack(), 10022);
    EXPECT_EQ(sim.requests(kMove).size(), 2u);
}

}  // namespace
}  // namespace file_track_test
