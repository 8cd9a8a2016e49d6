// Scale of the robot gateway: N simulated robots pushing their joint angles at
// R Hz through one robot-gateway process to Mosquitto (password file and ACL,
// as in a plant), read back by one subscriber. For a joints rate limit that
// passes every push, and for the default 10 Hz, it reports the gateway's and
// the broker's CPU, the latency from each push leaving the simulator to its
// joints message reaching the subscriber (p50, p99, max), and messages lost.
//   build/release/bench/gateway_scale [--robots 32] [--rate 100] [--seconds 20]
// Each push carries its own send time in joint 6 (seconds, modulo 10), which
// the gateway passes through unchanged.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "gateway/GatewayTestSupport.h"
#include "sim/SimViewerTestSupport.h"

namespace {

using namespace gateway_test;

const Clock::time_point kStart = Clock::now();
constexpr double kStampPeriod = 10.0;  // s; the stamp wraps so that %.6g keeps 10 us

double stampNow() {
    return std::fmod(std::chrono::duration<double>(Clock::now() - kStart).count(), kStampPeriod);
}

// CPU seconds (user + system) a process has used so far.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return NAN;
    std::vector<std::string> fields;
    std::istringstream rest(stat.substr(close + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    // After the command: state is field 3, utime field 14, stime field 15.
    if (fields.size() < 13) return NAN;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double selfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

struct Options {
    int robots = 32;
    double rate = 100;
    double seconds = 20;
};

struct Result {
    double limit = 0;
    uint64_t pushes = 0;
    uint64_t expected = 0;
    uint64_t received = 0;
    double gatewayCpu = 0;
    double brokerCpu = 0;
    double benchCpu = 0;
    double p50 = 0, p99 = 0, max = 0;
    std::string drops;
};

Result run(const Options& options, double limit, Broker& broker, std::vector<std::unique_ptr<robot_sim::RobotSimulator>>& sims,
           const std::filesystem::path& dir) {
    Result result;
    result.limit = limit;
    std::string config = "[broker]\nhost = 127.0.0.1\nport = " + std::to_string(broker.port()) +
                         "\nuser = gateway\npassword_file = " + (dir / "gateway.password").string() +
                         "\n[gateway]\njoints_rate_hz = " + std::to_string(limit) + "\n";
    for (size_t i = 0; i < sims.size(); ++i) {
        config += "[robot arm" + std::to_string(i) + "]\naddress = 127.0.0.1\nport = " +
                  std::to_string(sims[i]->port()) + "\ncell = cell" + std::to_string(i / 8) + "\n";
    }
    writeFile(dir / "gateway.conf", config);
    std::filesystem::remove(dir / "gateway.log");
    Client reader("bench-reader", "reader", "reader-secret");
    if (reader.connect(broker.port(), "vv7/+/+/joints") != 0) {
        std::fprintf(stderr, "gateway_scale: the reader cannot connect\n");
        std::exit(1);
    }
    Program gateway({ROBOT_GATEWAY_EXECUTABLE, "--config", (dir / "gateway.conf").string()}, dir / "gateway.log");

    // The pushes, on an absolute schedule: each robot's joint 6 carries its send time.
    std::atomic<bool> pushing{true};
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> pushes{0};
    std::thread pusher([&] {
        const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / options.rate));
        auto next = Clock::now();
        while (pushing) {
            for (auto& sim : sims) {
                const double stamp = stampNow();
                sim->updateState([stamp](robot_sim::SimRobotState& s) { s.jointAngles[5] = stamp; });
                sim->sendPush(7);
                if (counting) ++pushes;
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    });

    std::this_thread::sleep_for(3s);  // every robot logged in and its pushes flowing
    reader.clear();
    const double gateway0 = cpuSeconds(gateway.pid());
    const double broker0 = cpuSeconds(broker.pid());
    const double bench0 = selfCpuSeconds();
    ::kill(gateway.pid(), SIGUSR1);  // its counts at the start of the window
    const auto windowStart = Clock::now();
    counting = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    counting = false;
    ::kill(gateway.pid(), SIGUSR1);
    const double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
    result.gatewayCpu = (cpuSeconds(gateway.pid()) - gateway0) / window;
    result.brokerCpu = (cpuSeconds(broker.pid()) - broker0) / window;
    result.benchCpu = (selfCpuSeconds() - bench0) / window;
    pushing = false;
    pusher.join();
    std::this_thread::sleep_for(1s);  // the last messages on their way

    result.pushes = pushes;
    result.expected = limit >= options.rate ? result.pushes
                                            : static_cast<uint64_t>(limit * window) * sims.size();
    // The messages of the pushes sent in the window, wherever they arrived.
    const auto windowEnd = windowStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window));
    std::vector<double> latencies;
    for (const Received& message : reader.received()) {
        const std::vector<double> joints = viewer_test::numbersAfter(message.payload, "\"joints\":");
        if (joints.size() != 6) continue;
        const double received = std::fmod(std::chrono::duration<double>(message.at - kStart).count(), kStampPeriod);
        double latency = received - joints[5];
        if (latency < 0) latency += kStampPeriod;
        const auto pushedAt = message.at - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency));
        if (pushedAt < windowStart || pushedAt >= windowEnd) continue;
        latencies.push_back(latency * 1000.0);
    }
    result.received = latencies.size();
    result.p50 = percentile(latencies, 0.50);
    result.p99 = percentile(latencies, 0.99);
    result.max = percentile(latencies, 1.0);
    gateway.kill(SIGTERM);
    const std::string log = readFile(dir / "gateway.log");
    // The gateway's own counts, per robot "sent joints N, events M; dropped joints X, events Y",
    // logged at the window's start, at its end (SIGUSR1) and at exit: the first two sets matter.
    std::vector<std::pair<uint64_t, uint64_t>> sets;  // (sent joints, dropped) summed over the robots
    size_t inSet = 0;
    for (size_t at = 0; (at = log.find("sent joints ", at)) != std::string::npos; ++at) {
        unsigned long long s = 0, e = 0, dj = 0, de = 0;
        if (std::sscanf(log.c_str() + at, "sent joints %llu, events %llu; dropped joints %llu, events %llu", &s, &e,
                        &dj, &de) != 4) {
            continue;
        }
        if (inSet == 0) sets.emplace_back(0, 0);
        sets.back().first += s;
        sets.back().second += dj + de;
        inSet = (inSet + 1) % sims.size();
    }
    if (sets.size() >= 2) {
        result.drops = "gateway in the window: sent " + std::to_string(sets[1].first - sets[0].first) +
                       " joints messages, dropped " + std::to_string(sets[1].second - sets[0].second);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--robots") == 0) options.robots = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rate") == 0) options.rate = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
    }
    mosquitto_lib_init();
    char dirTemplate[] = "/tmp/vv7-gateway-scale-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return 1;
    const std::filesystem::path dir = dirTemplate;
    writeFile(dir / "gateway.password", "gw-secret\n");
    Broker broker(dir, {{"gateway", "gw-secret", "topic readwrite vv7/#"}, {"reader", "reader-secret", "topic read vv7/#"}});
    if (!broker.setUp() || !broker.start()) {
        std::fprintf(stderr, "gateway_scale: cannot start Mosquitto\n%s", broker.log().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<robot_sim::RobotSimulator>> sims;
    for (int i = 0; i < options.robots; ++i) {
        robot_sim::SimOptions simOptions;
        simOptions.pushRateHz = 0;  // the bench pushes itself
        simOptions.describeRequests = false;
        sims.push_back(std::make_unique<robot_sim::RobotSimulator>(simOptions));
        if (!sims.back()->start()) return 1;
    }
    std::printf("%d robots, pushes at %.0f Hz, %.0f s per run, %u cores, load average before: %s", options.robots,
                options.rate, options.seconds, std::thread::hardware_concurrency(),
                readFile("/proc/loadavg").c_str());
    std::printf("%-12s %8s %8s %8s %8s %9s %9s %9s %8s %8s %8s\n", "joints rate", "pushes", "expected", "received",
                "lost", "gw CPU", "broker", "bench", "p50 ms", "p99 ms", "max ms");
    // 100000 Hz passes every push; 10 Hz is the default.
    for (const double limit : {100000.0, 10.0}) {
        const Result r = run(options, limit, broker, sims, dir);
        const long lost = static_cast<long>(r.expected) - static_cast<long>(r.received);
        std::printf("%-12s %8llu %8llu %8llu %8ld %8.1f%% %8.1f%% %8.1f%% %8.2f %8.2f %8.2f\n",
                    limit >= options.rate ? "every push" : "10 Hz", static_cast<unsigned long long>(r.pushes),
                    static_cast<unsigned long long>(r.expected), static_cast<unsigned long long>(r.received), lost,
                    100 * r.gatewayCpu, 100 * r.brokerCpu, 100 * r.benchCpu, r.p50, r.p99, r.max);
        std::printf("  %s\n", r.drops.c_str());
        std::fflush(stdout);
    }
    std::printf("CPU in percent of one core; lost = expected - received (10 Hz: expected is 10 per robot and second;\n"
                "after a stall longer than the period the schedule restarts, which shows here as lost).\n");
    std::printf("load average after: %s", readFile("/proc/loadavg").c_str());
    sims.clear();
    broker.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
