#pragma once

// Track files written into a per-test folder, pose files built from flange
// poses of the arm, and a logged-in facade driving the in-process simulated arm.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "facade/FacadeTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"
#include "motion/SimulatedArmFixture.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"

using namespace verivovarov7::detail;

namespace file_track_test {

using movri_robot_namespace::Ori;
using movri_robot_namespace::Pos;
using movri_robot_namespace::Rpy;
using movri_robot_namespace::ToolInEndDesc;
using movri_robot_namespace::wayPoint_S;
using motion_test::kHomeJoints;
using motion_test::LogCapture;

// Files of one test; removed with it.
class TrackFiles {
public:
    TrackFiles() {
        static int serial = 0;
        m_prefix = ::testing::TempDir() + "vv7_track_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    }
    ~TrackFiles() {
        for (const std::string& path : m_paths) std::remove(path.c_str());
    }
    TrackFiles(const TrackFiles&) = delete;
    TrackFiles& operator=(const TrackFiles&) = delete;

    // Writes `content` byte for byte into a new file and returns its path.
    std::string write(const std::string& content) {
        const std::string path = m_prefix + "_" + std::to_string(m_paths.size()) + ".txt";
        std::ofstream out(path, std::ios::binary);
        out << content;
        m_paths.push_back(path);
        return path;
    }
    // A path where no file exists.
    std::string missing() const { return m_prefix + "_missing.txt"; }

private:
    std::string m_prefix;
    std::vector<std::string> m_paths;
};

// The pose file's degrees use this value of pi.
constexpr double kFilePi = 3.1415926;

// One pose line "x y z roll pitch yaw" in mm and degrees.
inline std::string poseLine(const Pos& position, const Rpy& rpy) {
    char line[256];
    std::snprintf(line, sizeof line, "%.9f %.9f %.9f %.9f %.9f %.9f\n", position.x * 1000.0, position.y * 1000.0,
                  position.z * 1000.0, rpy.rx * 180.0 / kFilePi, rpy.ry * 180.0 / kFilePi, rpy.rz * 180.0 / kFilePi);
    return line;
}

// The flange pose of the home joints, the start of every pose track here.
inline wayPoint_S homeFlange() { return motion_test::homeWaypoint(); }

inline Rpy homeRpy() {
    Rpy rpy{};
    RobotUtilService::quaternionToRPY(homeFlange().orientation, rpy);
    return rpy;
}

// A pose file visiting `offsets` (m) from the home flange position, with the
// home orientation and no tool.
inline std::string poseFileOf(const std::vector<Pos>& offsets) {
    const Pos home = homeFlange().cartPos;
    const Rpy rpy = homeRpy();
    std::string content;
    for (const Pos& d : offsets) content += poseLine({home.x + d.x, home.y + d.y, home.z + d.z}, rpy);
    return content;
}

// A path from the origin: each leg adds `count` points, each `step` (m) beyond the last.
inline std::vector<Pos> walk(const std::vector<std::pair<Pos, int>>& legs) {
    std::vector<Pos> path{{0.0, 0.0, 0.0}};
    for (const auto& [step, count] : legs) {
        for (int k = 0; k < count; ++k) {
            const Pos& last = path.back();
            path.push_back({last.x + step.x, last.y + step.y, last.z + step.z});
        }
    }
    return path;
}

inline ToolInEndDesc noTool() {
    ToolInEndDesc tool{};
    RobotUtilService::initToolInEndDescDataType(tool);
    return tool;
}

inline std::vector<wayPoint_S> decodeWaypoints(const robot_sim::SimRecordedRequest& request, RobotMoveProfile* profile = nullptr) {
    movri::robot::common::RobotMove message;
    EXPECT_TRUE(message.ParseFromString(request.payload));
    RobotMoveProfile decodedProfile{};
    std::vector<wayPoint_S> waypoints;
    ProtoEncodeDecode::RobotMovePatamTypeConversion(message, decodedProfile, waypoints);
    if (profile != nullptr) *profile = decodedProfile;
    return waypoints;
}

// A numeric facet with a comma as decimal separator, as in many European locales.
struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Makes the comma the decimal separator of the whole process while it lives:
// of C++ streams always, and of the C library (strtod, printf) where a
// comma-decimal locale is installed. Where none is, the tables' hexadecimal
// tokens, which strtod reads and a decimal reader does not, show a reader
// that leans on the C library.
class CommaLocale {
public:
    CommaLocale() : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint))) {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        m_previousNumeric = current != nullptr ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, m_previousNumeric.c_str());
        std::locale::global(m_previous);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    std::locale m_previous;
    std::string m_previousNumeric;
};

// A facade logged in to the simulated arm, standing at the home joints; the
// simulator sends no periodic pushes.
class FileTrackSimTest : public facade_test::SimulatedFacadeTest {
protected:
    static constexpr int kMove = 22;
    static constexpr int kOfflineAppend = 71;

    FileTrackSimTest() : SimulatedFacadeTest(/*pushRateHz*/ 0.0) {}

    template <typename Call>
    int endingWithin(Call&& call) {
        return motion_test::callEndingWithin(sim, std::forward<Call>(call), std::chrono::seconds(20));
    }

    TrackFiles files;
};

}  // namespace file_track_test
