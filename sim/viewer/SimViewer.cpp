#include "viewer/SimViewer.h"

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "arm/SimArmStream.h"
#include "net/SimRecordingPlayer.h"
#include "arm/SimKinematics.h"


#ifndef ROBOT_SIM_WEB_ROOT
// A relative path, so isFolder and the mount points resolve it against the process's working
// directory.
#define ROBOT_SIM_WEB_ROOT "sim/web"
#endif

namespace robot_sim {

namespace {

// Content types outside the library's list of types it compresses.
constexpr const char* kScriptType = "application/javascript; charset=utf-8";
constexpr const char* kJsonType = "application/json; charset=utf-8";

// Appends JSON values; numbers that are not finite become null.
class JsonOut {
public:
    // The comma, if any, goes before the key; m_afterKey then keeps the value that follows from
    // adding a second one.
    JsonOut& key(const char* name) {
        separate();
        m_text += '"';
        m_text += name;
        m_text += "\":";
        m_afterKey = true;
        return *this;
    }
    // m_first is set so the first member inside the new container gets no comma.
    JsonOut& open(char bracket) {
        separate();
        m_text += bracket;
        m_first = true;
        return *this;
    }
    // m_first is cleared so a sibling written after the closed container does get a comma.
    JsonOut& close(char bracket) {
        m_text += bracket;
        m_first = false;
        return *this;
    }
    // JSON has no NaN or infinity literals, hence null; %.9g keeps nine significant digits, e.g.
    // 1e21 prints as 1e+21, which is valid JSON.
    JsonOut& number(double value) {
        separate();
        if (!std::isfinite(value)) {
            m_text += "null";
            return *this;
        }
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.9g", value);
        m_text += buffer;
        return *this;
    }
    JsonOut& boolean(bool value) {
        separate();
        m_text += value ? "true" : "false";
        return *this;
    }
    JsonOut& null() {
        separate();
        m_text += "null";
        return *this;
    }
    JsonOut& string(const std::string& value) {
        separate();
        m_text += '"';
        // Read as unsigned char so bytes of 0x80 and above compare as large and pass through
        // unchanged.
        for (unsigned char c : value) {
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                m_text += escaped;
            } else {
                m_text += static_cast<char>(c);
            }
        }
        m_text += '"';
        return *this;
    }
    JsonOut& numbers(const double* values, int count) {
        open('[');
        for (int i = 0; i < count; ++i) number(values[i]);
        return close(']');
    }
    // Moves the text out, so it is meant to be called once, after the last close.
    std::string take() { return std::move(m_text); }

private:
    // A comma before every value of an object or array but its first.
    void separate() {
        // Trace: open('{') adds no comma (m_first starts true); key("a") adds none either (m_first
        // was just reset by open); number(1) skips it after a key; key("b") then finds m_first
        // false and writes the comma: {"a":1,"b":
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first && !m_text.empty()) m_text += ',';
        m_first = false;
    }

    std::string m_text;
    bool m_first = true;
    bool m_afterKey = false;
};

// Writes "name":{"position":[x,y,z],"orientation":[w,x,y,z]}, with the quaternion's w first.
void pose(JsonOut& out, const char* name, const SimPos& p, const SimOri& q) {
    const double position[3] = {p.x, p.y, p.z};
    const double orientation[4] = {q.w, q.x, q.y, q.z};
    out.key(name).open('{');
    out.key("position").numbers(position, 3);
    out.key("orientation").numbers(orientation, 4);
    out.close('}');
}

// Local wall-clock time as HH:MM:SS.mmm; the milliseconds are the epoch count modulo 1000.
std::string clockText(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r rather than localtime, since snapshots are built on HTTP workers and the sample
    // thread at once.
    localtime_r(&seconds, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

// False when the path is missing or is not a directory; stat follows symbolic links.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string simViewerSnapshot(const RobotSimulator& sim, const SimArmMotion* motion,
                              const SimArmStream* stream, const SimRecordingPlayer* replay) {
    const SimRobotState state = sim.state();
    // Without a motion, the default summary gives an empty kind and default tool pose and target.
    SimMoveSummary move = motion != nullptr ? motion->currentMove() : SimMoveSummary{};
    if (move.kind.empty() && stream != nullptr) {
        const SimStreamState streamed = stream->state();
        if (streamed.following) {
            move.kind = "follow";
            move.targetJoints = streamed.followTarget;
        } else if (streamed.canbusMode && (streamed.bufferFill > 0 || streamed.leaving)) {
            move.kind = "CAN bus";
        }
    }
    // A replay shows only when neither the motion nor the stream reported a move.
    if (move.kind.empty() && replay != nullptr && replay->status().state == SimReplayStatus::Playing) {
        move.kind = "replay";
    }
    const bool paused = motion != nullptr && motion->isPaused();
    const SimLinkLengths links = simLinkLengths(state.robotType);
    // The flange pose is recomputed from the current joint angles with the link lengths of the
    // robot type.
    const SimWaypoint flange = SimKinematics(links).forward(state.jointAngles);

    JsonOut out;
    out.open('{');
    out.key("robotType").number(state.robotType);
    out.key("links").open('{');
    out.key("A3").number(links.A3).key("A4").number(links.A4).key("D1").number(links.D1);
    out.key("D2").number(links.D2).key("D5").number(links.D5).key("D6").number(links.D6);
    out.close('}');
    out.key("joints").numbers(state.jointAngles, 6);
    pose(out, "flange", flange.cartPos, flange.orientation);
    pose(out, "tool", move.toolPosition, move.toolOrientation);
    out.key("endSpeed").number(state.endSpeed);
    out.key("move").open('{');
    out.key("kind").string(move.kind);
    out.key("target");
    if (move.targetJoints) {
        out.numbers(move.targetJoints->data(), 6);
    } else {
        out.null();
    }
    out.close('}');
    out.key("state").open('{');
    out.key("powered").boolean(state.arm.powerOn);
    out.key("started").boolean(state.arm.started);
    // moving needs a move kind and no pause; stopped means only that no kind was found.
    out.key("moving").boolean(!move.kind.empty() && !paused);
    out.key("paused").boolean(paused);
    out.key("stopped").boolean(move.kind.empty());
    out.close('}');
    out.key("events").open('[');
    for (const SimSentEvent& sent : sim.recentEvents()) {
        out.open('{');
        out.key("number").number(static_cast<double>(sent.number));
        out.key("type").number(sent.event.type);
        out.key("code").number(sent.event.code);
        out.key("text").string(sent.event.content);
        out.key("time").string(clockText(sent.sentAt));
        out.close('}');
    }
    out.close(']');
    out.key("boardDO").open('[');
    for (uint8_t level : state.arm.boardDO) out.number(level);
    out.close(']');
    out.key("toolIO").open('[');
    for (int line = 0; line < SimArmControlState::kToolDigitalLines; ++line) {
        out.open('{');
        // A tool line counts as an output only when its reported direction is 1.
        out.key("output").boolean(state.arm.reportedToolDirection(line) == 1);
        out.key("level").number(state.arm.toolLevel[line]);
        out.close('}');
    }
    out.close(']');
    out.close('}');
    return out.take();
}

SimViewer::SimViewer(const RobotSimulator& sim, const SimArmMotion* motion, SimViewerOptions options)
    : m_sim(sim), m_motion(motion), m_options(std::move(options)) {
    if (m_options.webRoot.empty()) m_options.webRoot = ROBOT_SIM_WEB_ROOT;
    // The negated comparison also rejects NaN, so the period computed in sampleLoop is finite and
    // positive.
    if (!(m_options.updateHz > 0.0) || !std::isfinite(m_options.updateHz)) m_options.updateHz = 30.0;
    if (m_options.maxStreams < 1) m_options.maxStreams = 1;
}

SimViewer::~SimViewer() { stop(); }

bool SimViewer::start() {
    // A second call does not rebuild the server; it reports whether the earlier start bound a
    // port.
    if (m_server) return m_port >= 0;
    const std::string root = m_options.webRoot;
    const std::string modules = root + "/node_modules";
    // Only the page and the two libraries it loads are served, not the whole folder.
    const std::pair<const char*, std::string> mounts[] = {
        {"/", root + "/page"},
        {"/lib/three/build", modules + "/three/build"},
        {"/lib/three/addons", modules + "/three/examples/jsm"},
        {"/lib/uplot", modules + "/uplot/dist"},
    };
    // Every folder is checked before a server exists, so a missing one leaves m_server null and
    // nothing running.
    for (const auto& mount : mounts) {
        if (!isFolder(mount.second)) {
            m_error = "viewer files missing: " + mount.second + " (run 'npm ci' in " + root + ")";
            return false;
        }
    }

    m_server = std::make_unique<httplib::Server>();
    // Each listening page holds one worker; a few more serve files meanwhile.
    const size_t workers = static_cast<size_t>(m_options.maxStreams) + 4;
    m_server->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // Address reuse for a quick restart, but no port sharing: a second viewer on a taken port must fail.
    m_server->set_socket_options([](socket_t sock) {
        int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    });
    // Served as they are: the library compresses text types on the fly (brotli
    // for a browser), which takes seconds for three's megabyte of script.
    m_server->set_file_extension_and_mimetype_mapping("js", kScriptType);
    for (const auto& mount : mounts) {
        // no-cache makes the browser revalidate the page and libraries on each load.
        m_server->set_mount_point(mount.first, mount.second, {{"Cache-Control", "no-cache"}});
    }
    m_server->Get("/snapshot.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(simViewerSnapshot(m_sim, m_motion, m_options.stream, m_options.replay), kJsonType);
    });
    m_server->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        pthread_setname_np(pthread_self(), "sim-viewer-http");  // counted as the viewer's work
        if (!admitStream()) {
            res.status = 503;
            res.set_content("too many pages listening\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        // Shared so the provider, called repeatedly for one connection, keeps its last sent
        // version; starting at 0 sends the current message at once if one exists.
        auto lastSent = std::make_shared<uint64_t>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, lastSent](size_t, httplib::DataSink& sink) {
                return writeNext(*lastSent, [&sink](const std::string& text) {
                    return sink.write(text.data(), text.size());
                });
            },
            [this](bool) { leaveStream(); });
    });

    // Port 0 lets the library pick a free port and return it; a failed bind yields -1.
    m_port = m_options.port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                 : (m_server->bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1);
    if (m_port < 0) {
        m_error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
        // Dropped so a later start can build and bind afresh.
        m_server.reset();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    // The zero of the "t" field in each stream message.
    m_startedAt = std::chrono::steady_clock::now();
    m_sampleThread = std::thread([this] { sampleLoop(); });
    m_listenThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "sim-viewer-http");
        m_server->listen_after_bind();
    });
    // The server's stop() only reaches a loop that already runs; until then it would be lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every millisecond for up to five seconds.
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m_server->is_running()) {
        m_error = "the viewer's server did not start";
        // Joins the threads just started before reporting the failure.
        stop();
        return false;
    }
    return true;
}

void SimViewer::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so a waiter between its predicate check and its wait cannot miss it.
        m_stopping = true;
    }
    m_cond.notify_all();
    // The waiters are woken first so every stream blocked in writeNext returns false and its
    // worker can finish while the server stops.
    if (m_server) m_server->stop();
    if (m_listenThread.joinable()) m_listenThread.join();
    if (m_sampleThread.joinable()) m_sampleThread.join();
}

uint64_t SimViewer::updatesPublished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

int SimViewer::listeningPages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streams;
}

// Refuses while stopping or at the limit; with maxStreams 4, a fifth page gets the 503.
bool SimViewer::admitStream() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_streams >= m_options.maxStreams) return false;
        ++m_streams;
    }
    // Wakes the sampler from its idle wait at once instead of after up to a second.
    m_cond.notify_all();  // the sampler starts
    return true;
}

// No notify: the sampler sees zero streams on its next pass and goes idle.
void SimViewer::leaveStream() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_streams;
}

bool SimViewer::writeNext(uint64_t& lastSent, const std::function<bool(const std::string&)>& write) {
    std::string text;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for returns the predicate: true on stop or a newer version, false when keepAlive
        // passes quietly.
        const bool fresh = m_cond.wait_for(lock, m_options.keepAlive,
                                           [&] { return m_stopping || m_version != lastSent; });
        if (m_stopping) return false;
        // A quiet stream gets a comment now and then: a closed page then shows as a failed write.
        text = fresh ? m_message : std::string(": quiet\n\n");
        // A stream that missed several versions jumps to the newest; the skipped snapshots are
        // never sent to it.
        lastSent = m_version;
    }
    // Written outside the lock, so a slow page delays neither the sampler nor the other streams.
    return write(text);
}

void SimViewer::sampleLoop() {
    pthread_setname_np(pthread_self(), "sim-viewer");
    // At 30 Hz the period is about 33.3 ms, converted to steady_clock ticks.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / m_options.updateHz));
    std::unique_lock<std::mutex> lock(m_mutex);
    auto next = std::chrono::steady_clock::now();
    while (!m_stopping) {
        if (m_streams == 0) {
            // Nobody listens: no sampling. The bound only guards against a lost wake-up.
            m_cond.wait_for(lock, std::chrono::seconds(1));
            // The schedule restarts from now, so leaving idle brings no burst of samples.
            next = std::chrono::steady_clock::now();
            continue;
        }
        // The lock is released while the snapshot is built, so admissions, streams and stop need
        // not wait for it.
        lock.unlock();
        std::string content = simViewerSnapshot(m_sim, m_motion, m_options.stream, m_options.replay);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startedAt).count();
        lock.lock();
        // An unchanged snapshot bumps no version, so waiting streams stay asleep until keep-alive.
        if (content != m_content) {
            ++m_version;
            char head[64];
            std::snprintf(head, sizeof(head), "data: {\"seq\":%llu,\"t\":%.4f,",
                          static_cast<unsigned long long>(m_version), seconds);
            // The snapshot's opening brace is dropped to splice in seq and t first, e.g.
            // {"robotType":... becomes data: {"seq":5,"t":1.2345,"robotType":..., and the blank
            // line ends the event.
            m_message = head + content.substr(1) + "\n\n";
            m_content = std::move(content);
            m_cond.notify_all();
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // fell behind: no burst of catch-up samples
        // Wakes early only to stop; new streams are seen at the next period.
        m_cond.wait_until(lock, next, [this] { return m_stopping; });
    }
}

}  // namespace robot_sim
