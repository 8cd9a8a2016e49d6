// The line-based control protocol shared by the control port and --script,
// and the control port itself: a loopback listener taking one line at a time.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "control/SimTextParse.h"
#include "net/RobotSimulator.h"
#include "net/SimWire.h"

namespace robot_sim {

namespace {

// Help for the verbs handled in this file; the help verb appends the arm, peripheral and
// registered extension help after it.
const char kHelp[] =
    "commands: delay CODE MS [TIMES] | withhold CODE [TIMES] | reply-code CODE STATUS [TIMES] | "
    "close-on CODE [TIMES] | junk-before CODE HEX [TIMES] | bad-length-on CODE LENGTH [TIMES] | "
    "event-before CODE TYPE EVCODE [CONTENT] | events-after CODE none|TYPE[:EVCODE] [TIMES] | "
    "event TYPE EVCODE [CONTENT] | junk HEX | bad-length LENGTH | close [CLIENT] | push-rate HZ | "
    "robot-type N | joint-angles J1..J6 | end-speed M/S | pending | requests [CODE] | request-texts CODE [N] | clients | clear | log [N] | help";

// Decodes hex pairs into raw bytes; an empty or odd-length word fails, and strtol stopping before
// the end of a pair rejects non-hex digits. Example: "0a1B" gives the bytes 0x0a and 0x1b.
bool parseHex(const std::string& text, std::string& out) {
    if (text.empty() || text.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        out.push_back(static_cast<char>(v));
    }
    return true;
}

// "TYPE" or "TYPE:EVCODE".
bool parseEventSpec(const std::string& text, SimEvent& event) {
    // Without a colon, substr(0, npos) takes the whole word and the event code stays 0; e.g. "3"
    // gives type 3 code 0, and "3:7" gives type 3 code 7.
    const size_t colon = text.find(':');
    long long type = 0, code = 0;
    if (!parseInt(text.substr(0, colon), type)) return false;
    if (colon != std::string::npos && !parseInt(text.substr(colon + 1), code)) return false;
    event.type = static_cast<int32_t>(type);
    event.code = static_cast<int32_t>(code);
    return true;
}

// The remainder of the line becomes free-text event content with leading spaces dropped; nothing
// left gives empty content.
std::string restOf(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    const size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : rest.substr(start);
}

}  // namespace

// Runs one control line and returns its reply, starting "ok" or "error". Script verbs fill a
// SimScript and fall through to the end, where the step is added. Immediate verbs act and return
// at once. Any other verb is offered to the arm, then the peripherals, then the registered
// extensions, in that order.
std::string RobotSimulator::executeControlLine(const std::string& rawLine) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto word = [&in]() {
        std::string w;
        in >> w;
        return w;
    };
    long long a = 0, b = 0, c = 0;
    // A missing TIMES word means 1; a present one must be a positive integer, or the command is
    // rejected.
    auto optionalTimes = [&](int& times) {
        const std::string t = word();
        long long v = 1;
        if (!t.empty() && (!parseInt(t, v) || v <= 0)) return false;
        times = static_cast<int>(v);
        return true;
    };
    // Built before the verb checks so every branch can return the same message.
    const std::string bad = "error bad arguments for " + verb;

    // Blank lines and lines starting with # are accepted as comments, so --script and the port
    // both take annotated input.
    if (verb.empty() || verb[0] == '#') return "ok";
    if (verb == "help") {
        std::string help = std::string("ok ") + kHelp + " | " + kArmControlHelp + " | " + SimPeripherals::controlHelp();
        // Read under m_mutex because setControlVerbs changes the map under the same lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& extension : m_controlVerbs) help += " | " + extension.second.first;
        return help;
    }

    SimScript script;
    if (verb == "delay") {
        // The code goes to a and the delay to b; negative delays are rejected.
        if (!parseInt(word(), a) || !parseInt(word(), b) || b < 0 || !optionalTimes(script.times)) return bad;
        script.delayMs = static_cast<int>(b);
    } else if (verb == "withhold") {
        if (!parseInt(word(), a) || !optionalTimes(script.times)) return bad;
        script.withhold = true;
    } else if (verb == "reply-code") {
        if (!parseInt(word(), a) || !parseInt(word(), b) || !optionalTimes(script.times)) return bad;
        script.serverCode = static_cast<int32_t>(b);
    } else if (verb == "close-on") {
        if (!parseInt(word(), a) || !optionalTimes(script.times)) return bad;
        script.closeConnection = true;
    } else if (verb == "junk-before") {
        if (!parseInt(word(), a) || !parseHex(word(), script.junkBefore) || !optionalTimes(script.times)) return bad;
    } else if (verb == "bad-length-on") {
        if (!parseInt(word(), a) || !parseInt(word(), b) || !optionalTimes(script.times)) return bad;
        script.badLength = static_cast<int32_t>(b);
    } else if (verb == "event-before") {
        // No TIMES here: the rest of the line becomes the event's content, so the step keeps its
        // default of one use.
        if (!parseInt(word(), a) || !parseInt(word(), b) || !parseInt(word(), c)) return bad;
        script.eventsBefore.push_back({static_cast<int32_t>(b), static_cast<int32_t>(c), restOf(in)});
    } else if (verb == "events-after") {
        if (!parseInt(word(), a)) return bad;
        const std::string eventText = word();
        std::vector<SimEvent> events;
        SimEvent event;
        // "none" leaves the list empty, which still replaces the handler's after-events with
        // nothing because eventsAfter is set.
        if (eventText != "none") {
            if (!parseEventSpec(eventText, event)) return bad;
            events.push_back(event);
        }
        if (!optionalTimes(script.times)) return bad;
        script.eventsAfter = events;
    } else {
        // Immediate actions and queries.
        if (verb == "event") {
            if (!parseInt(word(), a) || !parseInt(word(), b)) return bad;
            sendEvent({static_cast<int32_t>(a), static_cast<int32_t>(b), restOf(in)});
            return "ok";
        }
        if (verb == "junk") {
            std::string bytes;
            if (!parseHex(word(), bytes)) return bad;
            sendRaw(bytes);
            return "ok";
        }
        if (verb == "bad-length") {
            if (!parseInt(word(), a)) return bad;
            sendBadLength(static_cast<int32_t>(a));
            return "ok";
        }
        if (verb == "close") {
            const std::string client = word();
            if (!client.empty() && !parseInt(client, a)) return bad;
            // An empty client word closes every client.
            closeClients(client.empty() ? kAllClients : static_cast<int>(a));
            return "ok";
        }
        if (verb == "push-rate") {
            double hz = 0;
            if (!parseDouble(word(), hz) || hz < 0) return bad;
            setPushRate(hz);
            return "ok";
        }
        if (verb == "robot-type") {
            if (!parseInt(word(), a)) return bad;
            updateState([a](SimRobotState& s) { s.robotType = static_cast<int32_t>(a); });
            return "ok";
        }
        if (verb == "joint-angles") {
            double q[6];
            // All six angles must parse, so a short line fails before the state changes.
            for (double& v : q) {
                if (!parseDouble(word(), v)) return bad;
            }
            updateState([&q](SimRobotState& s) { std::copy(q, q + 6, s.jointAngles); });
            return "ok";
        }
        if (verb == "end-speed") {
            double v = 0;
            if (!parseDouble(word(), v)) return bad;
            updateState([v](SimRobotState& s) { s.endSpeed = v; });
            return "ok";
        }
        if (verb == "pending") {
            const auto pending = pendingScripts();
            std::string out = "ok " + std::to_string(pending.size());
            for (const auto& s : pending) out += " | " + s.describe();
            return out;
        }
        if (verb == "requests") {
            const std::string code = word();
            // Without CODE, the count covers requests of every code.
            if (code.empty()) return "ok " + std::to_string(requests().size());
            if (!parseInt(code, a)) return bad;
            return "ok " + std::to_string(requests(static_cast<int32_t>(a)).size());
        }
        if (verb == "request-texts") {
            // The last N requests of CODE as received: "CLIENT: decoded request".
            long long count = 0;
            if (!parseInt(word(), a)) return bad;
            const std::string limit = word();
            if (!limit.empty() && (!parseInt(limit, count) || count < 0)) return bad;
            const auto received = requests(static_cast<int32_t>(a));
            // A limit keeps only the newest entries; e.g. 5 received with N = 2 shows indices 3
            // and 4.
            const size_t shown = limit.empty() ? received.size() : std::min(received.size(), static_cast<size_t>(count));
            std::string out = "ok " + std::to_string(shown);
            // shown never exceeds received.size() because of the min above, so the start index
            // cannot wrap.
            for (size_t i = received.size() - shown; i < received.size(); ++i) {
                out += " | " + std::to_string(received[i].client) + ": " + received[i].decoded;
            }
            return out;
        }
        if (verb == "log") {
            const std::string count = word();
            if (!count.empty() && (!parseInt(count, a) || a < 0)) return bad;
            const auto lines = logLines();
            const size_t shown = count.empty() ? lines.size() : std::min(lines.size(), static_cast<size_t>(a));
            std::string out = "ok " + std::to_string(shown);
            for (size_t i = lines.size() - shown; i < lines.size(); ++i) out += " | " + lines[i];
            return out;
        }
        if (verb == "clients") {
            return "ok " + std::to_string(connectedClients());
        }
        if (verb == "clear") {
            clearScripts();
            clearRequests();
            return "ok";
        }
        // The arm verbs are tried first, then the peripheral verbs; the first reply returned wins.
        if (auto reply = executeArmControlLine(*this, verb, in)) return *reply;
        if (auto reply = m_peripherals.executeControlLine(verb, in)) return *reply;
        // The handlers are copied out so they run without m_mutex held.
        std::vector<SimControlVerbs> extensions;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& extension : m_controlVerbs) extensions.push_back(extension.second.second);
        }
        // The areas before may have read the arguments; each extension reads them afresh.
        const std::string arguments = line.substr(std::min(line.size(), line.find(verb) + verb.size()));
        for (const SimControlVerbs& extension : extensions) {
            std::istringstream args(arguments);
            if (auto reply = extension(verb, args)) return *reply;
        }
        return "error unknown command " + verb;
    }
    // Script verbs end here: any extra word makes the command invalid, and the code in a is stored
    // only after that check.
    if (!word().empty()) return bad;
    script.code = static_cast<int32_t>(a);
    addScript(script);
    return "ok";
}

// An empty handler removes the extension of that name; a non-empty one adds it or replaces it.
void RobotSimulator::setControlVerbs(const std::string& name, const std::string& help, SimControlVerbs handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (handler) {
        m_controlVerbs[name] = {help, std::move(handler)};
    } else {
        m_controlVerbs.erase(name);
    }
}

// ---- Control port -----------------------------------------------------------------

void RobotSimulator::controlLoop() {
    // pending keeps the bytes after the last newline until the rest of that line arrives.
    struct Client {
        int fd;
        std::string pending;
    };
    std::vector<Client> clients;
    for (;;) {
        // The listening socket is always slot 0, so client i sits at fds[i + 1]; a client accepted
        // in this pass joins fds only on the next one.
        std::vector<pollfd> fds{{m_controlFd, POLLIN, 0}};
        for (const auto& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        // The 200 ms timeout lets the loop check m_stopping even when no traffic arrives.
        int n = ::poll(fds.data(), fds.size(), 200);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) break;
        }
        if (n <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(m_controlFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients.push_back({fd, {}});
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // Hang-ups and errors are read too, so recv reports them and the client is dropped.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            Client& c = clients[i - 1];
            char chunk[4096];
            ssize_t r = ::recv(c.fd, chunk, sizeof(chunk), 0);
            // Zero means the peer closed; setting fd to -1 marks the client for removal after the
            // scan, keeping the indexes valid meanwhile.
            if (r <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.pending.append(chunk, static_cast<size_t>(r));
            size_t eol;
            // Each complete line gets one reply line, in order, including several lines that
            // arrive in one chunk.
            while ((eol = c.pending.find('\n')) != std::string::npos) {
                std::string line = c.pending.substr(0, eol);
                c.pending.erase(0, eol + 1);
                writeAll(c.fd, executeControlLine(line) + "\n");
            }
        }
        // Closed clients are removed only now that the scan has finished.
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                      clients.end());
    }
    // Only client sockets are closed here, when the loop ends on m_stopping.
    for (const auto& c : clients) {
        ::close(c.fd);
    }
}

}  // namespace robot_sim
