#pragma once

// Skips in CI: with CI=true in the environment a skipped test fails its
// program (a CI machine without Chromium or without user namespaces must not
// pass silently), unless the test skips through VV7_EXPECTED_SKIP, the way a
// case that only its parent runs skips when run on its own.

#include <gtest/gtest.h>

namespace test_support {

// Skip messages that start with this are expected, in CI too.
constexpr const char* kExpectedSkip = "[expected] ";

}  // namespace test_support

#define VV7_EXPECTED_SKIP() GTEST_SKIP() << ::test_support::kExpectedSkip
