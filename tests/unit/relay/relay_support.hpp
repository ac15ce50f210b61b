// Shared pieces of the relay tests: the loopback portal (the configured portal host, connected
// to a test server on 127.0.0.1 and certified by a CA the test makes), answers recorded from
// dispatch_command, and Base64 decoding by OpenSSL as an independent reference.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "origins.hpp"
#include "relay_testing.hpp"
#include "test_ca.hpp"
#include "test_server.hpp"

namespace relay_test {

using namespace std::chrono_literals;
using relay_fixture::answer;
using relay_fixture::Fields;
using relay_fixture::Reply;
using relay_fixture::Request;
using relay_fixture::TestServer;

inline std::string base64_decode(const std::string& text) {
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        ADD_FAILURE() << "not Base64";
        return {};
    }
    std::size_t pad = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++pad;
    }
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// "https://HOST[:PORT]" of the configured portal.
struct PortalAddress {
    std::string host;
    int port = 443;
};

inline PortalAddress portal_address() {
    std::string origin(zorvel::portal_origin());
    std::string rest = origin.substr(origin.find("://") + 3);
    PortalAddress address;
    auto colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
        address.host = rest.substr(0, colon);
        address.port = std::stoi(rest.substr(colon + 1));
    } else {
        address.host = rest;
    }
    if (address.host.size() > 2 && address.host.front() == '[') {
        address.host = address.host.substr(1, address.host.size() - 2);
    }
    return address;
}

// The test's CA, trusted by the relay; names that the relay connects to test servers.
class Loopback {
  public:
    static Loopback& get() {
        static Loopback instance;
        return instance;
    }
    relay_fixture::TestCa& ca() { return ca_; }

    // A TLS server certified for `host` and 127.0.0.1; `host:port` connects to it.
    std::unique_ptr<TestServer> tls_server(relay_fixture::Handler handler, const std::string& host,
                                           int port = 443) {
        auto server =
            std::make_unique<TestServer>(std::move(handler), ca_.issue({host, "127.0.0.1"}));
        route(host, port, server->port());
        return server;
    }
    std::unique_ptr<TestServer> portal(relay_fixture::Handler handler) {
        auto address = portal_address();
        return tls_server(std::move(handler), address.host, address.port);
    }
    void route(const std::string& host, int port, int to_port) {
        std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        std::string from = name + ":" + std::to_string(port) + ":";
        // The latest route of a name wins: libcurl takes the first entry that matches.
        std::erase_if(routes_, [&](const std::string& r) { return r.starts_with(from); });
        routes_.push_back(from + "127.0.0.1:" + std::to_string(to_port));
        zorvel::relay_testing::set_connect_to(routes_);
    }
    void trust_test_ca() { zorvel::relay_testing::set_ca_pem(ca_.root_pem()); }

  private:
    Loopback() : ca_(relay_fixture::TestCa::create("Relay Test Root")) { trust_test_ca(); }
    relay_fixture::TestCa ca_;
    std::vector<std::string> routes_;
};

struct Answer {
    bool resolved = false;
    std::string text;  // the JSON text, or the rejection text
};

class Recorder : public shell::Responder {
  public:
    void resolve_json(std::string json_text) override { promise_.set_value({true, json_text}); }
    void reject(std::string text) override { promise_.set_value({false, text}); }
    std::future<Answer> future() { return promise_.get_future(); }

  private:
    std::promise<Answer> promise_;
};

inline std::string app_origin() {
    return std::string(zorvel::kAppOrigin);
}

// Hands an invocation to dispatch_command and waits for its answer.
inline Answer relay(shell::Payload payload, const std::string& sender = app_origin(),
                    const std::string& command = "qd_fetch") {
    auto recorder = std::make_shared<Recorder>();
    auto answered = recorder->future();
    shell::Invocation invocation(command, std::move(payload),
                                 shell::Sender{sender, true, "main", "main"}, recorder);
    if (!zorvel::dispatch_command(invocation)) {
        ADD_FAILURE() << "dispatch_command did not take " << command;
        return {};
    }
    if (answered.wait_for(120s) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return answered.get();
}

}  // namespace relay_test
