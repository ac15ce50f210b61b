#include "loopback_answer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fuzzing {

namespace {

[[noreturn]] void give_up(const char* what) {
    std::perror(what);
    std::abort();
}

// How long a client may take to send its request; a client that speaks something else (a TLS
// hello after a redirect to https) is cut off sooner.
constexpr int kRequestWaitMs = 2000;

// The declared body length of a request head, or 0.
std::size_t content_length(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        std::string_view line = head.substr(at, head.find("\r\n", at) - at);
        constexpr std::string_view kName = "content-length:";
        if (line.size() > kName.size()) {
            bool same = true;
            for (std::size_t i = 0; i < kName.size() && same; ++i) {
                char c = line[i];
                same = (c >= 'A' && c <= 'Z' ? c + 32 : c) == kName[i];
            }
            if (same) {
                return std::strtoull(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
            }
        }
    }
    return 0;
}

}  // namespace

LoopbackAnswer& LoopbackAnswer::get() {
    // Never destroyed: its thread serves until the process ends.
    static LoopbackAnswer* server = new LoopbackAnswer();
    return *server;
}

LoopbackAnswer::LoopbackAnswer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        give_up("loopback answer: socket");
    }
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0) {
        give_up("loopback answer: bind/listen");
    }
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve_forever(); }).detach();
}

std::string LoopbackAnswer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void LoopbackAnswer::arm(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    requests_.clear();
}

std::vector<std::string> LoopbackAnswer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackAnswer::serve_forever() {
    for (;;) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            serve(connection);
            close(connection);
        }
    }
}

void LoopbackAnswer::serve(int connection) {
    std::string request;
    std::size_t wanted = std::string::npos;  // head and body, once the head is complete
    char buffer[16 * 1024];
    while (request.size() < wanted) {
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, kRequestWaitMs) <= 0) {
            return;
        }
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
        if (request.front() == '\x16') {
            return;  // a TLS hello: nobody here speaks TLS
        }
        if (wanted == std::string::npos) {
            std::size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                wanted = end + 4 + content_length(std::string_view(request).substr(0, end + 2));
            }
        }
    }
    std::string answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        answer = answer_;
    }
    // The whole request has been read, so closing sends the answer and then an orderly end,
    // never a reset that could overtake it.
    std::size_t sent = 0;
    while (sent < answer.size()) {
        ssize_t put = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(put);
    }
    shutdown(connection, SHUT_WR);
}

const zorvel::RelayConfig& loopback_relay_config() {
    static const zorvel::RelayConfig config = [] {
        zorvel::RelayConfig c = zorvel::program_relay_config();
        // An empty host and port match every host and port.
        c.connect_to = {"::127.0.0.1:" + std::to_string(LoopbackAnswer::get().port())};
        c.stall_limit = std::chrono::seconds(2);
        return c;
    }();
    return config;
}

}  // namespace fuzzing
