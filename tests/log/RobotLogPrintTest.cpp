/*
 * Tests the logging singleton. createInstance and getRobotLogPrintPtr must return the same object.
 * printTrace and robotLog format printf-style text and hand the level, the text and the user
 * pointer to the registered callback. Text is cut to 2047 characters. A null function disables
 * delivery, and lines from concurrent threads arrive whole. The fixture takes the instance in
 * SetUp and clears the callback in TearDown, so no later line reaches a Captured that has gone out
 * of scope.
 */
#include "log/RobotLogPrint.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace verivovarov7::detail;

namespace {

struct Captured {
    std::vector<std::pair<int, std::string>> lines;
};

// userData must point to a live Captured; each test registers one that lives on its own stack.
void capture(int level, const char* text, void* userData) {
    static_cast<Captured*>(userData)->lines.emplace_back(level, text);
}

class RobotLogPrintTest : public ::testing::Test {
protected:
    void SetUp() override { log = RobotLogPrint::createInstance(); }
    void TearDown() override { log->registerRobotLogPrintCallback(nullptr, nullptr); }
    RobotLogPrint* log = nullptr;
};

TEST_F(RobotLogPrintTest, SingletonIsCreatedOnce) {
    EXPECT_EQ(RobotLogPrint::createInstance(), log);
    EXPECT_EQ(RobotLogPrint::getRobotLogPrintPtr(), log);
}

TEST_F(RobotLogPrintTest, DeliversLevelTextAndUserData) {
    Captured captured;
    log->registerRobotLogPrintCallback(capture, &captured);
    log->printTrace(3, "sdk log: code %d, %s.", 10005, "failed");
    // The free function robotLog reaches the same callback as printTrace.
    robotLog(0, "sdk log: %s", "second");
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0].first, 3);
    EXPECT_EQ(captured.lines[0].second, "sdk log: code 10005, failed.");
    EXPECT_EQ(captured.lines[1].first, 0);
    EXPECT_EQ(captured.lines[1].second, "sdk log: second");
}

TEST_F(RobotLogPrintTest, CutsLongTextsTo2047Characters) {
    Captured captured;
    log->registerRobotLogPrintCallback(capture, &captured);
    const std::string longText(5000, 'x');
    log->printTrace(0, "%s", longText.c_str());
    ASSERT_EQ(captured.lines.size(), 1u);
    // 5000 characters in, exactly 2047 out.
    EXPECT_EQ(captured.lines[0].second, std::string(2047, 'x'));
}

TEST_F(RobotLogPrintTest, NothingIsDeliveredWithoutCallback) {
    Captured captured;
    log->registerRobotLogPrintCallback(capture, &captured);
    // A null function disables delivery even when the user pointer is non-null.
    log->registerRobotLogPrintCallback(nullptr, &captured);
    log->printTrace(0, "dropped");
    EXPECT_TRUE(captured.lines.empty());
}

TEST_F(RobotLogPrintTest, LinesFromManyThreadsArriveWhole) {
    Captured captured;  // the singleton's mutex serialises the callback
    log->registerRobotLogPrintCallback(capture, &captured);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) log->printTrace(0, "thread %d line %d", t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    // 4 threads times 200 lines each gives 800 lines.
    ASSERT_EQ(captured.lines.size(), 800u);
    // rfind with position 0 tests only the prefix, so each line must begin with its own "thread ".
    for (const auto& line : captured.lines) EXPECT_EQ(line.second.rfind("thread ", 0), 0u);
}

}  // namespace
