/*
 * Tests the qd_fetch relay command against a loopback portal server, covering the response text it
 * resolves with, redirects, the URL-prefix and sender checks, argument errors, NUL bytes, exchange
 * failures, name dispatch, concurrency and the shared answer budget. Each QdFetch test
 * reconfigures the relay through Loopback and starts a fresh portal whose routes the tests then
 * call through relay(), which yields an Answer holding whether the call resolved and its text.
 * Refusals are checked through the server's connection and request counts, so a refused call must
 * never reach the portal. HoldingRecorder keeps the hold that comes with a resolved text until the
 * test lets it go, which lets the QdFetchRoom tests watch answer_budget() being claimed and given
 * back; QdFetchRoom restores the budget's capacity after each test.
 */
#include "qd_fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <mutex>

#include "answer_budget.hpp"

#include "base64.hpp"
#include "relay_support.hpp"

namespace {

using namespace relay_test;
using nlohmann::json;

// The origin has no closing "/", so every request URL appends a path starting with "/";
// PortalPrefixByteForByte relies on this to build the one-byte-short and missing-slash cases.
std::string portal() {
    return portal_origin();
}

// Only the two required members are set; body and headers stay absent, which
// OptionalMembersMayBeAbsentOrNull shows the relay accepts.
json request_to(const std::string& url, const std::string& method = "GET") {
    return json{{"url", url}, {"method", method}};
}

class QdFetch : public testing::Test {
  protected:
    // Reconfiguring first puts the relay back on the loopback portal, even if an earlier test
    // pointed it elsewhere or changed its routing.
    void SetUp() override {
        Loopback::get().configure();
        server_ = Loopback::get().portal([](const Request& request, Reply& reply) {
            // A bare status line with no headers, followed by a close, ends the body at the close;
            // the relayed answer must then carry an empty headers object and an empty body.
            if (request.target == "/none") {
                reply.send("HTTP/1.1 200 OK\r\n\r\n");
                reply.close();
                return;
            }
            if (request.target == "/missing") {
                reply.send(answer(404, {{"Content-Type", "application/json"}},
                                  "{\"error\":\"not found\"}"));
                return;
            }
            if (request.target == "/redirect") {
                // A relative Location is resolved against the portal, so
                // FollowsThePortalsRedirects expects the echo route to see GET /final?x=1.
                reply.send(answer(302, {{"Location", "/final?x=1"}}, ""));
                return;
            }
            // The echo route sends two Set-Cookie headers and a value with quotes and a backslash;
            // AnswersWithACompactRelayResponse expects only the first cookie under the lowercased
            // name and the quoted value escaped correctly in the JSON text.
            reply.send(
                answer(200,
                       {{"Content-Type", "text/plain"},
                        {"Set-Cookie", "a=1"},
                        {"Set-Cookie", "b=2"},
                        {"X-Quote", "say \"hi\" \\ bye"}},
                       "echo " + request.method + " " + request.target + " " + request.body));
        });
    }
    // Tests read requests() and connections() from this server, and some reset it to put a
    // differently behaving portal in its place.
    std::unique_ptr<TestServer> server_;
};

TEST_F(QdFetch, AnswersWithACompactRelayResponse) {
    Answer got = relay(json{{"url", portal() + "/api/echo?q=1"},
                            {"method", "POST"},
                            {"body", "{\"k\":1}"},
                            {"headers", {{"Content-Type", "application/json"}}}});
    ASSERT_TRUE(got.resolved) << got.text;
    // Keys in the order status, headers, body, with no white space between tokens.
    auto ordered = nlohmann::ordered_json::parse(got.text);
    // dump() without indentation gives the compact form, and ordered_json keeps keys in the order
    // it parsed them, so equality proves both the absence of white space and the key order.
    EXPECT_EQ(got.text, ordered.dump());
    std::vector<std::string> keys;
    for (const auto& item : ordered.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "headers", "body"}));
    EXPECT_EQ(ordered["status"], 200);
    // Header names come back lowercased, so the lookups here use lowercase names.
    EXPECT_EQ(ordered["headers"]["content-type"], "text/plain");
    EXPECT_EQ(ordered["headers"]["set-cookie"], "a=1");
    EXPECT_EQ(ordered["headers"]["x-quote"], "say \"hi\" \\ bye");
    EXPECT_EQ(base64_decode(ordered["body"]), "echo POST /api/echo?q=1 {\"k\":1}");
    // The page's own request headers reach the portal unchanged.
    auto seen = server_->requests().at(0);
    EXPECT_EQ(seen.header("content-type"), "application/json");
}

// A 404 still resolves: HTTP error statuses are results for the page, not rejections of the
// command.
TEST_F(QdFetch, ErrorStatusesAndEmptyAnswersAreResults) {
    Answer missing = relay(request_to(portal() + "/missing"));
    ASSERT_TRUE(missing.resolved) << missing.text;
    auto parsed = json::parse(missing.text);
    EXPECT_EQ(parsed["status"], 404);
    EXPECT_EQ(base64_decode(parsed["body"]), "{\"error\":\"not found\"}");

    Answer none = relay(request_to(portal() + "/none"));
    ASSERT_TRUE(none.resolved) << none.text;
    // With no headers and no body bytes, the base64 body is the empty string and headers is an
    // empty object.
    EXPECT_EQ(none.text, "{\"status\":200,\"headers\":{},\"body\":\"\"}");
}

TEST_F(QdFetch, FollowsThePortalsRedirects) {
    Answer got = relay(request_to(portal() + "/redirect"));
    ASSERT_TRUE(got.resolved) << got.text;
    // The trailing space after the target is the empty body of the redirected GET.
    EXPECT_EQ(base64_decode(json::parse(got.text)["body"]), "echo GET /final?x=1 ");
}

// A POST answered with 302 to another host is sent on as a GET with no body, no Content-Length and
// no Authorization, while other page headers such as X-Page still go along.
TEST_F(QdFetch, PostRedirectedToAnotherHostArrivesAsGetWithoutBody) {
    auto other = Loopback::get().tls_server(
        [](const Request&, Reply& reply) {
            reply.send(answer(201, {{"X-Host", "cdn"}}, "there"));
        },
        "cdn.relay.test");
    // The setup's portal is dropped and replaced by one whose only answer is a redirect to the
    // other host.
    server_.reset();
    server_ = Loopback::get().portal([](const Request&, Reply& reply) {
        reply.send(answer(302, {{"Location", "https://cdn.relay.test/file?id=7"}}, "moved"));
    });
    Answer got = relay(json{{"url", portal() + "/api/upload"},
                            {"method", "POST"},
                            {"body", "data"},
                            {"headers", {{"Authorization", "Bearer t"}, {"X-Page", "1"}}}});
    ASSERT_TRUE(got.resolved) << got.text;
    auto parsed = json::parse(got.text);
    EXPECT_EQ(parsed["status"], 201);
    EXPECT_EQ(parsed["headers"]["x-host"], "cdn");
    EXPECT_EQ(base64_decode(parsed["body"]), "there");
    // The portal saw exactly one request, the original POST with its body.
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0].body, "data");
    auto arrived = other->requests();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].method, "GET");
    EXPECT_EQ(arrived[0].target, "/file?id=7");
    EXPECT_EQ(arrived[0].header("host"), "cdn.relay.test");
    EXPECT_EQ(arrived[0].body, "");
    // No Content-Length header at all, not even "0", once the body has been dropped.
    EXPECT_EQ(arrived[0].count("content-length"), 0u);
    EXPECT_EQ(arrived[0].count("authorization"), 0u);
    EXPECT_EQ(arrived[0].header("x-page"), "1");
}

// A URL is relayed only when it begins with the configured portal origin followed by "/", compared
// byte for byte; each refused entry differs from that prefix in one way.
TEST_F(QdFetch, PortalPrefixByteForByte) {
    auto address = portal_address();
    std::string upper = portal();
    // Starting just past "://" leaves the scheme lowercase, so only the host and what follows it
    // change case.
    for (std::size_t i = upper.find("://") + 3; i < upper.size(); ++i) {
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    }
    std::string plain = "http://" + portal().substr(portal().find("://") + 3);
    const std::string refused[] = {
        portal(),                                             // no closing "/"
        portal().substr(0, portal().size() - 1) + "/",        // one byte short
        upper + "/",                                          // other letter case
        portal() + ":" + std::to_string(address.port) + "/",  // explicit port
        plain + "/",                                          // http instead of https
        portal() + ".evil.test/",                             // host continued
        portal() + "@evil.test/",
        "",
        " " + portal() + "/",
    };
    for (const auto& url : refused) {
        Answer got = relay(request_to(url));
        EXPECT_FALSE(got.resolved) << url;
        EXPECT_EQ(got.text, "nicht erlaubt") << url;
    }
    // No refused URL opened a connection, so the check happens before any network work.
    EXPECT_EQ(server_->connections(), 0u) << "a refused request reached the portal";

    // The exact prefix is enough: the path "/" alone is accepted.
    Answer exact = relay(request_to(portal() + "/"));
    ASSERT_TRUE(exact.resolved) << exact.text;
    EXPECT_EQ(base64_decode(json::parse(exact.text)["body"]), "echo GET / ");
}

// The portal is the one that start-up gives, not the program's own.
TEST_F(QdFetch, TheConfiguredPortalIsTheOnlyOne) {
    // The relay is moved to a second portal, and three calls check that only that portal counts,
    // both as a URL prefix and as a sender origin.
    const std::string other = "https://other-portal.relay.test";
    auto server = Loopback::get().tls_server(
        [](const Request&, Reply& reply) { reply.send(answer(200, {}, "other")); },
        "other-portal.relay.test");
    zorvel::RelayConfig config = Loopback::get().config();
    config.portal_origin = other;
    zorvel::configure_relay(config);
    // The second argument of relay() is the sender's origin; here the calling document comes from
    // the newly configured portal.
    Answer there = relay(request_to(other + "/api/x"), other);
    Answer program = relay(request_to(portal() + "/api/x"));
    Answer program_sender = relay(request_to(other + "/api/x"), portal());
    // The configuration is restored before any ASSERT can return early, so later tests never run
    // against the changed portal.
    Loopback::get().configure();

    ASSERT_TRUE(there.resolved) << there.text;
    EXPECT_EQ(base64_decode(json::parse(there.text)["body"]), "other");
    EXPECT_EQ(program.text, "nicht erlaubt");
    EXPECT_EQ(program_sender.text, "nicht erlaubt");
    // The original portal was never contacted, not even by the call that named it in its URL.
    EXPECT_EQ(server_->connections(), 0u);
}

// Only documents from the app origin or the portal origin may relay; near misses in scheme, host,
// port, letter case, "null" and the empty string are all refused.
TEST_F(QdFetch, OnlyAppAndPortalDocumentsMayRelay) {
    const std::string refused[] = {"http://127.0.0.1:8080",
                                   "null",
                                   "",
                                   app_origin() + ".evil",
                                   "https://evil.test",
                                   portal() + ":8443",
                                   "ZORVEL://APP.LOCALHOST"};
    for (const auto& sender : refused) {
        Answer got = relay(request_to(portal() + "/api/x"), sender);
        EXPECT_FALSE(got.resolved) << sender;
        EXPECT_EQ(got.text, "nicht erlaubt") << sender;
        // Refused before the arguments are even looked at.
        EXPECT_EQ(relay(json::object(), sender).text, "nicht erlaubt");
    }
    EXPECT_EQ(server_->connections(), 0u);
    for (const auto& sender : {app_origin(), portal()}) {
        Answer got = relay(request_to(portal() + "/api/x"), sender);
        EXPECT_TRUE(got.resolved) << sender << ": " << got.text;
    }
}

// Members are decoded in the order url, method, body, headers, and the error names the first bad
// one; for example, url 5 with method 7 reports only url, and an object body with headers 1
// reports only body.
TEST_F(QdFetch, ArgumentErrorsNameTheFirstBadMember) {
    const std::string url = portal() + "/api/x";
    auto err = [](const std::string& member, const std::string& problem) {
        return "invalid args `" + member + "` for command `qd_fetch`: " + problem;
    };
    struct Case {
        json args;
        std::string text;
    };
    // The messages follow serde-style wording with the member and command named in the prefix
    // built by err.
    const Case cases[] = {
        {json::object(), err("url", "command qd_fetch missing required key url")},
        {{{"url", 5}, {"method", 7}}, err("url", "invalid type: integer `5`, expected a string")},
        {{{"url", nullptr}}, err("url", "invalid type: null, expected a string")},
        {{{"url", url}}, err("method", "command qd_fetch missing required key method")},
        {{{"url", url}, {"method", nullptr}},
         err("method", "invalid type: null, expected a string")},
        // Decoding comes before the prefix check.
        {{{"url", "http://elsewhere/"}, {"method", true}},
         err("method", "invalid type: boolean `true`, expected a string")},
        {{{"url", url}, {"method", "GET"}, {"body", 5}},
         err("body", "invalid type: integer `5`, expected a string")},
        {{{"url", url}, {"method", "GET"}, {"body", json::object()}, {"headers", 1}},
         err("body", "invalid type: map, expected a string")},
        {{{"url", url}, {"method", "GET"}, {"headers", json::array()}},
         err("headers", "invalid type: sequence, expected a map")},
        {{{"url", url}, {"method", "GET"}, {"headers", "a: b"}},
         err("headers", "invalid type: string \"a: b\", expected a map")},
        {{{"url", url}, {"method", "GET"}, {"headers", {{"X-N", 5}}}},
         err("headers", "invalid type: integer `5`, expected a string for key `X-N`")},
        {{{"url", url}, {"method", "GET"}, {"headers", {{"X-N", nullptr}}}},
         err("headers", "invalid type: null, expected a string for key `X-N`")},
    };
    for (const auto& c : cases) {
        Answer got = relay(c.args);
        EXPECT_FALSE(got.resolved) << c.args.dump();
        EXPECT_EQ(got.text, c.text) << c.args.dump();
    }
    // A bytes payload instead of a JSON value fails at the first required key, url.
    Answer bytes = relay(shell::Bytes{'{', '}'});
    EXPECT_EQ(bytes.text, err("url", "expected a value for key `url` but got a bytes payload"));
    // None of these calls reached the portal.
    EXPECT_EQ(server_->connections(), 0u);
}

// Absent and null body or headers are treated the same, and unknown members such as "ignored" are
// passed over.
TEST_F(QdFetch, OptionalMembersMayBeAbsentOrNull) {
    const std::string url = portal() + "/api/o";
    const json cases[] = {
        request_to(url, "POST"),
        {{"url", url}, {"method", "POST"}, {"body", nullptr}, {"headers", nullptr}},
        {{"url", url}, {"method", "POST"}, {"headers", json::object()}},
        {{"url", url}, {"method", "POST"}, {"body", ""}, {"ignored", 5}},
    };
    for (const auto& args : cases) {
        Answer got = relay(args);
        EXPECT_TRUE(got.resolved) << args.dump() << ": " << got.text;
    }
    auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 4u);
    // Without a body, the first three requests carry no Content-Length; only the fourth, with an
    // empty string body, sends "0".
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].count("content-length"), 0u);
    }
    EXPECT_EQ(seen[3].header("content-length"), "0");
}

// JSON texts may hold NUL, and libcurl takes C strings, which end there: every member of the
// page's request goes out whole or is refused, never cut short.
TEST_F(QdFetch, NulBytesGoOutWholeOrAreRefused) {
    // A one-byte string holding NUL; the std::string constructor with a length keeps it instead of
    // stopping at it.
    const std::string nul("\0", 1);
    const std::string url = portal() + "/api/a";
    const std::string bad_address =
        "relay exchange failed: invalid address: Malformed input to a URL function";
    // Method and header failures name the URL in their text, while URL failures use bad_address,
    // which does not.
    const std::string failed = "relay exchange with " + url + " failed: ";
    struct Case {
        const char* what;
        json args;
        std::optional<std::string> refused;  // the rejection; nothing: sent whole
    };
    const Case cases[] = {
        {"url path", request_to(url + nul + "b"), bad_address},
        {"url query", request_to(url + "?q=1" + nul + "&r=2"), bad_address},
        {"url fragment", request_to(url + "#top" + nul), bad_address},
        {"method", request_to(url, "GET" + nul + "X"), failed + "invalid HTTP method"},
        {"header name",
         {{"url", url}, {"method", "GET"}, {"headers", {{"X-A" + nul + "B", "v"}}}},
         failed + "invalid HTTP header name"},
        {"header value",
         {{"url", url}, {"method", "GET"}, {"headers", {{"X-A", "v" + nul + "w"}}}},
         failed + "invalid HTTP header value for `X-A`"},
        {"body", {{"url", url}, {"method", "POST"}, {"body", "a" + nul + "b"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The request count taken before each call shows whether a refused case still sent
        // something.
        std::size_t before = server_->requests().size();
        Answer got = relay(c.args);
        if (c.refused) {
            EXPECT_FALSE(got.resolved);
            EXPECT_EQ(got.text, *c.refused);
            EXPECT_EQ(server_->requests().size(), before) << "a cut request went out";
            continue;
        }
        ASSERT_TRUE(got.resolved) << got.text;
        // The body is the only member that may hold NUL: it goes out with its length, so all three
        // bytes reach the portal.
        EXPECT_EQ(base64_decode(json::parse(got.text)["body"]), "echo POST /api/a a" + nul + "b");
        auto seen = server_->requests().back();
        // Content-Length is 3 for "a", NUL, "b", which shows the body was not measured as a C
        // string.
        EXPECT_EQ(seen.header("content-length"), "3");
    }
}

TEST_F(QdFetch, ExchangeFailuresComeBackAsTheirText) {
    // A certificate issued by an unknown root, for the portal's own host name, makes the TLS
    // handshake fail on trust rather than on the name.
    auto stranger = relay_fixture::TestCa::create("Unknown Root");
    TestServer untrusted([](const Request&, Reply& reply) { reply.send(answer(200, {}, "")); },
                         stranger.issue({portal_address().host}));
    server_.reset();
    // Connections meant for the portal's host and port are routed to the untrusted server's port.
    Loopback::get().route(portal_address().host, portal_address().port, untrusted.port());
    Answer got = relay(request_to(portal() + "/api/x"));
    EXPECT_FALSE(got.resolved);
    // rfind with position 0 is a starts-with check: the text begins with the URL-naming prefix and
    // then carries the transfer library's own message.
    EXPECT_EQ(got.text.rfind("relay exchange with " + portal() + "/api/x failed: ", 0), 0u)
        << got.text;
    EXPECT_NE(got.text.find("SSL certificate problem"), std::string::npos) << got.text;
}

TEST_F(QdFetch, NamesAreComparedExactly) {
    // Any name other than exactly qd_fetch is not handled: dispatch_invoke returns false and
    // leaves the invocation unanswered for the shell.
    for (const char* name : {"QD_FETCH", "qd_Fetch", "qd_fetch ", "qdfetch", ""}) {
        auto recorder = std::make_shared<Recorder>();
        shell::Invocation invocation(name, json(request_to(portal() + "/api/x")),
                                     shell::Sender{app_origin(), true, "main", "main"}, recorder);
        EXPECT_FALSE(zorvel::dispatch_invoke(invocation)) << name;
        EXPECT_FALSE(invocation.answered()) << "the shell answers names it does not know";
    }
}

// Each reply waits one second, so 200 calls finishing within 30 s proves the exchanges overlap
// instead of queueing.
TEST_F(QdFetch, TwoHundredSlowExchangesRunAtOnce) {
    server_.reset();
    auto slow = Loopback::get().portal([](const Request&, Reply& reply) {
        reply.pause(1s);
        reply.send(answer(200, {}, "late"));
    });
    constexpr int kCalls = 200;
    std::vector<std::shared_ptr<Recorder>> recorders;
    std::vector<std::future<Answer>> answers;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        recorders.push_back(std::make_shared<Recorder>());
        answers.push_back(recorders.back()->future());
        shell::Invocation invocation(
            "qd_fetch", json(request_to(portal() + "/api/" + std::to_string(i))),
            shell::Sender{app_origin(), true, "main", "main"}, recorders.back());
        // dispatch_invoke returns as soon as the call is taken on; the answers arrive later
        // through each recorder's future.
        ASSERT_TRUE(zorvel::dispatch_invoke(invocation));
    }
    for (auto& answered : answers) {
        ASSERT_EQ(answered.wait_for(120s), std::future_status::ready);
        Answer got = answered.get();
        ASSERT_TRUE(got.resolved) << got.text;
        EXPECT_EQ(base64_decode(json::parse(got.text)["body"]), "late");
    }
    // One after another they would take 200 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(slow->requests().size(), static_cast<std::size_t>(kCalls));
}

// Answers as the bridge takes them: each keeps what came with its text until the test lets it go.
class HoldingRecorder : public shell::Responder {
  public:
    // A plain resolve carries an empty hold, so it goes through the same path as a holding one.
    void resolve_json(std::string json_text) override { resolve_json_holding(json_text, {}); }
    // The hold is stored before the promise is fulfilled, so once the test sees the future ready,
    // let_go is sure to find and release it; the mutex guards hold_ between the relay's thread and
    // the test thread.
    void resolve_json_holding(std::string json_text, shell::AnswerHold hold) override {
        std::lock_guard lock(mutex_);
        hold_ = std::move(hold);
        promise_.set_value({true, std::move(json_text)});
    }
    void reject(std::string text) override { promise_.set_value({false, text}); }
    std::future<Answer> future() { return promise_.get_future(); }
    // Resetting the hold gives back what the answer claimed; the room tests check that
    // answer_budget().held() falls back to 0 after this.
    void let_go() {
        std::lock_guard lock(mutex_);
        hold_.reset();
    }

  private:
    std::mutex mutex_;
    shell::AnswerHold hold_;
    std::promise<Answer> promise_;
};

class QdFetchRoom : public QdFetch {
  protected:
    // The capacity is put back to 512 MiB after every test, so a small room set by one test does
    // not hold back those that follow.
    void TearDown() override { zorvel::answer_budget().set_capacity(kDefaultCapacity); }
    static constexpr std::size_t kDefaultCapacity = std::size_t{512} << 20;
    static constexpr std::size_t kMiB = std::size_t{1} << 20;

    // The lambda reads body_ through this, so every request gets a body of size bytes of 'b'.
    void serve_bodies(std::size_t size) {
        server_.reset();
        body_ = std::string(size, 'b');
        server_ = Loopback::get().portal(
            [this](const Request&, Reply& reply) { reply.send(answer(200, {}, body_)); });
    }
    // The future is taken before dispatch so an answer that arrives at once still has a receiver;
    // dispatch_command is expected to accept every qd_fetch call.
    std::shared_ptr<HoldingRecorder> start(const std::string& path, std::future<Answer>& answered) {
        auto recorder = std::make_shared<HoldingRecorder>();
        answered = recorder->future();
        shell::Invocation invocation("qd_fetch", json(request_to(portal() + path)),
                                     shell::Sender{app_origin(), true, "main", "main"}, recorder);
        EXPECT_TRUE(zorvel::dispatch_command(invocation));
        return recorder;
    }
    std::string body_;
};

// A 10 MiB body becomes a base64 text of about 13.3 MiB, and 30 MiB is less than one exchange may
// claim, so each answer must wait until the previous text is let go.
TEST_F(QdFetchRoom, AnswersWaitForTheRoomThatEarlierAnswersGiveBack) {
    // Less room than one exchange may claim: answers come one by one.
    zorvel::answer_budget().set_capacity(30 * kMiB);
    serve_bodies(10 * kMiB);
    constexpr int kCalls = 3;
    std::vector<std::future<Answer>> answers(kCalls);
    std::vector<std::shared_ptr<HoldingRecorder>> recorders;
    for (int i = 0; i < kCalls; ++i) {
        recorders.push_back(start("/api/big/" + std::to_string(i), answers[i]));
    }
    for (int round = 0; round < kCalls; ++round) {
        // Exactly one answer arrives, and no other while its text is held.
        int arrived = -1;
        auto give_up = std::chrono::steady_clock::now() + 60s;
        // Each pending future is polled for 10 ms in turn until one is ready or 60 s pass.
        while (arrived < 0 && std::chrono::steady_clock::now() < give_up) {
            for (int i = 0; i < kCalls; ++i) {
                if (recorders[i] && answers[i].wait_for(10ms) == std::future_status::ready) {
                    arrived = i;
                }
            }
        }
        ASSERT_GE(arrived, 0) << "no answer in round " << round;
        Answer got = answers[arrived].get();
        ASSERT_TRUE(got.resolved) << got.text;
        EXPECT_EQ(base64_decode(json::parse(got.text)["body"]).size(), 10 * kMiB);
        EXPECT_LE(zorvel::answer_budget().held(), 30 * kMiB);
        // After half a second with this text still held, every other answer must still be pending.
        std::this_thread::sleep_for(500ms);
        for (int i = 0; i < kCalls; ++i) {
            if (recorders[i] && i != arrived) {
                EXPECT_EQ(answers[i].wait_for(0s), std::future_status::timeout)
                    << "a second answer while the first one's text is still held";
            }
        }
        recorders[arrived]->let_go();
        // A reset recorder marks its call as done, so later rounds skip it.
        recorders[arrived].reset();
    }
    // Every claim was given back once all three texts were let go.
    EXPECT_EQ(zorvel::answer_budget().held(), 0u);
}

// With only 8 MiB of room, an answer whose text needs more than the whole room must still be
// delivered, whether its length is announced, gzip-encoded, or found only when the connection
// closes.
TEST_F(QdFetchRoom, AnAnswerLargerThanTheWholeRoomStillComes) {
    // Its text takes about 13 MiB; a text whose body's length is not announced grows.
    zorvel::answer_budget().set_capacity(8 * kMiB);
    const std::string body(10 * kMiB, 'w');
    const std::string packed = relay_fixture::gzip(body);
    server_.reset();
    server_ = Loopback::get().portal([&](const Request& request, Reply& reply) {
        if (request.target == "/api/length") {
            // Base64 of 10 MiB is 13,981,016 bytes, just above 13 MiB, which is why peak() must
            // exceed 13 MiB.
            reply.send(answer(200, {}, body));
        } else if (request.target == "/api/gzip") {
            reply.send(answer(200, {{"Content-Encoding", "gzip"}}, packed));
        } else {
            // The false argument leaves the length out, so the body ends only when the connection
            // closes.
            reply.send(answer(200, {}, body, false));
            reply.close();
        }
    });
    for (const char* path : {"/api/length", "/api/gzip", "/api/until-close"}) {
        SCOPED_TRACE(path);
        Answer got = relay(request_to(portal() + path));
        ASSERT_TRUE(got.resolved) << got.text;
        EXPECT_EQ(base64_decode(json::parse(got.text)["body"]), body);
        EXPECT_EQ(zorvel::answer_budget().held(), 0u);
        EXPECT_GT(zorvel::answer_budget().peak(), 13 * kMiB);
    }
}

// Twelve MiB divides by 3, so each base64 text is exactly 16 MiB, and eight of them together need
// 128 MiB.
TEST_F(QdFetchRoom, ManyBigAnswersAtOnceStayWithinTheRoom) {
    // Room for one exchange at its cap and a little more, and not for all of these at once: the
    // text of each takes 16 MiB.
    zorvel::answer_budget().set_capacity(200 * kMiB);
    serve_bodies(12 * kMiB);
    constexpr int kCalls = 8;
    std::vector<std::future<Answer>> answers(kCalls);
    std::vector<std::shared_ptr<HoldingRecorder>> recorders;
    for (int i = 0; i < kCalls; ++i) {
        recorders.push_back(start("/api/many/" + std::to_string(i), answers[i]));
    }
    // Taken as they come, each text let go at once, as the bridge does.
    int left = kCalls;
    auto give_up = std::chrono::steady_clock::now() + 120s;
    while (left > 0 && std::chrono::steady_clock::now() < give_up) {
        for (int i = 0; i < kCalls; ++i) {
            if (!recorders[i] || answers[i].wait_for(10ms) != std::future_status::ready) {
                continue;
            }
            Answer got = answers[i].get();
            ASSERT_TRUE(got.resolved) << got.text;
            EXPECT_EQ(json::parse(got.text)["body"].get<std::string>().size(),
                      zorvel::base64_encoded_size(12 * kMiB));
            // The text is let go as soon as it is read, as the bridge does, so its claim returns
            // to the room at once.
            recorders[i]->let_go();
            recorders[i].reset();
            --left;
        }
    }
    // All eight answers arrived within the two-minute limit.
    ASSERT_EQ(left, 0);
    EXPECT_LE(zorvel::answer_budget().peak(), 200 * kMiB);
    // A peak above one text's 16 MiB shows the answers were claimed from the budget, while the 200
    // MiB ceiling shows the room was never exceeded.
    EXPECT_GT(zorvel::answer_budget().peak(), 16 * kMiB) << "the answers were not accounted for";
    EXPECT_EQ(zorvel::answer_budget().held(), 0u);
}

}  // namespace
