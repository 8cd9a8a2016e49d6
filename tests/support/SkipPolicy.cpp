// Linked into every test program: reports each skip on a line of its own
// ("vv7-test-skipped: ...", which CTest takes for a skip) or, in CI
// for a skip not marked expected, fails the program.

#include "support/SkipPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string skipMessage(const ::testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) {
            return part.message();
        }
    }
    return std::string();
}

void failTheProgram() {
    // Runs after main has returned the suite's own (passing) result.
    std::fflush(nullptr);
    std::_Exit(1);
}

class SkipPolicy : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Skipped()) {
            return;
        }
        const std::string message = skipMessage(*info.result());
        const bool expected = message.rfind(test_support::kExpectedSkip, 0) == 0;
        if (inCi() && !expected) {
            std::printf("vv7-skipped-in-ci (fails the run): %s.%s: %s\n", info.test_suite_name(), info.name(),
                        message.c_str());
            if (!m_failing) {
                m_failing = true;
                std::atexit(failTheProgram);
            }
        } else {
            std::printf("vv7-test-skipped: %s.%s: %s\n", info.test_suite_name(), info.name(), message.c_str());
        }
        std::fflush(stdout);
    }

private:
    bool m_failing = false;
};

[[maybe_unused]] const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipPolicy);
    return true;
}();

}  // namespace
