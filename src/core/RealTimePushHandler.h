#pragma once

#include <mutex>

#include "log/RepeatedLogLimiter.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "transport/CommunicationResponse.h"

// The controller's periodic pushes: joint status (code 3), joint angles (7,
// handed on as the pose of the six angles), the tool end's speed (11) and
// MOVEP progress (133). Each is decoded and handed to the callback registered
// for its kind, on whichever receive thread serves the connection; one that
// cannot be decoded is logged (thinned out per kind) and dropped.
namespace verivovarov7::detail {

class RealTimePushHandler {
public:
    enum class Kind { JointStatus, JointAngle, EndSpeed, MovepProgress };
    static constexpr size_t kKindCount = 4;

    using JointStatusCallback = void (*)(const movri_robot_namespace::JointStatus* status, int count, void* userData);
    using RoadPointCallback = void (*)(const movri_robot_namespace::wayPoint_S* waypoint, void* userData);
    using EndSpeedCallback = void (*)(double speed, void* userData);
    using MovepProgressCallback = void (*)(int trackPointIndex, void* userData);

    // The kind of a push code; false for any other code.
    static bool kindOfCode(int code, Kind& kind);

    // Register a callback and its user data; null unregisters. Thread-safe: a
    // push handled meanwhile uses the old or the new callback, never a mix.
    void setJointStatusCallback(JointStatusCallback callback, void* userData);
    void setRoadPointCallback(RoadPointCallback callback, void* userData);
    void setEndSpeedCallback(EndSpeedCallback callback, void* userData);
    void setMovepProgressCallback(MovepProgressCallback callback, void* userData);

    // Decodes the push's payload where it lies and hands it to the kind's
    // callback. Called by whoever serves the connection, one thread at a time.
    void receive(Kind kind, int socketFd, const char* payload, int payloadLength);
    // The same for a payload held in `slot`, which is emptied afterwards.
    void handle(Kind kind, CommunicationResponse& slot);

    // Clock of the thinning of the decode-failure lines (tests only).
    void setLogClockForTesting(RepeatedLogLimiter::ClockFunction clock) { m_log.setClock(std::move(clock)); }

    template <typename Fn>
    struct Target {
        Fn callback = nullptr;
        void* userData = nullptr;
    };
    struct Targets {
        Target<JointStatusCallback> jointStatus;
        Target<RoadPointCallback> roadPoint;
        Target<EndSpeedCallback> endSpeed;
        Target<MovepProgressCallback> movepProgress;
    };

private:
    void dispatch(Kind kind, const void* payload, size_t length);
    template <typename Push>
    void handleAs(const void* payload, size_t length);
    template <typename Fn>
    void store(Target<Fn> Targets::*member, Fn callback, void* userData) {
        std::lock_guard<std::mutex> lock(m_targetsMutex);
        m_targets.*member = {callback, userData};
    }

    mutable std::mutex m_targetsMutex;  // held only to copy or replace a target
    Targets m_targets;
    RepeatedLogLimiter m_log;
};

}  // namespace verivovarov7::detail
