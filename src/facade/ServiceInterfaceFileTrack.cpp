// Offline tracks read from files: the joint-angle track streamed into the
// controller's offline-track buffer, and the pose file turned into smoothed
// flange points that are played segment by segment as blended Cartesian paths.

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "facade/FacadeDebugOutput.h"
#include "facade/ServiceInterfaceImpl.h"
#include "facade/ServiceInterfaceInternal.h"
#include "facade/filetrack/JointLowPassFilter.h"
#include "facade/filetrack/PoseLineParser.h"
#include "facade/filetrack/TrackFileReader.h"
#include "facade/filetrack/TrackProgressMap.h"
#include "facade/filetrack/TrackReversalSplitter.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"
#include "motion/RobotMoveService.h"
#include "verivovarov7/RobotErrorCode.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

// The controller takes at most this many offline-track points per request.
constexpr size_t kOfflineTrackBatch = 2000;
// The fixed blend radius set before every segment that playPoseTrackSegments plays.
constexpr float kSegmentBlendRadius = 0.0003f;
// A segment needs more than this many steps between its ends to be played.
constexpr int kMinSegmentSpan = 3;

using FlangeAndToolInfo = ServiceInterface::FlangeAndToolInfo;

// The track loaded by the four-argument quillanRoadPointHandle, one per process.
struct LoadedPoseTrack {
    // Guards both vectors; the loader holds it for the whole file load, and takeLoadedPoseTrack
    // holds it while moving the vectors out.
    std::mutex mutex;
    // Filtered flange waypoints, one for each pose line of the file, in file order.
    std::vector<FlangeAndToolInfo> points;
    // Indices into `points` that bound the segments, as returned by TrackReversalSplitter::finish.
    std::vector<int> splits;
};

// A function-local static, created on first use; every facade instance in the process shares this
// one track.
LoadedPoseTrack& loadedPoseTrack() {
    static LoadedPoseTrack track;
    return track;
}


// Checks the three position values and the three angles that were parsed, before any conversion is
// done with them.
bool allFinite(const Pos& pos, const Rpy& rpy) {
    return std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z) && std::isfinite(rpy.rx) &&
           std::isfinite(rpy.ry) && std::isfinite(rpy.rz);
}

// Reports the reader's current line number with the status text the reader gives, for lines that
// end the read as refused.
void logRefusedLine(const TrackFileReader& reader, TrackFileReader::LineStatus status, const char* path) {
    robotLog(RobotLogError, "sdk log: track file line %d %s, path=%s", reader.lineNumber(),
             TrackFileReader::describe(status), path);
}

// Checks the whole joint-angle file before any batch is sent: every line text
// of bounded length and every number read finite. 0 or 10002.
int checkJointTrackFile(TrackFileReader& reader, const char* path) {
    // The reader is left at end of file, so the caller must rewind it before reading the lines
    // again.
    std::string line;
    TrackFileReader::LineStatus status;
    double joints[6];
    while ((status = reader.nextLine(line)) == TrackFileReader::LineStatus::Line) {
        // Only the `count` values the line actually holds are checked; a line with fewer than six
        // values passes this check.
        const int count = TrackFileReader::readJointLine(line, joints);
        for (int k = 0; k < count; ++k) {
            if (!std::isfinite(joints[k])) {
                robotLog(RobotLogError, "sdk log: track file line %d holds a number that is not finite, path=%s",
                         reader.lineNumber(), path);
                return RcBadParameter;
            }
        }
    }
    // The loop ends on any status other than Line; anything but a clean end of file refuses the
    // whole file.
    if (status != TrackFileReader::LineStatus::EndOfFile) {
        logRefusedLine(reader, status, path);
        return RcBadParameter;
    }
    return RcSuccess;
}

// The loaded track's points and splits, taken out so that the track is empty
// whatever playing it gives.
std::pair<std::vector<FlangeAndToolInfo>, std::vector<int>> takeLoadedPoseTrack() {
    // Holds the lock while moving out, so a concurrent load sees either the whole old track or the
    // empty one.
    LoadedPoseTrack& track = loadedPoseTrack();
    std::lock_guard<std::mutex> lock(track.mutex);
    return {std::move(track.points), std::move(track.splits)};
}

// Plays the segments between consecutive split indices as blended Cartesian
// tracks; a segment of four points or fewer is passed over. After a segment
// that played through, a positive `radiusAfterSegment` becomes the blend radius
// again. 0, or the code of the first waypoint or move that failed.
int playPoseTrackSegments(ServiceInterface& facade, const std::vector<FlangeAndToolInfo>& points,
                          const std::vector<int>& splits, float radiusAfterSegment) {
    // Each pair of consecutive split indices bounds one segment, and both ends are included. For
    // splits {0,10,12,30}: 0..10 plays with 11 points, 10..12 is skipped because its span of 2 is
    // not above 3, and 12..30 plays; a point at a split index is in both of its neighbouring
    // segments.
    for (size_t s = 1; s < splits.size(); ++s) {
        const int first = splits[s - 1];
        const int last = splits[s];
        // A span of at most kMinSegmentSpan, or an end index of zero or less, skips the segment
        // without touching the waypoint list or the blend radius.
        if (last <= 0 || last - first <= kMinSegmentSpan) continue;
        robotLog(RobotLogInfo, "waypoint range:%d  %d", first, last);

        // The global waypoint list is cleared for each segment, so every move plays only its own
        // points.
        RobotMoveService::clearWayPointVector();
        std::map<int, int> stepToFileIndex;
        int position = 0;
        for (int k = first; k <= last; ++k) {
            const int added = facade.robotServiceAddGlobalWayPoint(points[static_cast<size_t>(k)].flangeWaypoint.jointpos);
            if (added != RcSuccess) {
                RobotMoveService::clearWayPointVector();
                return added;
            }
            // Step numbers start at 1, so for segment 12..30 step 1 maps to file index 12 and step
            // 19 to file index 30; movepProgressReceiver translates the controller's step through
            // this map.
            stepToFileIndex[++position] = k;
        }
        // Swapped in whole: a progress notification sees the old map or the new one.
        TrackProgressMap::shared().replaceStepMap(std::move(stepToFileIndex));

        // Set again for every segment because the previous segment may have restored the caller's
        // radius.
        RobotMoveService::setBlendRadius(kSegmentBlendRadius);
        const int moved = facade.robotServiceTrackMove(CARTESIAN_MOVEP, true);
        if (moved != RcSuccess) {
            robotLog(RobotLogInfo, "轨迹运动失败 ret=%d", moved);
            // A failed move ends the whole track, and the later segments are not played.
            return moved;
        }
        if (radiusAfterSegment > 0.0f) {
            RobotMoveService::setBlendRadius(radiusAfterSegment);
        }
    }
    return RcSuccess;
}

}  // namespace

// Reads the file twice: the first pass refuses bad text or non-finite numbers before anything is
// sent, and the second pass converts each joint line with forward kinematics and appends the
// results in batches.
int ServiceInterface::robotServiceOfflineTrackWaypointAppend(const char* path) {
    TrackFileReader reader(path);
    if (!reader.isOpen()) {
        robotLog(RobotLogError, "sdk log: file not exist.");
        return RcBadParameter;
    }
    const int checked = checkJointTrackFile(reader, path);
    if (checked != RcSuccess) return checked;
    if (!reader.rewind()) {
        robotLog(RobotLogError, "sdk log: track file cannot be read again, path=%s", path);
        return RcFailed;
    }

    // Stays RcFailed when the file has no lines, so an empty file sends nothing and reports
    // failure.
    int result = RcFailed;
    std::vector<wayPoint_S> batch;
    batch.reserve(kOfflineTrackBatch);
    std::string line;
    TrackFileReader::LineStatus status;
    while ((status = reader.nextLine(line)) == TrackFileReader::LineStatus::Line) {
        double joints[6];
        TrackFileReader::readJointLine(line, joints);
        wayPoint_S point;
        if (RobotUtilService::robotFk(joints, 6, point) != RcSuccess) {
            // The file changed since it was checked.
            robotLog(RobotLogError, "sdk log: track file line %d holds a number that is not finite, path=%s",
                     reader.lineNumber(), path);
            return RcBadParameter;
        }
        batch.push_back(point);
        // Flushes at exactly kOfflineTrackBatch points. For 4500 lines this sends 2000, 2000 and
        // then 500 after the loop; batches sent before a later failure remain appended in the
        // controller.
        if (batch.size() == kOfflineTrackBatch) {
            result = m_impl->m_robotMoveService->offlineTrackWaypointAppend(batch);
            if (result != RcSuccess) return result;
            batch.clear();
        }
    }
    if (status != TrackFileReader::LineStatus::EndOfFile) {
        logRefusedLine(reader, status, path);
        return RcBadParameter;
    }
    if (!batch.empty()) {
        result = m_impl->m_robotMoveService->offlineTrackWaypointAppend(batch);
    }
    return result;
}

// Turns each pose line into a tool pose, converts it to the flange pose through the tool
// description in the base frame, and solves inverse kinematics seeded from the previous solution,
// starting from the forward kinematics of `referenceJoints`.
int ServiceInterface::HandlePosesFromFile(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                                          std::vector<FlangeAndToolInfo>& points) {
    wayPoint_S reference;
    RobotUtilService::initWayPointDataType(reference);
    // The reference waypoint seeds the inverse kinematics of the first pose line.
    int result = RobotUtilService::robotFk(referenceJoints, 6, reference);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: robot fk failed");
        return result;
    }
    Pos referenceToolPosition;
    Ori referenceToolOrientation;
    result = baseToBaseAdditionalTool(reference.cartPos, reference.orientation, tool, referenceToolPosition,
                                      referenceToolOrientation);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "sdk log: baseToBaseAdditionalTool failed");
        return result;
    }

    TrackFileReader reader(path);
    if (!reader.isOpen()) {
        robotLog(RobotLogError, "sdk log: track file was not found, path=%s", path != nullptr ? path : "");
        points.clear();
        RobotMoveService::clearWayPointVector();
        return RcBadParameter;
    }

    // Every failure below also clears the global waypoint list.
    auto fail = [](int code) {
        RobotMoveService::clearWayPointVector();
        return code;
    };
    points.clear();
    CoordCalibrateByJointAngleAndTool baseFrame;
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(baseFrame);
    // Coordinate type 0 is passed, so the file's poses are converted with the user frame set to
    // this frame.
    baseFrame.coordType = 0;
    int lineCounter = 0;
    std::string line;
    TrackFileReader::LineStatus status;
    while ((status = reader.nextLine(line)) == TrackFileReader::LineStatus::Line) {
        // The parser expects single-blank separators with no blanks at the ends, so each line is
        // trimmed and normalised first.
        std::string normalised = removeSurplusSpaces(trim(line));
        Pos toolPosition;
        Rpy toolRpy;
        if (!StringToPositionAndRpy(normalised, toolPosition, toolRpy)) {
            FacadeDebugOutput::line("StringToPositionAndRpy failed.");
            return fail(RcFailed);
        }
        // Counted only after a line parses, so the logged index is the 1-based number of the
        // waypoint and not the file line.
        ++lineCounter;
        if (!allFinite(toolPosition, toolRpy)) {
            robotLog(RobotLogError, "sdk log: pose is not finite. waypoint index:%d", lineCounter);
            return fail(RcBadParameter);
        }
        Ori toolOrientation;
        if (RobotUtilService::RPYToQuaternion(toolRpy, toolOrientation) != RcSuccess) {
            robotLog(RobotLogError, "sdk log: RPYToQuaternion failed. waypoint index:%d", lineCounter);
            return fail(RcFailed);
        }
        Pos flangePosition;
        Ori flangeOrientation;
        if (RobotUtilService::user2BaseCoordinate(toolPosition, toolOrientation, baseFrame, tool, flangePosition,
                                                  flangeOrientation) != RcSuccess) {
            robotLog(RobotLogError, "sdk log: ToolPoint to flangePoint failed. waypoint index:%d", lineCounter);
            return fail(RcUserToBaseFailed);
        }
        wayPoint_S solution;
        if (RobotUtilService::robotIk(reference.jointpos, flangePosition, flangeOrientation, solution) !=
            RcSuccess) {
            robotLog(RobotLogError, "sdk log: Ik failed. waypoint index:%d", lineCounter);
            return fail(RcInverseKinematicsFailed);
        }
        // Each point is solved near its predecessor, so the arm takes no turn between them.
        reference = solution;
        // Keeps the solved flange waypoint together with the tool pose it came from; the splitter
        // later works on the tool position.
        points.push_back(FlangeAndToolInfo{solution, toolPosition, toolOrientation});
    }
    if (status != TrackFileReader::LineStatus::EndOfFile) {
        logRefusedLine(reader, status, path);
        return fail(RcBadParameter);
    }
    // A file with no pose lines still returns success with `points` empty; quillanRoadPointHandle
    // turns that into RcWaypointCountError.
    if (points.empty()) {
        RobotMoveService::clearWayPointVector();
    } else {
        robotLog(RobotLogInfo, "waypoint count:%d", static_cast<int>(points.size()));
    }
    return RcSuccess;
}

int ServiceInterface::quillanRoadPointHandle(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                                             std::vector<FlangeAndToolInfo>& points, std::vector<int>& splits) {
    points.clear();
    splits.clear();
    const int result = HandlePosesFromFile(path, referenceJoints, tool, points);
    if (result != RcSuccess) {
        robotLog(RobotLogError, "Process waypoint file Failed");
        return result;
    }
    if (points.empty()) {
        robotLog(RobotLogError, "sdk log: track file holds no waypoint, path=%s", path);
        return RcWaypointCountError;
    }

    // One filter for each joint, each carrying its state from point to point, so joint j of every
    // point is smoothed against joint j of the points before it.
    JointLowPassFilter filters[6];
    TrackReversalSplitter splitter;
    for (FlangeAndToolInfo& point : points) {
        double joints[6];
        for (int j = 0; j < 6; ++j) joints[j] = filters[j].next(point.flangeWaypoint.jointpos[j]);
        // Overwrites the point's waypoint with the forward kinematics of the filtered joints; the
        // return code of this call is not checked.
        RobotUtilService::robotFk(joints, 6, point.flangeWaypoint);
        // The splitter sees the unfiltered tool positions from the file; a non-negative result is
        // an index it reports as a split.
        const int split = splitter.addPoint(point.toolPosition);
        if (split >= 0) {
            robotLog(RobotLogInfo, "movep split indx: %d", split);
        }
    }
    // Split indices are taken from finish() only after every point has been added.
    splits = splitter.finish();
    return RcSuccess;
}

int ServiceInterface::quillanRoadPointHandle(const char* path, const double* referenceJoints, ToolInEndDesc& tool,
                                             wayPoint_S& start) {
    LoadedPoseTrack& track = loadedPoseTrack();
    // Held through the whole load, so a concurrent moveQuillanTrack waits and then takes either
    // the old track or this one.
    std::lock_guard<std::mutex> lock(track.mutex);
    track.points.clear();
    track.splits.clear();
    const int result = quillanRoadPointHandle(path, referenceJoints, tool, track.points, track.splits);
    if (result != RcSuccess) {
        track.points.clear();
        track.splits.clear();
        return result;
    }
    // Safe because quillanRoadPointHandle returns success only with at least one point; this is
    // the filtered first waypoint.
    start = track.points.front().flangeWaypoint;
    robotLog(RobotLogInfo, "track point count:%d  %d", static_cast<int>(track.points.size()),
             static_cast<int>(track.splits.size()));
    return RcSuccess;
}

// Loads the file into local vectors, moves the arm in joint space to the first filtered point, and
// then plays the segments, without touching the shared loaded track.
int ServiceInterface::moveQuillanTrack(const char* path, double* referenceJoints, ToolInEndDesc& tool) {
    std::vector<FlangeAndToolInfo> points;
    std::vector<int> splits;
    const int result = quillanRoadPointHandle(path, referenceJoints, tool, points, splits);
    if (result != RcSuccess) return result;
    robotLog(RobotLogInfo, "track point count:%d  %d", static_cast<int>(points.size()),
             static_cast<int>(splits.size()));

    double firstJoints[6];
    std::copy(points.front().flangeWaypoint.jointpos, points.front().flangeWaypoint.jointpos + 6, firstJoints);
    // The segments start from the first point, so the arm has to stand there before the first
    // Cartesian move.
    const int moved = robotServiceJointMove(firstJoints, true);
    if (moved != RcSuccess) {
        robotLog(RobotLogInfo, "运动至轨迹第一个点失败 ret=%d", moved);
        return moved;
    }
    // The caller's radius comes back after every segment that played through.
    return playPoseTrackSegments(*this, points, splits, RobotMoveService::getBlendRadius());
}

// Plays the track left by the four-argument quillanRoadPointHandle and consumes it, so a second
// call without a new load finds it empty and returns RcWaypointCountError.
int ServiceInterface::moveQuillanTrack() {
    std::pair<std::vector<FlangeAndToolInfo>, std::vector<int>> track = takeLoadedPoseTrack();
    // Saved so it can be restored after playing whatever the result; passing 0 below keeps the
    // segment radius in place between segments.
    const float callerRadius = RobotMoveService::getBlendRadius();
    RobotMoveService::setBlendRadius(kSegmentBlendRadius);
    int result = RcSuccess;
    if (track.first.empty()) {
        robotLog(RobotLogError, "sdk log: no track loaded from a file");
        result = RcWaypointCountError;
    } else {
        result = playPoseTrackSegments(*this, track.first, track.second, 0.0f);
    }
    // Restored on every path, including failure and an empty track.
    RobotMoveService::setBlendRadius(callerRadius);
    return result;
}
