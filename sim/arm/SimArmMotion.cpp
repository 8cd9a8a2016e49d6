// SimArmMotion itself: it installs the engine's command handlers in the
// simulator (restoring the ones it replaced when it goes) and forwards the
// owner's queries to the engine (SimArmMotionEngine.h).

#include "arm/SimArmMotion.h"

#include "arm/SimArmMotionEngine.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

using namespace arm_motion;

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

}  // namespace

// The motion this fault hits ends with `eventType` once `afterSeconds` of simulated motion time
// have passed.
SimMoveFault SimMoveFault::interrupt(int32_t eventType, double afterSeconds) {
    return SimMoveFault{InterruptWithEvent, eventType, afterSeconds};
}

// Carries event type 0 because this kind ends the connection rather than sending an event.
SimMoveFault SimMoveFault::closeConnection(double afterSeconds) {
    return SimMoveFault{CloseConnection, 0, afterSeconds};
}

// The engine is held by shared_ptr, and every installed handler captures its own copy, so a
// handler still running keeps the engine object alive.
SimArmMotion::SimArmMotion(RobotSimulator& sim, SimMotionOptions options)
    : m_sim(sim), m_engine(std::make_shared<Engine>(sim, options)) {
    const std::shared_ptr<Engine> engine = m_engine;
    // Records whatever command the code had before (an empty optional when none) before replacing
    // it; the destructor restores from this list.
    const auto install = [&](int32_t code, SimCommand command) {
        m_replaced.emplace_back(code, m_sim.command(code));
        m_sim.setCommand(code, std::move(command));
    };
    // Wraps the handler already registered for `code` (the arm control's answer).
    const auto wrap = [&](int32_t code, const char* name,
                          std::function<void(Engine&, SimCommandContext&, const SimCommandHandler&)> handler) {
        // Keeps an existing command's name and request type and swaps only its handler. Without an
        // earlier command, it uses `name`, no request type, and an inner handler that just sends
        // the common answer.
        std::optional<SimCommand> original = m_sim.command(code);
        SimCommand command = original ? *original : SimCommand{name, nullptr, nullptr};
        SimCommandHandler inner = original && original->handler ? original->handler
                                                                  : SimCommandHandler([](SimCommandContext& c) {
                                                                        c.replyCommon();
                                                                    });
        // engine, handler and inner are captured by value because this handler outlives the
        // constructor's locals, which `install` and `wrap` only reference.
        command.handler = [engine, handler, inner](SimCommandContext& c) { handler(*engine, c, inner); };
        install(code, command);
    };
    const auto& robotMove = common::RobotMove::default_instance();
    const auto& doubleList = comm::ProtoCommunicationDoubleVector::default_instance();
    using Handler = void (Engine::*)(SimCommandContext&);
    // Turns a pointer to an Engine member function into a handler that calls it on the shared
    // engine.
    const auto bind = [engine](Handler handler) {
        return [engine, handler](SimCommandContext& c) { ((*engine).*handler)(c); };
    };

    install(kMove, {"RobotMove", &robotMove, bind(&Engine::move)});
    install(kTeachStart, {"RobotTeachMoveStart", &common::RobotTeachMove::default_instance(), bind(&Engine::teachStart)});
    install(kTeachStop, {"RobotTeachMoveStop", nullptr, bind(&Engine::teachStop)});
    install(kOfflineAppend, {"OfflineTrackWaypointAppend", &robotMove, bind(&Engine::offlineAppend)});
    install(kOfflineClear, {"OfflineTrackWaypointClear", nullptr, bind(&Engine::offlineClear)});
    install(kOfflineStart, {"OfflineTrackMoveStartup", nullptr, bind(&Engine::offlineStart)});
    install(kOfflineStop, {"OfflineTrackMoveStop", nullptr, bind(&Engine::offlineStop)});
    // Entering and leaving Tcp2Canbus share one engine method and differ only in the flag.
    install(kEnterCanbus, {"EnterTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->canbusMode(c, true); }});
    install(kLeaveCanbus, {"LeaveTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->canbusMode(c, false); }});
    install(kCanbusData, {"SetRobotPosData2Canbus", &robotMove, bind(&Engine::canbusData)});
    install(kEnterReduced, {"enterRobotReduceMode", nullptr, [engine](SimCommandContext& c) { engine->reducedMode(c, true); }});
    install(kExitReduced, {"exitRobotReduceMode", nullptr, [engine](SimCommandContext& c) { engine->reducedMode(c, false); }});
    // The pointer to member picks which SimMotionSettings list is written; the matching get passes
    // the same member to readList, so it reads back that list.
    install(kWeave, {"setWeaveMoveParameters", &doubleList,
                     [engine](SimCommandContext& c) { engine->storeList(c, &SimMotionSettings::weave); }});
    install(kSetJointRange, {"setJointRangeOfMotion", &doubleList,
                             [engine](SimCommandContext& c) { engine->storeList(c, &SimMotionSettings::jointRange); }});
    install(kGetJointRange, {"getJointRangeOfMotion", nullptr,
                             [engine](SimCommandContext& c) { engine->readList(c, &SimMotionSettings::jointRange); }});
    install(kSetRegulateSpeed, {"setRegulateSpeedModeConfig", &doubleList, [engine](SimCommandContext& c) {
                                    engine->storeList(c, &SimMotionSettings::regulateSpeed);
                                }});
    install(kGetRegulateSpeed, {"getRegulateSpeedModeConfig", nullptr, [engine](SimCommandContext& c) {
                                    engine->readList(c, &SimMotionSettings::regulateSpeed);
                                }});
    install(kEnableRegulateSpeed, {"enableRegulateSpeedMode", &comm::ProtoCommunicationIntVector::default_instance(),
                                   bind(&Engine::enableRegulateSpeed)});
    // The excitation trajectory keeps the arm-control answer: the engine checks before it, lets it
    // answer, then starts the motion.
    wrap(kExcitTraj, "StartupOfflineExcitTraj",
         [](Engine& e, SimCommandContext& c, const SimCommandHandler& inner) { e.excitationTrajectory(c, inner); });
    // All four move-control codes get the same wrapper; moveControl tells them apart by c.code().
    for (int32_t code : {kSlowStop, kFastStop, kPause, kContinue}) {
        wrap(code, "RobotMoveControl",
             [](Engine& e, SimCommandContext& c, const SimCommandHandler& inner) { e.moveControl(c, inner); });
    }
}

// Restores in reverse order so that, if one code was replaced twice, the record taken first (the
// real original) is written last and wins.
SimArmMotion::~SimArmMotion() {
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->second) {
            m_sim.setCommand(it->first, *it->second);
        } else {
            // Codes that had no command before get a handler that answers with the scripted status
            // if there is one, or kRefused otherwise, reporting an unknown command.
            m_sim.setCommand(it->first, SimCommand{"", nullptr, [](SimCommandContext& c) {
                                                       c.replyCommon(c.serverCode() != 0 ? c.serverCode() : kRefused,
                                                                     "unknown command");
                                                   }});
        }
    }
    // Stops the engine only after its handlers are out of the simulator, so no new command reaches
    // it. Handler copies still held elsewhere keep the object itself alive.
    m_engine->stop();
}

// Each query and setting below forwards unchanged to the engine.
void SimArmMotion::setTimeScale(double scale) { m_engine->setTimeScale(scale); }
void SimArmMotion::addMoveFault(SimMoveFault fault) { m_engine->addFault(fault); }
std::vector<SimMoveFault> SimArmMotion::pendingMoveFaults() const { return m_engine->pendingFaults(); }
bool SimArmMotion::isMoving() const { return m_engine->moving(); }
bool SimArmMotion::isPaused() const { return m_engine->paused(); }
SimMoveSummary SimArmMotion::currentMove() const { return m_engine->summary(); }
bool SimArmMotion::waitUntilIdle(std::chrono::milliseconds timeout) const { return m_engine->waitUntilIdle(timeout); }
bool SimArmMotion::waitUntilMoving(std::chrono::milliseconds timeout) const {
    return m_engine->waitUntilMoving(timeout);
}
void SimArmMotion::interruptRunningMotion(int32_t eventType) { m_engine->interrupt(eventType); }
SimMotionSettings SimArmMotion::settings() const { return m_engine->settings(); }
void SimArmMotion::updateSettings(const std::function<void(SimMotionSettings&)>& change) {
    m_engine->updateSettings(change);
}

}  // namespace robot_sim
