// A plain HTTP/1.1 server on 127.0.0.1 for the relay's harnesses: every request it reads is
// answered with the same armed bytes, then the connection ends. One connection at a time, on a
// thread of its own; the server lives as long as the process.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "relay_config.hpp"

namespace fuzzing {

class LoopbackAnswer {
  public:
    // Started on first use.
    static LoopbackAnswer& get();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/".
    std::string url() const;

    // Answers the requests from now on with `answer`, and forgets the requests seen so far.
    void arm(std::string answer);
    // Each request read completely since the last arm, as it came (head and body).
    std::vector<std::string> requests() const;

  private:
    LoopbackAnswer();
    void serve_forever();
    void serve(int connection);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string answer_;
    std::vector<std::string> requests_;
};

// The program's relay configuration with every host and port that an exchange may reach
// (redirects included) pointed at the server, so that no input sends anything past the loopback
// interface, and a short stall limit.
const zorvel::RelayConfig& loopback_relay_config();

}  // namespace fuzzing
