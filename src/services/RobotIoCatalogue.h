#pragma once

#include <map>
#include <set>
#include <string>

#include "protocol/RobotStatusTypes.h"

// The fixed names and addresses of the interface board's and the tool's I/O.
// Built once at construction and never changed, so it may be read from any
// thread without a lock.
namespace verivovarov7::detail {

class RobotIoCatalogue {
public:
    using RobotIoType = movri_robot_namespace::RobotIoType;
    // Name to address; std::map keeps names in byte-wise order, which is the
    // order in which a type's entries are listed.
    using NameToAddress = std::map<std::string, int>;

    RobotIoCatalogue();

    // True for the board types 0 to 7, including the empty types 2 and 3.
    bool isKnownBoardType(RobotIoType type) const;
    // Entries of a board type in name order; null for an unknown type.
    const NameToAddress* boardEntries(RobotIoType type) const;
    // True when the board type exists and owns the address.
    bool boardHasAddress(RobotIoType type, int address) const;
    // Address of a board name within a type; false for an unknown type or name.
    bool boardAddressOf(RobotIoType type, const std::string& name, int& address) const;

    // Tool digital line address of a name such as "T_DI/O_02"; false if unknown.
    bool toolDigitalAddressOf(const std::string& name, int& address) const;
    // Name of a tool digital line address; null if the address does not exist.
    const std::string* toolDigitalNameOf(int address) const;
    bool isToolDigitalAddress(int address) const;
    // Index of a tool analog input name such as "T_AI_01"; false if unknown.
    bool toolAnalogIndexOf(const std::string& name, int& index) const;
    // Tool analog inputs in name order.
    const NameToAddress& toolAnalogEntries() const { return m_toolAnalogNameToIndex; }
    // The tool supply entry ("T_POWER"); no access goes through it.
    const NameToAddress& toolPowerEntries() const { return m_toolPowerNameToIndex; }

private:
    struct BoardType {
        NameToAddress nameToAddress;
        std::set<int> addresses;
    };

    void buildToolCatalogue();
    void buildBoardCatalogue();
    const BoardType* findBoardType(RobotIoType type) const;

    std::map<int, BoardType> m_boardTypes;  // key: RobotIoType 0 to 7
    NameToAddress m_toolDigitalNameToAddress;
    std::map<int, std::string> m_toolDigitalAddressToName;
    NameToAddress m_toolAnalogNameToIndex;
    NameToAddress m_toolPowerNameToIndex;
    std::set<int> m_toolDigitalAddresses;
};

}  // namespace verivovarov7::detail
