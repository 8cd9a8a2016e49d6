// What a command handler sees of one request and how it answers (RobotSimulator.h).

#include "net/RobotSimulator.h"

#include "robotcommon.pb.h"

namespace robot_sim {

void SimCommandContext::reply(const google::protobuf::Message& message) { m_reply = message.SerializeAsString(); }

void SimCommandContext::replyRaw(std::string payload) { m_reply = std::move(payload); }

void SimCommandContext::replyCommon(std::optional<int32_t> code, const std::string& message) {
    m_reply = RobotSimulator::commonResultPayload(code.value_or(m_serverCode), message);
}

int SimCommandContext::followUpTarget() const { return m_shareFollowUps ? RobotSimulator::kAllClients : m_client; }

}  // namespace robot_sim
