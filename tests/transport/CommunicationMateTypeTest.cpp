/*
 * Checks the command description table of CommunicationMateType. Codes 0 through 117 must have
 * descriptions in their exact text, including trailing spaces, and codes 118 and up, as well as
 * -1, must read "unknow". Looking up unknown codes must not add them to the table. The values of
 * three enumerators above 117 are also fixed.
 */
#include "transport/CommunicationMateType.h"

#include <gtest/gtest.h>

#include <string>

using namespace verivovarov7::detail;

namespace {

using Type = CommunicationMateType::CommunicationCommandType;

// Any int, out-of-range values included, is cast to the enum before the singleton is asked for its
// description.
std::string descOf(int code) {
    return CommunicationMateType::instance()->getCommandDescByType(static_cast<Type>(code));
}

// Trailing spaces belong to the expected text, and the comparison is exact, so trimming a
// description fails the test.
TEST(CommunicationMateTypeTest, DescriptionsKeepTheirExactText) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "CommunicationType_Login"},
        {2, "CommunicationType_Event"},
        {17, "CommunicationType_RobotShutdown "},
        {39, "CommunicationType_SetMaxAcc "},
        {55, "CommunicationType_SetToolDigitalIOType     "},
        {64, "CommunicationType_SafetyIoAbout_setRobotOrpePause      "},
        {65, "CommunicationType_SafetyIoAbout_setRobotOrpeStop        "},
        {66, "CommunicationType_SafetyIoAbout_setRobotOrpeError      "},
        {67, "CommunicationType_SafetyIoAbout_clearSystemEmergencyStop"},
        {68, "CommunicationType_SafetyIoAbout_clearReducedModeError "},
        {80, "CommunicationType_RobotHandShake"},
        {87, "CommunicationType_getEnableJoint6Rot360Flag"},
        {115, "CommunicationType_communicationHeart"},
        {117, "CommunicationType_getSeamTrackingParameters"},
        {118, "unknow"},
        {125, "unknow"},
        {133, "unknow"},
        {137, "unknow"},
        {139, "unknow"},
        {-1, "unknow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(descOf(c.code), c.text) << "code " << c.code;
    }
}

TEST(CommunicationMateTypeTest, EveryNamedCodeHasADescriptionAndLookupsAddNone) {
    // rfind with position 0 works as a starts-with check on the "CommunicationType_" prefix.
    for (int code = 0; code < 118; ++code) {
        EXPECT_EQ(descOf(code).rfind("CommunicationType_", 0), 0u) << "code " << code;
    }
    for (int code = 118; code < 200; ++code) {
        EXPECT_EQ(descOf(code), "unknow") << "code " << code;
    }
    // Looking codes up must not have added them.
    EXPECT_EQ(descOf(150), "unknow");
    // These enumerators exist even though codes 125, 137 and 139 all read "unknow" above.
    EXPECT_EQ(CommunicationMateType::CommunicationType_enableRegulateSpeedMode, 137);
    EXPECT_EQ(CommunicationMateType::CommunicationType_getEnableJoint1Rot360Flag, 125);
    EXPECT_EQ(CommunicationMateType::kNoCommandType, 139);
}

}  // namespace
