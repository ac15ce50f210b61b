// Shared pieces of the relay tests: the loopback portal (the program's portal host, connected
// to a test server on 127.0.0.1 and certified by a CA the test makes), the configuration that
// reaches it, answers recorded from dispatch_command and read back from their RelayResponse
// text, and Base64 decoding by OpenSSL as an independent reference.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_origin.hpp"
#include "dispatch.hpp"
#include "exchange.hpp"
#include "relay_config.hpp"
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

// The program's portal origin, which the tests' configurations keep.
inline const std::string& portal_origin() {
    static const std::string origin = zorvel::program_relay_config().portal_origin;
    return origin;
}

// "https://HOST[:PORT]" of the portal.
struct PortalAddress {
    std::string host;
    int port = 443;
};

inline PortalAddress portal_address() {
    const std::string& origin = portal_origin();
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

// The test's CA and names that connect to test servers, in the configuration that the relay is
// given: the one qd_fetch uses from now on, and config() for fetch_exchange.
class Loopback {
  public:
    static Loopback& get() {
        static Loopback instance;
        return instance;
    }
    relay_fixture::TestCa& ca() { return ca_; }

    // The program's portal origin, the test CA as the only root, the routes so far.
    zorvel::RelayConfig config() const {
        zorvel::RelayConfig config;
        config.portal_origin = portal_origin();
        config.roots_pem = ca_.root_pem();
        config.connect_to = routes_;
        return config;
    }
    // Gives the relay config() for the invocations to come.
    void configure() const { zorvel::configure_relay(config()); }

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
        configure();
    }

  private:
    Loopback() : ca_(relay_fixture::TestCa::create("Relay Test Root")) { configure(); }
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

// An answer of fetch_exchange, read back from its RelayResponse text.
struct Exchange {
    std::uint16_t status = 0;
    zorvel::HeaderMap headers;
    std::string body;
};

// The body comes last, as the tail of the text; a body of 64 MiB is not worth a JSON parser's
// time, so the head goes to the parser with an empty body.
inline Exchange read_answer(const std::string& text) {
    constexpr std::string_view kBody = "\"body\":\"";
    std::size_t at = text.rfind(kBody);
    if (at == std::string::npos || !text.ends_with("\"}")) {
        ADD_FAILURE() << "not a RelayResponse: " << text.substr(0, 200);
        return {};
    }
    auto head = nlohmann::json::parse(text.substr(0, at) + "\"body\":\"\"}");
    std::size_t from = at + kBody.size();
    return {head["status"].get<std::uint16_t>(), head["headers"].get<zorvel::HeaderMap>(),
            base64_decode(text.substr(from, text.size() - 2 - from))};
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
