/*
 * Checks that ErrorInfoService gives the exact text for each code in kExpected, an empty text for
 * codes outside it, and the same texts after another instance is constructed or
 * initErrInfoDescMaping is called. The same table drives both the single-threaded check and
 * lookUpFromThreads. That helper holds its threads on an atomic flag, releases them together and
 * counts any wrong text. The death test runs it in a fresh process so the very first lookups race.
 * The other threaded test has thread 0 construct an ErrorInfoService each round while the rest
 * read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/ErrorInfoService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

struct Description {
    int code;
    const char* text;
};

// The codes run 0, 10000 to 10024 and 11025 to 11028, with nothing between 10024 and 11025.
const Description kExpected[] = {
    {0, "Success."},
    {10000, "Error number base value."},
    {10001, "Failed."},
    {10002, "Parameter error."},
    {10003, "Socket connect failed."},
    {10004, "Socket disconnect."},
    {10005, "Create request failed."},
    {10006, "Internal variable error."},
    {10007, "Request timeout."},
    {10008, "Send request error."},
    {10009, "Response is NULL."},
    {10010, "Resolve response failed."},
    {10011, "forward kin failed."},
    {10012, "inverse kin failed."},
    {10013, "Tool calibration error."},
    {10014, "Tool calibration parameter error."},
    {10015, "Coordinate system calibration error."},
    {10016, "Base coordinate to user coordinate error."},
    {10017, "User coordinate to base coordinate error."},
    {10018, "Motion-related variable error."},
    {10019, "Motion-related request error."},
    {10020, "Motion-related create request error."},
    {10021, "The movement was interrupted by the event."},
    {10022, "Waypoint vector length issue."},
    {10023, "There is an error message in the response."},
    {10024, "Real robotic arm does not exist."},
    {11025, "call slowStop return error."},
    {11026, "call fastStop return error."},
    {11027, "call pause return error."},
    {11028, "call continue return error."},
};

// The cast lets a test pass codes that have no RobotErrorCode enumerator, such as -1.
std::string describe(int code) {
    return ErrorInfoService::getErrDescByCode(static_cast<RobotErrorCode>(code));
}

// Every thread looks up every code; true when all of them saw the exact texts.
bool lookUpFromThreads(int threadCount, bool refillMeanwhile) {
    // Threads spin on this flag so their lookups start together and overlap as much as possible.
    std::atomic<bool> go{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // With 8 threads, 50 rounds and 30 codes, the death test makes 12000 lookups.
            for (int round = 0; round < 50; ++round) {
                // Only thread 0 constructs, so every construction overlaps lookups by the other
                // threads.
                if (refillMeanwhile && t == 0) {
                    ErrorInfoService refill;
                    (void)refill;
                }
                for (const auto& expected : kExpected) {
                    if (describe(expected.code) != expected.text) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    return mismatches.load() == 0;
}

}  // namespace

TEST(ErrorInfoServiceTest, EveryCodeHasItsExactText) {
    for (const auto& expected : kExpected) {
        EXPECT_EQ(describe(expected.code), expected.text) << "code " << expected.code;
    }
}

TEST(ErrorInfoServiceTest, CodesWithoutDescriptionGiveEmptyTextAndAreNotAdded) {
    // 10025, 11024 and 11029 sit just past the ends of the table's two runs of codes.
    for (int code : {10025, 11024, 11029, 21001, 20022, -1, 1001}) {
        EXPECT_EQ(describe(code), "") << "code " << code;
        // The repeat checks that a first miss does not change what the next lookup returns.
        EXPECT_EQ(describe(code), "") << "code " << code << " on the second lookup";
    }
}

TEST(ErrorInfoServiceTest, RefillingKeepsTheTexts) {
    const std::string before = describe(10011);
    ErrorInfoService refill;
    // Runs both the constructor and the static fill before comparing with the text read earlier.
    ErrorInfoService::initErrInfoDescMaping();
    EXPECT_EQ(before, "forward kin failed.");
    EXPECT_EQ(describe(10011), before);
    EXPECT_EQ(describe(0), "Success.");
}

// The death-test child is a fresh process (threadsafe style re-runs the
// program), so its lookups are the very first ones and race for the fill.
TEST(ErrorInfoServiceDeathTest, ConcurrentFirstLookupsSeeTheFullTable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's result leaves through its exit status: true maps to 0, false to 1, and an empty
    // pattern accepts any stderr output.
    EXPECT_EXIT(std::exit(lookUpFromThreads(8, false) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ErrorInfoServiceTest, LookupsDuringRefillSeeTheFullTable) {
    EXPECT_TRUE(lookUpFromThreads(6, true));
}
