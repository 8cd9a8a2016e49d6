// Reconnecting through the C interface: the setting, the connection state and
// the attempt log of a context whose controller drops the connection.

#include <chrono>
#include <thread>

#include "capi/CapiTestSupport.h"
#include "support/PollUntil.h"
#include "transport/CommunicationMateType.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;

// The context's attempts, once one of them succeeded (empty at the deadline).
std::vector<RS_RECONNECT_ATTEMPT> attemptsUntilBack(RSHD rshd, std::chrono::milliseconds timeout) {
    RS_RECONNECT_ATTEMPT attempts[8] = {};
    int count = 0;
    const bool back = test_support::pollUntil(
        [&] {
            EXPECT_EQ(rs_get_reconnect_attempts(rshd, attempts, 8, &count), 0);
            return count > 0 && attempts[count - 1].result == 0;
        },
        timeout);
    if (!back) {
        return {};
    }
    return {attempts, attempts + count};
}

// The facade judges the setting (its tests hold the table of unusable ones);
// here its refusal is to come back as the C interface's own code.
TEST_F(CapiSimTest, UnusableReconnectSettingIsRefusedAsInvalidParameter) {
    EXPECT_EQ(rs_set_reconnect(rshd, 1, 100, 2.0, 50), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(rs_set_reconnect(rshd, 1, 0, 1.0, 0), 0) << "no delay at all is a usable setting";
    EXPECT_EQ(rs_wait_connected(rshd, -1), RS_ERR_INVALID_PARAM);
}

TEST_F(CapiSimTest, ContextComesBackAfterTheControllerDroppedIt) {
    int state = -1;
    ASSERT_EQ(rs_get_connection_state(rshd, &state), 0);
    EXPECT_EQ(state, RS_CONNECTION_UP);
    ASSERT_EQ(rs_set_reconnect(rshd, 1, 5, 2.0, 20), 0);

    sim.closeClients();
    ASSERT_EQ(rs_wait_connected(rshd, 5000), 0) << "not back within the wait";
    const std::vector<RS_RECONNECT_ATTEMPT> attempts = attemptsUntilBack(rshd, std::chrono::seconds(5));
    ASSERT_FALSE(attempts.empty()) << "the context never came back";
    EXPECT_EQ(attempts.front().number, 1);
    EXPECT_EQ(attempts.front().delay_ms, 0) << "the first attempt waits";
    ASSERT_EQ(rs_get_connection_state(rshd, &state), 0);
    EXPECT_EQ(state, RS_CONNECTION_UP);
    EXPECT_EQ(requestsOf(CommunicationMateType::CommunicationType_Login), 1u);

    RS_RECONNECT_ATTEMPT none[1] = {};
    int count = -1;
    EXPECT_EQ(rs_get_reconnect_attempts(rshd, none, 0, &count), 0);
    EXPECT_EQ(count, 0) << "copied beyond the capacity";
    ASSERT_EQ(rs_logout(rshd), 0);
    ASSERT_EQ(rs_get_connection_state(rshd, &state), 0);
    EXPECT_EQ(state, RS_CONNECTION_DOWN);
}

}  // namespace
