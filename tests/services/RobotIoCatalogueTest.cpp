/*
 * Checks the fixed tables that RobotIoCatalogue keeps: which names exist for each board I/O type,
 * which address each name has, and the separate tables for the tool's digital lines, analog inputs
 * and supply. Each test asks the same tables by type, by name and by address, and expects the
 * answers to agree. A failed lookup must leave its output argument as it was. The entry tables
 * iterate in name order, so their first and last names are the byte-order extremes, not the lowest
 * and highest addresses.
 */
#include "services/RobotIoCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

class RobotIoCatalogueTest : public ::testing::Test {
protected:
    // A fresh catalogue is built for each test, so no test sees another's lookups.
    RobotIoCatalogue catalogue;
};

// The controller analog types are known but hold no entries, so they yield a non-null empty table.
// For the other types the expected ends are by name: for BoardUserAO, "CO0" sorts first although
// its address is 2.
TEST_F(RobotIoCatalogueTest, BoardTypesHaveTheirCountsAndNameOrder) {
    struct Case {
        RobotIoType type;
        size_t count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {BoardControllerDI, 30, "CI00", "SI17"}, {BoardControllerDO, 28, "CO00", "SO17"},
        {BoardControllerAI, 0, nullptr, nullptr}, {BoardControllerAO, 0, nullptr, nullptr},
        {BoardUserDI, 22, "F1", "U_DI_17"},       {BoardUserDO, 16, "U_DO_00", "U_DO_17"},
        {BoardUserAI, 4, "VI0", "VI3"},           {BoardUserAO, 4, "CO0", "VO1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(catalogue.isKnownBoardType(c.type));
        const RobotIoCatalogue::NameToAddress* entries = catalogue.boardEntries(c.type);
        ASSERT_NE(entries, nullptr);
        ASSERT_EQ(entries->size(), c.count);
        // Empty tables have no element for begin() or rbegin() to reach.
        if (c.count > 0) {
            EXPECT_EQ(entries->begin()->first, c.first);
            EXPECT_EQ(entries->rbegin()->first, c.last);
        }
    }
}

// Within a row the name's last digit runs 0 to 7, and the next row continues the count: SI07 is 7
// and SI10 is 8. CI rows hold only four names (CI00–CI03 are 16–19, CI10 is 20). User inputs start
// at 30 with F1–F6, and user outputs start at 32.
TEST_F(RobotIoCatalogueTest, NamesTakeConsecutiveAddressesPerRow) {
    struct Case {
        RobotIoType type;
        const char* name;
        int address;
    };
    const Case cases[] = {
        {BoardControllerDI, "SI00", 0},     {BoardControllerDI, "SI07", 7},     {BoardControllerDI, "SI10", 8},
        {BoardControllerDI, "SI17", 15},    {BoardControllerDI, "CI00", 16},    {BoardControllerDI, "CI03", 19},
        {BoardControllerDI, "CI10", 20},    {BoardControllerDI, "CI13", 23},    {BoardControllerDI, "LI00", 24},
        {BoardControllerDI, "LI05", 29},    {BoardControllerDO, "SO00", 0},     {BoardControllerDO, "SO17", 15},
        {BoardControllerDO, "CO00", 16},    {BoardControllerDO, "CO13", 23},    {BoardControllerDO, "LO00", 24},
        {BoardControllerDO, "LO03", 27},    {BoardUserDI, "F1", 30},            {BoardUserDI, "F6", 35},
        {BoardUserDI, "U_DI_00", 36},       {BoardUserDI, "U_DI_10", 44},       {BoardUserDI, "U_DI_17", 51},
        {BoardUserDO, "U_DO_00", 32},       {BoardUserDO, "U_DO_10", 40},       {BoardUserDO, "U_DO_17", 47},
        {BoardUserAI, "VI0", 0},            {BoardUserAI, "VI3", 3},            {BoardUserAO, "VO0", 0},
        {BoardUserAO, "VO1", 1},            {BoardUserAO, "CO0", 2},            {BoardUserAO, "CO1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // Started at -1 so a success that never wrote the address fails the comparison.
        int address = -1;
        ASSERT_TRUE(catalogue.boardAddressOf(c.type, c.name, address));
        EXPECT_EQ(address, c.address);
    }
}

// Each name misses for a traced reason: digits 8 and 9 and the row after SI17 do not exist, CI
// rows stop at 3, F runs 1–6, and neither a valid name of another type nor an unknown type is
// accepted.
TEST_F(RobotIoCatalogueTest, NamesOutsideTheTableOrOfAnotherTypeAreUnknown) {
    struct Case {
        RobotIoType type;
        const char* name;
    };
    const Case cases[] = {
        {BoardControllerDI, "SI08"},   {BoardControllerDI, "SI09"}, {BoardControllerDI, "SI20"},
        {BoardControllerDI, "CI04"},   {BoardControllerDI, "LI06"}, {BoardControllerDO, "LO04"},
        {BoardControllerDO, "CO0"},    {BoardUserAO, "CO00"},       {BoardUserDI, "F0"},
        {BoardUserDI, "F7"},           {BoardUserDO, "U_DO_08"},    {BoardUserDO, "U_DI_00"},
        {BoardControllerAI, "VI0"},    {BoardControllerAO, "VO0"},  {BoardControllerDI, ""},
        {static_cast<RobotIoType>(12), "SI00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The -7 sentinel shows that a refused lookup does not touch the output.
        int address = -7;
        EXPECT_FALSE(catalogue.boardAddressOf(c.type, c.name, address));
        EXPECT_EQ(address, -7);
    }
}

TEST_F(RobotIoCatalogueTest, AddressSetsHaveNoOtherMembers) {
    struct Case {
        RobotIoType type;
        int first;
        int last;  // every address in [first, last] exists, no other
    };
    // A first above last, as in 1 and 0, means the type has no addresses at all.
    const Case cases[] = {
        {BoardControllerDI, 0, 29}, {BoardControllerDO, 0, 27}, {BoardControllerAI, 1, 0},
        {BoardControllerAO, 1, 0},  {BoardUserDI, 30, 51},      {BoardUserDO, 32, 47},
        {BoardUserAI, 0, 3},        {BoardUserAO, 0, 3},
    };
    for (const Case& c : cases) {
        // Scanning -2 to 64 also covers negative addresses and addresses past every table.
        for (int address = -2; address <= 64; ++address) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " address " << address);
            EXPECT_EQ(catalogue.boardHasAddress(c.type, address), address >= c.first && address <= c.last);
        }
    }
}

// Each value outside 0–7 must fail all three type-keyed queries alike: not known, no table, no
// address.
TEST_F(RobotIoCatalogueTest, OnlyBoardTypesZeroToSevenAreKnown) {
    for (int type : {-1, 8, 9, 10, 12, 1000}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(catalogue.isKnownBoardType(static_cast<RobotIoType>(type)));
        EXPECT_EQ(catalogue.boardEntries(static_cast<RobotIoType>(type)), nullptr);
        EXPECT_FALSE(catalogue.boardHasAddress(static_cast<RobotIoType>(type), 0));
    }
}

// The four tool lines at addresses 0–3 map both ways between name and address. The analog inputs
// and the supply live in tables of their own.
TEST_F(RobotIoCatalogueTest, ToolLinesAnalogInputsAndSupply) {
    const char* digitalNames[] = {"T_DI/O_00", "T_DI/O_01", "T_DI/O_02", "T_DI/O_03"};
    for (int address = 0; address < 4; ++address) {
        int found = -1;
        ASSERT_TRUE(catalogue.toolDigitalAddressOf(digitalNames[address], found));
        EXPECT_EQ(found, address);
        // Checked first so that a null result ends the test instead of being dereferenced on the
        // next line.
        ASSERT_NE(catalogue.toolDigitalNameOf(address), nullptr);
        EXPECT_EQ(*catalogue.toolDigitalNameOf(address), digitalNames[address]);
        EXPECT_TRUE(catalogue.isToolDigitalAddress(address));
    }
    for (int address : {-1, 4, 8}) {
        EXPECT_FALSE(catalogue.isToolDigitalAddress(address));
        EXPECT_EQ(catalogue.toolDigitalNameOf(address), nullptr);
    }

    const RobotIoCatalogue::NameToAddress expectedAnalog = {{"T_AI_00", 0}, {"T_AI_01", 1}};
    EXPECT_EQ(catalogue.toolAnalogEntries(), expectedAnalog);
    EXPECT_EQ(catalogue.toolPowerEntries(), (RobotIoCatalogue::NameToAddress{{"T_POWER", 0}}));

    // The supply entry is never reachable as a line or an input.
    int found = -1;
    EXPECT_FALSE(catalogue.toolDigitalAddressOf("T_POWER", found));
    EXPECT_FALSE(catalogue.toolAnalogIndexOf("T_POWER", found));
    EXPECT_FALSE(catalogue.toolDigitalAddressOf("T_DI/O_04", found));
    EXPECT_FALSE(catalogue.toolAnalogIndexOf("T_AI_02", found));
    // All four lookups above failed and found still holds -1, so none of them wrote it.
    EXPECT_EQ(found, -1);
}

}  // namespace
