#pragma once

#include <map>
#include <mutex>
#include <string>

#include "verivovarov7/RobotErrorCode.h"

// Short English descriptions of result codes, shared by the whole process.
// The table is filled on the first lookup; fills and lookups are serialised
// so that several threads may look up their first description at once.
namespace verivovarov7::detail {

class ErrorInfoService {
public:
    // (Re)fills the table; lookups keep seeing the same texts.
    ErrorInfoService();

    // Replaces the table by the full set of descriptions.
    static void initErrInfoDescMaping();

    // Description of `code`, or an empty string for a code without one.
    // Never extends the table.
    static std::string getErrDescByCode(movri_robot_namespace::RobotErrorCode code);

private:
    static void fillLocked();

    static std::map<movri_robot_namespace::RobotErrorCode, std::string> S_errInfoDescMaping;
    static bool S_isInitInfoDescMaping;  // guarded by s_mutex
    static std::mutex s_mutex;
};

}  // namespace verivovarov7::detail
