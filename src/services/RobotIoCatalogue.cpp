/*
 * Builds fixed I/O name tables once at construction and answers lookups on them. Board names come
 * from a row table in which each row's names take consecutive addresses from a starting address.
 * The rows are folded into one name-to-address map per board type, and each type's address set is
 * then derived from that map. Tool digital lines also get a reverse map and an address set.
 * Lookups report an unknown type, name or address by returning false or null.
 */
#include "services/RobotIoCatalogue.h"

#include <vector>

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

// Names such as "SI00".."SI07", "SI10".."SI17": a group digit then a line
// digit, each group holding linesPerGroup lines (never reaching 8 or 9).
std::vector<std::string> groupedNames(const std::string& prefix, int groups, int linesPerGroup) {
    std::vector<std::string> names;
    // Groups run in the outer loop and lines in the inner one: groupedNames("CI", 2, 4) gives
    // CI00, CI01, CI02, CI03, CI10, CI11, CI12, CI13.
    for (int group = 0; group < groups; ++group) {
        for (int line = 0; line < linesPerGroup; ++line) {
            names.push_back(prefix + std::to_string(group) + std::to_string(line));
        }
    }
    return names;
}

// One row of the board table: names that take consecutive addresses.
struct BoardRow {
    RobotIoType type;
    int firstAddress;
    std::vector<std::string> names;
};

std::vector<BoardRow> boardRows() {
    // Addresses follow generation order, not name order: SI00..SI07 take 0..7, SI10..SI17 take
    // 8..15, CI00..CI03 take 16..19 and LI00..LI05 take 24..29. Rows sharing a type merge into one
    // table.
    return {
        {BoardControllerDI, 0, groupedNames("SI", 2, 8)},
        {BoardControllerDI, 16, groupedNames("CI", 2, 4)},
        {BoardControllerDI, 24, groupedNames("LI", 1, 6)},
        {BoardControllerDO, 0, groupedNames("SO", 2, 8)},
        {BoardControllerDO, 16, groupedNames("CO", 2, 4)},
        {BoardControllerDO, 24, groupedNames("LO", 1, 4)},
        {BoardUserDI, 30, {"F1", "F2", "F3", "F4", "F5", "F6"}},
        {BoardUserDI, 36, groupedNames("U_DI_", 2, 8)},
        // The user outputs start at 32: addresses 28 to 31 do not exist.
        {BoardUserDO, 32, groupedNames("U_DO_", 2, 8)},
        {BoardUserAI, 0, {"VI0", "VI1", "VI2", "VI3"}},
        // "CO0" here is a user analog output, not the controller output "CO00".
        {BoardUserAO, 0, {"VO0", "VO1", "CO0", "CO1"}},
    };
}

// buildBoardCatalogue creates a table for every int from the first to the last of these, so the
// board types in between must be consecutive.
constexpr int kFirstBoardType = BoardControllerDI;
constexpr int kLastBoardType = BoardUserAO;

}  // namespace

RobotIoCatalogue::RobotIoCatalogue() {
    buildToolCatalogue();
    buildBoardCatalogue();
}

void RobotIoCatalogue::buildToolCatalogue() {
    // Four lines at addresses 0 to 3; the reverse map and address set are built from this map, so
    // all three agree.
    m_toolDigitalNameToAddress = {{"T_DI/O_00", 0}, {"T_DI/O_01", 1}, {"T_DI/O_02", 2}, {"T_DI/O_03", 3}};
    for (const auto& entry : m_toolDigitalNameToAddress) {
        m_toolDigitalAddressToName[entry.second] = entry.first;
        m_toolDigitalAddresses.insert(entry.second);
    }
    m_toolAnalogNameToIndex = {{"T_AI_00", 0}, {"T_AI_01", 1}};
    m_toolPowerNameToIndex = {{"T_POWER", 0}};
}

void RobotIoCatalogue::buildBoardCatalogue() {
    // Every board type exists, even those without entries (2 and 3).
    for (int type = kFirstBoardType; type <= kLastBoardType; ++type) {
        // operator[] default-constructs an empty BoardType, so a type with no rows is still found
        // by findBoardType.
        m_boardTypes[type];
    }
    for (const BoardRow& row : boardRows()) {
        BoardType& boardType = m_boardTypes[row.type];
        int address = row.firstAddress;
        for (const std::string& name : row.names) {
            // A name repeated within one type would keep its last address, and the earlier address
            // would drop out, because the address set is built afterwards from this map.
            boardType.nameToAddress[name] = address++;
        }
    }
    for (auto& typeEntry : m_boardTypes) {
        BoardType& boardType = typeEntry.second;
        for (const auto& entry : boardType.nameToAddress) {
            boardType.addresses.insert(entry.second);
        }
    }
}

const RobotIoCatalogue::BoardType* RobotIoCatalogue::findBoardType(RobotIoType type) const {
    // The map is keyed by int, so a type outside the board range, such as a tool type, is not
    // found and gives null.
    auto found = m_boardTypes.find(static_cast<int>(type));
    return found == m_boardTypes.end() ? nullptr : &found->second;
}

bool RobotIoCatalogue::isKnownBoardType(RobotIoType type) const { return findBoardType(type) != nullptr; }

const RobotIoCatalogue::NameToAddress* RobotIoCatalogue::boardEntries(RobotIoType type) const {
    const BoardType* boardType = findBoardType(type);
    return boardType == nullptr ? nullptr : &boardType->nameToAddress;
}

bool RobotIoCatalogue::boardHasAddress(RobotIoType type, int address) const {
    const BoardType* boardType = findBoardType(type);
    return boardType != nullptr && boardType->addresses.count(address) != 0;
}

bool RobotIoCatalogue::boardAddressOf(RobotIoType type, const std::string& name, int& address) const {
    const BoardType* boardType = findBoardType(type);
    if (boardType == nullptr) {
        return false;
    }
    auto found = boardType->nameToAddress.find(name);
    if (found == boardType->nameToAddress.end()) {
        return false;
    }
    // address is written only on success; on false the caller's value is left as it was.
    address = found->second;
    return true;
}

bool RobotIoCatalogue::toolDigitalAddressOf(const std::string& name, int& address) const {
    auto found = m_toolDigitalNameToAddress.find(name);
    if (found == m_toolDigitalNameToAddress.end()) {
        return false;
    }
    address = found->second;
    return true;
}

const std::string* RobotIoCatalogue::toolDigitalNameOf(int address) const {
    auto found = m_toolDigitalAddressToName.find(address);
    // The pointer refers into the catalogue's own map and stays valid as long as the catalogue
    // does.
    return found == m_toolDigitalAddressToName.end() ? nullptr : &found->second;
}

bool RobotIoCatalogue::isToolDigitalAddress(int address) const {
    return m_toolDigitalAddresses.count(address) != 0;
}

bool RobotIoCatalogue::toolAnalogIndexOf(const std::string& name, int& index) const {
    auto found = m_toolAnalogNameToIndex.find(name);
    if (found == m_toolAnalogNameToIndex.end()) {
        return false;
    }
    index = found->second;
    return true;
}

}  // namespace verivovarov7::detail
