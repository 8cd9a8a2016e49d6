// Every rs_* function that takes a handle, called with a handle that has no
// context: it reports so, logs the unknown-handle line and does nothing else.
// And every pointer argument of every rs_* function, null beside a live
// handle: refused with 1003, and nothing is sent.

#include <string>

#include "capi/CapiCallTables.h"

namespace {

using namespace capi_test;

// A live, logged-in context sits beside the unknown handle: nothing may reach
// its simulator, so a lookup that fell back on some other context would show.
class UnknownHandleTest : public CapiSimTest, public ::testing::WithParamInterface<Case> {
protected:
    RSHD unknownHandle() const { return static_cast<RSHD>(rshd + 1000); }
};

TEST_P(UnknownHandleTest, RefusesLogsAndSendsNothing) {
    const Case& c = GetParam();
    Arguments arguments;
    const Arguments untouched;
    const int result = c.call(unknownHandle(), arguments);

    EXPECT_EQ(result, c.returns == Returns::Code ? RS_ERR_NO_CONTEXT : 1);
    EXPECT_EQ(log.count(kUnknownHandleLevel, unknownHandleLine(unknownHandle())), 1);
    EXPECT_TRUE(sim.requests().empty()) << sim.requests().front().code;
    // Outputs stay as the caller left them.
    EXPECT_EQ(arguments.flag, untouched.flag);
    EXPECT_EQ(arguments.value, untouched.value);
    EXPECT_EQ(arguments.speed, untouched.speed);
    EXPECT_EQ(arguments.ints.size(), 0u);
    EXPECT_EQ(arguments.ios.size(), 0u);
    EXPECT_EQ(arguments.count, untouched.count);
    EXPECT_EQ(arguments.solutions.count, 0);
    EXPECT_EQ(arguments.waypoint.jointpos[0], 0.0);
    EXPECT_EQ(arguments.recordStats.frames, untouched.recordStats.frames);
    EXPECT_EQ(arguments.recordStats.recording, untouched.recordStats.recording);
    EXPECT_STREQ(arguments.text, untouched.text);
    EXPECT_EQ(arguments.servoStats.periods, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, UnknownHandleTest, ::testing::ValuesIn(unknownHandleCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The handle is live and logged in; the simulator sees which calls got through.
class NullArgumentTest : public CapiSimTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NullArgumentTest, RefusedWithInvalidParameterAndNothingSent) {
    const Case& c = GetParam();
    Arguments arguments;
    const int result = c.call(rshd, arguments);
    EXPECT_EQ(result, c.returns == Returns::Code ? RS_ERR_INVALID_PARAM : 1);
    EXPECT_TRUE(sim.requests().empty()) << sim.requests().front().code;
}

INSTANTIATE_TEST_SUITE_P(EveryPointerArgument, NullArgumentTest, ::testing::ValuesIn(nullArgumentCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The three session calls with lines of their own.
TEST_F(CapiTest, DestroyOfUnknownHandleLogsItsOwnLine) {
    EXPECT_EQ(rs_destory_context(4321), RS_ERR_NO_CONTEXT);
    EXPECT_EQ(log.count(kUnknownHandleLevel, "RSHD 4321 no found!"), 1);
    EXPECT_EQ(log.count(kUnknownHandleLevel, unknownHandleLine(4321)), 0);
}

TEST_F(CapiTest, LoginOfUnknownHandleWritesItsLineFirst) {
    EXPECT_EQ(rs_login(4321, "127.0.0.1", 8899), RS_ERR_NO_CONTEXT);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              std::make_pair(0, std::string("rshd:4321---addr:127.0.0.1---port:8899")));
    EXPECT_EQ(lines.back(), std::make_pair(kUnknownHandleLevel, unknownHandleLine(4321)));
}

TEST_F(CapiTest, LoginStatusOfUnknownHandleLeavesStatusAlone) {
    bool status = true;
    EXPECT_EQ(rs_get_login_status(4321, &status), RS_ERR_NO_CONTEXT);
    EXPECT_TRUE(status);
}

}  // namespace