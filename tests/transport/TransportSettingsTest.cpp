/*
 * Checks how transport settings are chosen: a response time-out read from an environment string
 * that replaces only that field when valid, and the process-wide defaults a newly built client
 * copies. The first test feeds strings through withResponseTimeoutFrom over a base value; the
 * second swaps the defaults around a client's construction.
 */
#include "transport/TransportSettings.h"

#include <gtest/gtest.h>

#include <chrono>

#include "TransportTestSupport.h"

using namespace verivovarov7::detail;

namespace {

using std::chrono::milliseconds;

TEST(TransportSettingsTest, ResponseTimeoutFromTheEnvironmentValue) {
    TransportSettings base;
    base.responseTimeout = milliseconds(1500);
    base.heartbeatInterval = milliseconds(250);  // the other settings stay as they are
    // Only plain decimal digits from 1 to 600000 are taken; empty, null, zero, signed, padded,
    // suffixed, hex, fractional, too large or overflowing text all leave the base 1500 ms in
    // place.
    const struct {
        const char* value;
        milliseconds expected;
    } cases[] = {
        {nullptr, milliseconds(1500)},
        {"", milliseconds(1500)},
        {"10000", milliseconds(10000)},
        {"1", milliseconds(1)},
        {"600000", milliseconds(600000)},
        {"600001", milliseconds(1500)},
        {"0", milliseconds(1500)},
        {"-5", milliseconds(1500)},
        {"+5", milliseconds(1500)},
        {" 5", milliseconds(1500)},
        {"5ms", milliseconds(1500)},
        {"0x10", milliseconds(1500)},
        {"2.5", milliseconds(1500)},
        {"99999999999999999999999", milliseconds(1500)},
    };
    for (const auto& c : cases) {
        // A null value cannot be streamed into the trace, so it is shown as "(none)".
        SCOPED_TRACE(c.value == nullptr ? "(none)" : c.value);
        const TransportSettings settings = withResponseTimeoutFrom(c.value, base);
        EXPECT_EQ(settings.responseTimeout, c.expected);
        EXPECT_EQ(settings.heartbeatInterval, milliseconds(250));
    }
}

// The defaults are restored right after the first client is built, so its expected values show the
// settings were copied at construction rather than read later.
TEST(TransportSettingsTest, ANewConnectionStartsWithTheProcessDefaults) {
    const TransportSettings before = defaultTransportSettings();
    TransportSettings chosen = before;
    chosen.responseTimeout = milliseconds(1234);
    chosen.incompleteFrameGiveUp = milliseconds(4321);
    setDefaultTransportSettings(chosen);
    transport_test::RecordingClient made;
    setDefaultTransportSettings(before);
    transport_test::RecordingClient madeAfter;
    EXPECT_EQ(made.transportSettings().responseTimeout, milliseconds(1234));
    EXPECT_EQ(made.transportSettings().incompleteFrameGiveUp, milliseconds(4321));
    EXPECT_EQ(madeAfter.transportSettings().responseTimeout, before.responseTimeout);
}

}  // namespace
