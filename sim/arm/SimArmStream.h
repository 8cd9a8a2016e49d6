#pragma once

// Streamed motion of the simulated arm, the way a controller runs it:
//
// Follow mode (a joint move, code 22, whose profile has the TRACKING sub-mode):
// the arm tracks the newest target continuously; each joint speeds up, cruises
// and slows down within the move's joint speed and acceleration (the arm's
// maxima at most, halved in reduced mode), so a new target replaces the old
// one without a stop. A target outside the joint range is refused as for any
// move. Follow targets are refused while another motion runs or the arm is in
// the CAN-bus mode. The arm keeps following (and holds the last target) until
// a stop (89/90) or an ordinary move ends the mode.
//
// CAN-bus mode (75 enter, 77 points, 76 leave): points go into a position
// buffer of fixed capacity that the bus consumes one point per bus period.
// A request is taken whole or refused whole: outside the joint range (status
// 2), a point further from its predecessor (the last point buffered, or where
// the arm stands) than the arm's joint speed allows in one bus period (status
// 3), or more points than the buffer has room for (status 1). When the buffer
// runs dry while points were flowing, the arm holds its last point, the
// diagnosis' macDataInterruptWarning counts the interruption (saturating at
// 255) and robot event kDataInterruptEvent reports it. Leaving the mode (76)
// refuses new points and lets the arm take the points already buffered, then
// the mode ends (no interruption is reported for that drain); a stop (89/90)
// discards the buffer at once and the arm holds where it is. The diagnosis
// reports the true capacity (macTargetPosBufferSize) and fill
// (macTargetPosDataSize).
//
//     robot_sim::SimArmMotion motion(sim);
//     robot_sim::SimArmStream stream(sim, motion);   // after the motion, destroyed before it
//
// Control lines: `stream-bus-period MS`, `stream-buffer-capacity N`, `stream-state`.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"

namespace robot_sim {

struct SimStreamOptions {
    double timeScale = 1.0;                             // simulated seconds per real second
    std::chrono::microseconds busPeriod{4000};          // one buffered point per period (simulated time)
    int bufferCapacity = 256;                           // points
    // True: no thread; the owner advances time with advance() (tests).
    bool manualClock = false;
};

// What the streaming side of the arm is doing.
struct SimStreamState {
    bool following = false;
    std::optional<std::array<double, 6>> followTarget;
    bool canbusMode = false;
    bool leaving = false;  // left, still draining the buffer
    int bufferCapacity = 0;
    int bufferFill = 0;
    int interruptions = 0;  // since the mode was entered
    std::chrono::microseconds busPeriod{0};
};

class SimArmStream {
public:
    // Robot event sent when the CAN-bus buffer runs dry (its code: the count so
    // far); the library does not take it for the end of a motion.
    static constexpr int32_t kDataInterruptEvent = 2123;

    SimArmStream(RobotSimulator& sim, SimArmMotion& motion, SimStreamOptions options = SimStreamOptions());
    ~SimArmStream();
    SimArmStream(const SimArmStream&) = delete;
    SimArmStream& operator=(const SimArmStream&) = delete;

    SimStreamState state() const;
    void setTimeScale(double scale);
    // Bus period 1 us to 1 s; capacity 1 to 65535 (what the diagnosis can report).
    bool setBusPeriod(std::chrono::microseconds period);
    bool setBufferCapacity(int points);
    // Manual clock only: runs `periods` bus periods at once.
    void advance(int periods);

    class Engine;

private:
    RobotSimulator& m_sim;
    std::shared_ptr<Engine> m_engine;  // shared with the installed handlers
    std::vector<std::pair<int32_t, std::optional<SimCommand>>> m_replaced;
};

}  // namespace robot_sim
