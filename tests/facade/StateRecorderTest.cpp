// The recorder (its writer thread beside the receive thread) against the simulator's pushes: one row per joint-angle push,
// carrying that push's joints and pose and the newest end speed and currents;
// the file is complete when an exception ends the scope that recorded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "facade/FacadeTestSupport.h"
#include "support/PollUntil.h"
#include "verivovarov7/StateRecorder.h"

namespace {

using namespace std::chrono_literals;

// At most nine decimals, none of them trailing zeros.
const std::regex kFixedNumber("-?[0-9]+(\\.[0-9]{0,8}[1-9])?");

std::vector<std::vector<std::string>> readCsv(const std::string& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

class StateRecorderConcurrencyTest : public facade_test::SimulatedFacadeTest {
protected:
    void SetUp() override {
        facade_test::SimulatedFacadeTest::SetUp();
        sim.setPushRate(0);  // only the pushes the test sends
        std::this_thread::sleep_for(20ms);  // the push thread's last scheduled round is over
    }
    void TearDown() override {
        std::remove(path.c_str());
        facade_test::SimulatedFacadeTest::TearDown();
    }

    // Pushes joint status (currents 10*n + joint), end speed n/10 m/s and then
    // the joint angles (joint 1 at n/100 rad), n = 1..count.
    void pushStates(int count) {
        for (int n = 1; n <= count; ++n) {
            sim.updateState([n](robot_sim::SimRobotState& s) {
                s.jointAngles[0] = n / 100.0;
                s.endSpeed = n / 10.0;
            });
            sim.sendPush(3);
            sim.sendPush(11);
            sim.sendPush(7);
        }
    }

    static bool waitFor(const StateRecorder& recorder, uint64_t rows) {
        test_support::pollUntil([&] { return recorder.rows() >= rows; });
        return recorder.rows() == rows;
    }

    void expectRows(int count) {
        std::string header;
        const auto rows = readCsv(path, header);
        EXPECT_EQ(header,
                  "time,j1,j2,j3,j4,j5,j6,x,y,z,qw,qx,qy,qz,end_speed,current1,current2,current3,current4,current5,"
                  "current6");
        ASSERT_EQ(rows.size(), static_cast<size_t>(count));
        double lastTime = -1.0;
        for (int n = 1; n <= count; ++n) {
            const auto& row = rows[n - 1];
            ASSERT_EQ(row.size(), 21u) << "row " << n;
            for (int cell = 0; cell < 15; ++cell) {
                EXPECT_TRUE(std::regex_match(row[cell], kFixedNumber)) << "row " << n << " cell " << cell << ": "
                                                                       << row[cell];
            }
            // Short exact text: 0.01, 0.1, 0.25 (no digits of the binary value beyond the ninth decimal).
            const std::string hundredths = n < 10 ? "0.0" + std::to_string(n)
                                                  : "0." + std::to_string(n % 10 == 0 ? n / 10 : n);
            if (n < 100) {
                EXPECT_EQ(row[1], hundredths) << "row " << n;
            }
            EXPECT_NEAR(std::stod(row[1]), n / 100.0, 1e-9) << "row " << n;
            EXPECT_NEAR(std::stod(row[14]), n / 10.0, 1e-6) << "the end speed pushed before it";
            const double time = std::stod(row[0]);
            EXPECT_GE(time, lastTime);
            lastTime = time;
            double joints[6];
            const robot_sim::SimRobotState s = sim.state();
            std::copy(s.jointAngles, s.jointAngles + 6, joints);
            joints[0] = n / 100.0;
            const movri_robot_namespace::wayPoint_S pose = facade_test::forwardKinematics(joints);
            EXPECT_NEAR(std::stod(row[7]), pose.cartPos.x, 1e-6) << "row " << n;
            EXPECT_NEAR(std::stod(row[10]), pose.orientation.w, 1e-6) << "row " << n;
        }
    }

    std::string path = "/tmp/state-recorder-" + std::to_string(::getpid()) + ".csv";
};

TEST_F(StateRecorderConcurrencyTest, OneRowPerJointAnglePush) {
    StateRecorder recorder(facade, {4096, 10ms});
    ASSERT_EQ(recorder.start(path), 0);
    EXPECT_EQ(recorder.start(path), 10001);
    pushStates(25);
    ASSERT_TRUE(waitFor(recorder, 25));
    EXPECT_EQ(recorder.stop(), 0);
    EXPECT_EQ(recorder.dropped(), 0u);
    expectRows(25);
    pushStates(3);  // after stop: not recorded
    std::this_thread::sleep_for(50ms);
    expectRows(25);
}

TEST_F(StateRecorderConcurrencyTest, FileIsCompleteWhenAnExceptionEndsTheRecording) {
    EXPECT_THROW(
        {
            StateRecorder recorder(facade, {4096, 1s});  // nothing flushed on time before the throw
            ASSERT_EQ(recorder.start(path), 0);
            pushStates(12);
            // Every push reached the recorder's queue once the last joint-angle push is through.
            std::this_thread::sleep_for(100ms);
            throw std::runtime_error("in the recording");
        },
        std::runtime_error);
    expectRows(12);
}

TEST_F(StateRecorderConcurrencyTest, UnwritableFileIsRefused) {
    StateRecorder recorder(facade);
    EXPECT_EQ(recorder.start("/nonexistent-dir/run.csv"), 10002);
    EXPECT_FALSE(recorder.recording());
}

}  // namespace
