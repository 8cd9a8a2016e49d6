#pragma once

// The move profile every RobotMoveService of the process shares: one record
// behind one mutex. The record is reached only through withLocked(), so no
// field can be read or written without the lock and a move always sees one
// consistent profile.

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

class SharedMoveProfile {
public:
    using wayPoint_S = movri_robot_namespace::wayPoint_S;
    using Frame = movri_robot_namespace::CoordCalibrateByJointAngleAndTool;

    // Relative offset applied to every move, expressed in a frame.
    struct RelativeParam {
        bool relativeParamEnable;
        Frame relativeParamUserCoord;    // coordType 0: base frame
        float relativeParamPosition[3];  // m
        movri_robot_namespace::Ori relativeParamOrientation;
    };

    // What a move's profile is assembled from, copied whole once per move.
    // The initialisers are the values before any motion service exists.
    struct Values {
        movri_robot_namespace::JointVelcAccParam jointMaxVelc{};  // rad/s
        movri_robot_namespace::JointVelcAccParam jointMaxAcc{};   // rad/s^2
        double endMaxLineVelc = 0.0;       // m/s
        double endMaxLineAcc = 0.0;        // m/s^2
        double endMaxAngleVelc = 0.0;      // rad/s
        double endMaxAngleAcc = 0.0;       // rad/s^2
        double jerkAccRatio = 0.5;
        double blendRadius = 0.0;  // m, set and read as a float
        int32_t circularLoopTimes = 0;
        double trackPlaybackCycle = 0.0;
        bool enableIterIk = false;
        ArrivalAheadParam arrivalAhead{};
        bool toolTrack = false;
        movri_robot_namespace::ToolInEndDesc toolInEndDesc{};
        RelativeParam relativeParam{};
        Frame teachCoordinateSystem{};
    };

    // The last excitation-trajectory start, replayed by its move class.
    struct ExcitTrajStart {
        std::string trackFile;
        movri_robot_namespace::Robot_Dyn_identify_traj type = movri_robot_namespace::Dyn_identify_traj_none;
        int32_t subtype = 0;
    };

    struct Record {
        bool isInited = false;
        Values values;
        std::vector<wayPoint_S> wayPoints;  // the global waypoint list played by track moves
        ExcitTrajStart excitTraj;
    };

    // Runs `use` on the record with the mutex held and returns what it returns.
    template <typename Use>
    std::invoke_result_t<Use, Record&> withLocked(Use&& use) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::forward<Use>(use)(m_record);
    }

    // One consistent copy of the values; the second form copies the waypoint
    // list under the same lock.
    Values snapshot();
    Values snapshot(std::vector<wayPoint_S>& wayPoints);

    // Returns everything but the jerk ratio, the tool and the excitation data
    // to the initial profile.
    static void resetValues(Record& record);
    // The first motion service's set-up: resetValues plus no tool. Later calls do nothing.
    void initialiseOnce();

private:
    std::mutex m_mutex;
    Record m_record;
};

}  // namespace verivovarov7::detail
