#include "verivovarov7/StateRecorder.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

namespace {

constexpr int kFailed = 10001;
constexpr int kInvalidParameter = 10002;

// 15 numbers of at most 32 characters (the shortest text of a double needs 24),
// 6 of 11, and their separators.
constexpr size_t kMaxRowBytes = 15 * 33 + 6 * 12;

const char kHeader[] =
    "time,j1,j2,j3,j4,j5,j6,x,y,z,qw,qx,qy,qz,end_speed,current1,current2,current3,current4,current5,current6\n";

}  // namespace

StateRecorder::StateRecorder(ServiceInterface& robot, StateRecorderOptions options)
    : m_robot(robot), m_options(options) {}

StateRecorder::~StateRecorder() { stop(); }

bool StateRecorder::recording() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recording;
}

uint64_t StateRecorder::rows() const { return m_rows.load(); }
uint64_t StateRecorder::dropped() const { return m_dropped.load(); }

int StateRecorder::start(const std::string& path) {
    if (recording()) return kFailed;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return kInvalidParameter;
    // Unbuffered: each batch of whole rows goes out in one write.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fputs(kHeader, file);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file = file;
        m_queue.clear();
        m_stopping = false;
        m_recording = true;
        m_endSpeed = 0.0;
        std::fill(m_currents, m_currents + 6, 0);
        m_start = std::chrono::steady_clock::now();
    }
    m_rows = 0;
    m_dropped = 0;
    m_writer = std::thread([this] { writerLoop(); });
    m_robot.robotServiceRegisterRealTimeEndSpeedCallback(&StateRecorder::onEndSpeed, this);
    m_robot.robotServiceRegisterRealTimeJointStatusCallback(&StateRecorder::onJointStatus, this);
    m_robot.robotServiceRegisterRealTimeRoadPointCallback(&StateRecorder::onWaypoint, this);
    return 0;
}

int StateRecorder::stop() {
    if (!recording()) return 0;
    // A registration waits for a callback running in its slot: none runs after these.
    m_robot.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);
    m_robot.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
    m_robot.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cond.notify_all();
    if (m_writer.joinable()) m_writer.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fclose(m_file);
    m_file = nullptr;
    m_recording = false;
    return 0;
}

void StateRecorder::onWaypoint(const movri_robot_namespace::wayPoint_S* waypoint, void* self) {
    auto* recorder = static_cast<StateRecorder*>(self);
    Row row{};
    row.waypoint = *waypoint;
    {
        std::lock_guard<std::mutex> lock(recorder->m_mutex);
        if (recorder->m_stopping) return;
        row.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder->m_start).count();
        row.endSpeed = recorder->m_endSpeed;
        std::copy(recorder->m_currents, recorder->m_currents + 6, row.currents);
        if (recorder->m_queue.size() >= recorder->m_options.queueCapacity) {
            ++recorder->m_dropped;
            return;
        }
        // The writer takes the queue on its flush interval: no wake-up per row.
        recorder->m_queue.push_back(row);
    }
}

void StateRecorder::onEndSpeed(double speed, void* self) {
    auto* recorder = static_cast<StateRecorder*>(self);
    std::lock_guard<std::mutex> lock(recorder->m_mutex);
    recorder->m_endSpeed = speed;
}

void StateRecorder::onJointStatus(const movri_robot_namespace::JointStatus* status, int count, void* self) {
    auto* recorder = static_cast<StateRecorder*>(self);
    std::lock_guard<std::mutex> lock(recorder->m_mutex);
    for (int i = 0; i < count && i < 6; ++i) recorder->m_currents[i] = status[i].jointCurrentI;
}

// Takes what is queued every flush interval, writes it and flushes; ends with
// stop(), after the last rows.
void StateRecorder::writerLoop() {
    std::vector<Row> batch;
    std::string text;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_cond.wait_for(lock, m_options.flushEvery, [this] { return m_stopping; });
        batch.clear();
        batch.swap(m_queue);  // O(1) under the lock; both keep their capacity, so rows need no allocation
        const bool last = m_stopping;
        lock.unlock();
        text.clear();
        for (const Row& row : batch) appendRow(row, text);
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) == text.size()) {
            m_rows += batch.size();
        }
        lock.lock();
        if (last && m_queue.empty()) return;
    }
}

namespace {

constexpr double kFixedScale = 1e9;  // nine decimals
constexpr uint64_t kFixedUnits = 1000000000;

// A number with at most nine decimals, trailing zeros dropped ("0.25", "-1.5",
// "3"): time to the ns, angles to the nrad, lengths to the nm, far below what
// the arm measures. Integer digits cost a few dozen instructions where the
// shortest round-trip text of a double costs several hundred, and formatting is
// nearly all of a recording's CPU. Values beyond 9e9 and non-finite ones get
// the shortest round-trip text.
char* putFixed(char* out, char* end, double value) {
    const double scaled = value * kFixedScale;
    if (!(std::fabs(scaled) < 9.0e18)) return std::to_chars(out, end, value).ptr;
    int64_t units = std::llround(scaled);
    if (units < 0) {
        *out++ = '-';
        units = -units;
    }
    const auto magnitude = static_cast<uint64_t>(units);
    out = std::to_chars(out, end, magnitude / kFixedUnits).ptr;
    uint64_t fraction = magnitude % kFixedUnits;
    if (fraction == 0) return out;
    int digits = 9;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    *out++ = '.';
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + digits;
}

}  // namespace

// One row into a buffer on the stack, then one append.
void StateRecorder::appendRow(const Row& row, std::string& text) {
    char buffer[kMaxRowBytes];
    char* const end = buffer + sizeof buffer;
    char* out = buffer;
    const auto put = [&](double value) {
        out = putFixed(out, end, value);
        *out++ = ',';
    };
    const movri_robot_namespace::wayPoint_S& w = row.waypoint;
    put(row.time);
    for (double q : w.jointpos) put(q);
    for (double v : {w.cartPos.x, w.cartPos.y, w.cartPos.z, w.orientation.w, w.orientation.x, w.orientation.y,
                     w.orientation.z, row.endSpeed}) {
        put(v);
    }
    for (int i = 0; i < 6; ++i) {
        out = std::to_chars(out, end, row.currents[i]).ptr;
        *out++ = i < 5 ? ',' : '\n';
    }
    text.append(buffer, out);
}
