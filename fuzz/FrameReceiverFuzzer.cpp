// The frame receiver, fed exactly as it reads in service: each input is what
// the controller writes on a fresh loopback connection, followed by its close.
// The receive loop must deliver frames no longer than they are, skip junk,
// drop bad lengths, and always end with the disconnect event.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <google/protobuf/stubs/logging.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "transport/RobotCommunicationClient.h"

using namespace verivovarov7::detail;

namespace {

class FuzzedClient : public RobotCommunicationClient {
public:
    ~FuzzedClient() override {
        stopHeartbeatThread();
        disconnectRobotServer();
    }

    void expectEnd() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = false;
    }
    // The receive loop reported the end of the stream within `timeout`.
    bool waitForEnd(std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [this] { return m_ended; });
    }

protected:
    void responseProcess(int socketFd, const char* frame, int length) override {
        // Reading every byte lets AddressSanitizer check the length it was given.
        volatile unsigned sum = 0;
        for (int i = 0; i < length; ++i) {
            sum = sum + static_cast<unsigned char>(frame[i]);
        }
        if (socketFd == -1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_cond.notify_all();
        }
    }
    void disconnectProcess() override {}
    int heartbeatService() override { return 0; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_ended = false;
};

int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("loopback listener");
        std::abort();
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The protobuf runtime reports every reply it cannot parse on stderr; here
    // that is most inputs, and the reports would only slow the run down.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int port = 0;
    static const int listener = listenOnLoopback(port);
    static FuzzedClient client;

    client.setServerIP("127.0.0.1");
    client.setServerPort(port);
    client.expectEnd();
    if (client.connectRobotServer() != 0) {
        std::fprintf(stderr, "connect to the loopback listener failed\n");
        std::abort();
    }
    const int controller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    size_t written = 0;
    while (written < size) {
        // The client may drop the connection half way (a bad length): stop writing then.
        const ssize_t r = ::send(controller, data + written, size - written, MSG_NOSIGNAL);
        if (r <= 0) {
            break;
        }
        written += static_cast<size_t>(r);
    }
    ::shutdown(controller, SHUT_WR);
    if (!client.waitForEnd(std::chrono::seconds(10))) {
        std::fprintf(stderr, "the receive loop did not report the end of the stream\n");
        std::abort();
    }
    // No lingering: thousands of connections a second must not pile up in TIME_WAIT.
    linger abortive{1, 0};
    ::setsockopt(controller, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    ::close(controller);
    return 0;
}
