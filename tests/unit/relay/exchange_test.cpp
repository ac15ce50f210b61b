/*
 * Drives fetch_exchange against loopback test servers that answer with built or raw HTTP, and
 * checks both what goes out and what comes back: page header filtering and defaults, request
 * bodies, redirect following and resolution, status lines and headers as libcurl reads them, gzip
 * decoding, the body cap, TLS trust and the stall limit. Every fetch goes through the Exchanges
 * fixture, which copies the loopback's current config, sets this test's stall limit and, if given,
 * roots, then parses the returned JSON back into an Exchange. Servers record each request and
 * connection, so tests can assert on what was sent, or that nothing was.
 */
#include "exchange.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <atomic>
#include <fstream>

#include "relay_support.hpp"
#include "root_store.hpp"

namespace {

using namespace relay_test;
using zorvel::PageHeaders;

std::string text_of(const Exchange& e) {
    return e.body;
}

// A failed fetch adds a non-fatal failure with its error text and yields a default Exchange, so
// the test goes on to its later checks instead of stopping.
Exchange must(shell::Result<Exchange> result) {
    if (result.is_error()) {
        ADD_FAILURE() << result.error().text();
        return {};
    }
    return result.release_value();
}

// Answers every request with 200 and an empty body.
std::unique_ptr<TestServer> ok_server() {
    return std::make_unique<TestServer>(
        [](const Request&, Reply& reply) { reply.send(answer(200, {}, "")); });
}

// Answers /y with 200 "at y" and any other path with the raw `block`; then it hangs up, or
// holds the connection open and silent.
std::unique_ptr<TestServer> block_then_y(const std::string& block, bool hang_up) {
    // The block is sent as given, with no framing added, so each test controls the exact bytes of
    // status line, headers and body.
    return std::make_unique<TestServer>([block, hang_up](const Request& request, Reply& reply) {
        if (request.target == "/y") {
            reply.send(answer(200, {}, "at y"));
            return;
        }
        reply.send(block);
        if (hang_up) {
            reply.close();
        } else {
            reply.pause(std::chrono::seconds(60));
        }
    });
}

class Exchanges : public testing::Test {
  protected:
    // fetch_exchange with the loopback's configuration as it stands, and this test's stall
    // limit and roots; the answer read back from its text.
    shell::Result<Exchange> fetch(std::string method, std::string url,
                                  std::optional<std::string> body,
                                  std::optional<PageHeaders> headers) {
        // Copied for each call, so the overrides below never reach the shared loopback
        // configuration.
        zorvel::RelayConfig config = Loopback::get().config();
        config.stall_limit = stall_limit_;
        // Roots are replaced only when a test set them; otherwise the loopback's own ones stay,
        // which the TLS tests show trust its test CA.
        if (roots_) {
            config.roots_pem = *roots_;
        }
        auto answer = zorvel::fetch_exchange(std::move(method), std::move(url), std::move(body),
                                             std::move(headers), config);
        // Errors pass through as they are; a success comes back as JSON text and is read again, so
        // each test sees the answer in the form the relay produces.
        if (answer.is_error()) {
            return answer.release_error();
        }
        return read_answer(answer.value().json);
    }

    // Five minutes by default, so only the tests that lower it run into it.
    std::chrono::milliseconds stall_limit_ = std::chrono::minutes(5);
    std::optional<std::string> roots_;
};

// Host and Content-Length from the page are dropped whatever their case; Host is set once from the
// URL, and a GET without body sends no Content-Length, while other page headers pass.
TEST_F(Exchanges, PageHostAndContentLengthNeverGoOut) {
    for (const char* host : {"host", "Host", "HOST"}) {
        for (const char* length : {"content-length", "Content-Length", "CONTENT-length"}) {
            auto server = ok_server();
            PageHeaders page{{host, "evil.test"}, {length, "999"}, {"X-Kept", "yes"}};
            must(fetch("GET", server->origin() + "/a", std::nullopt, page));
            // at(0) throws if the server recorded no request.
            auto seen = server->requests().at(0);
            SCOPED_TRACE(std::string(host) + " / " + length);
            EXPECT_EQ(seen.header("host"), "127.0.0.1:" + std::to_string(server->port()));
            EXPECT_EQ(seen.count("host"), 1u);
            EXPECT_EQ(seen.count("content-length"), 0u);
            EXPECT_EQ(seen.header("x-kept"), "yes");
        }
    }
}

TEST_F(Exchanges, DefaultHeadersGiveWayToThePage) {
    struct Case {
        PageHeaders page;
        std::optional<std::string> agent, accept, encoding;
    };
    const std::string libcurl = "libcurl/";
    // Each case lists page headers, then the expected User-Agent prefix, Accept and
    // Accept-Encoding. A page value replaces the default instead of adding a second; a page Range
    // header leaves no Accept-Encoding at all.
    const Case cases[] = {
        {{}, libcurl, "*/*", "gzip"},
        {{{"User-Agent", "page-agent/1"}}, "page-agent/1", "*/*", "gzip"},
        {{{"accept", "text/plain"}}, libcurl, "text/plain", "gzip"},
        {{{"Range", "bytes=0-1"}}, libcurl, "*/*", std::nullopt},
        {{{"accept-encoding", "br"}}, libcurl, "*/*", "br"},
    };
    for (const auto& c : cases) {
        auto server = ok_server();
        must(fetch("GET", server->origin() + "/", std::nullopt, c.page));
        auto seen = server->requests().at(0);
        SCOPED_TRACE(c.page.empty() ? "no page headers" : c.page.begin()->first);
        ASSERT_TRUE(seen.header("user-agent").has_value());
        // Only a prefix is compared, as the default agent goes on after "libcurl/".
        EXPECT_EQ(seen.header("user-agent")->substr(0, c.agent->size()), *c.agent);
        EXPECT_EQ(seen.count("user-agent"), 1u);
        EXPECT_EQ(seen.header("accept"), c.accept);
        EXPECT_EQ(seen.count("accept"), 1u);
        EXPECT_EQ(seen.header("accept-encoding"), c.encoding);
    }
}

TEST_F(Exchanges, BodyOrNoBody) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::optional<std::string> length;
    };
    // No body sends no Content-Length, but an empty body sends 0. The length counts bytes: in the
    // PUT case the two escaped bytes count apart, so h, two bytes and llo make 6.
    const Case cases[] = {
        {"POST", std::nullopt, std::nullopt}, {"POST", "", "0"},     {"PUT", "h\xc3\xa4llo", "6"},
        {"GET", std::nullopt, std::nullopt},  {"DELETE", "{}", "2"},
    };
    for (const auto& c : cases) {
        auto server = ok_server();
        must(fetch(c.method, server->origin() + "/b", c.body, std::nullopt));
        auto seen = server->requests().at(0);
        SCOPED_TRACE(c.method + " " + c.body.value_or("(none)"));
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.header("content-length"), c.length);
        EXPECT_EQ(seen.body, c.body.value_or(""));
        // The client adds neither a form content type nor a 100-continue wait.
        EXPECT_EQ(seen.count("content-type"), 0u);
        EXPECT_EQ(seen.count("expect"), 0u);
    }
}

// Statuses outside 2xx come back as ordinary answers with status, body and headers, not as errors;
// header names are looked up lower-cased.
TEST_F(Exchanges, ErrorStatusesAreAnswers) {
    for (int status : {404, 500, 204}) {
        std::string body = status == 204 ? "" : "{\"error\":" + std::to_string(status) + "}";
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(answer(status, {{"Content-Type", "application/json"}}, body, status != 204));
        });
        Exchange e = must(fetch("GET", server.origin() + "/x", std::nullopt, {}));
        EXPECT_EQ(e.status, status);
        EXPECT_EQ(text_of(e), body);
        EXPECT_EQ(e.headers["content-type"], "application/json");
    }
}

// The first server redirects with `status` to the second; what reaches the second?
TEST_F(Exchanges, RedirectsByStatusAndMethod) {
    struct Case {
        int status;
        std::string method;
        std::optional<std::string> followed_as;  // nothing: the redirect answer is the result
    };
    // 301 and 302 turn a POST into GET, 303 turns PUT and GET into GET, and other followed cases
    // keep their method. For 307 and 308, POST, PUT and PATCH are not followed and the redirect
    // itself is returned; 300, 304 and 305 are never followed.
    const Case cases[] = {
        {301, "POST", "GET"},        {302, "POST", "GET"},       {303, "PUT", "GET"},
        {302, "HEAD", "HEAD"},       {303, "GET", "GET"},        {307, "GET", "GET"},
        {308, "OPTIONS", "OPTIONS"}, {307, "HEAD", "HEAD"},      {308, "TRACE", "TRACE"},
        {307, "POST", std::nullopt}, {308, "PUT", std::nullopt}, {307, "PATCH", std::nullopt},
        {300, "GET", std::nullopt},  {304, "GET", std::nullopt}, {305, "GET", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        TestServer target([](const Request&, Reply& reply) {
            reply.send(answer(200, {{"X-Where", "target"}}, "arrived"));
        });
        std::string location = target.origin() + "/landing";
        // Only the start request reaches this server, since every followed location points at the
        // target.
        TestServer first([&](const Request&, Reply& reply) {
            reply.send(answer(c.status, {{"Location", location}, {"X-Where", "first"}}, "moved"));
        });
        // Every case sends a body and credentials, so the checks below show what a followed
        // request drops.
        PageHeaders page{{"Cookie", "a=1"}, {"Authorization", "Bearer t"}, {"X-Page", "p"}};
        Exchange e = must(fetch(c.method, first.origin() + "/start", std::string("payload"), page));
        auto requests = target.requests();
        if (!c.followed_as) {
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.headers["x-where"], "first");
            if (c.status != 304) {  // a 304 answer has no body
                EXPECT_EQ(text_of(e), "moved");
            }
            EXPECT_TRUE(requests.empty());
            continue;
        }
        EXPECT_EQ(e.status, 200);
        EXPECT_EQ(e.headers["x-where"], "target");
        ASSERT_EQ(requests.size(), 1u);
        const Request& next = requests[0];
        EXPECT_EQ(next.method, *c.followed_as);
        EXPECT_EQ(next.target, "/landing");
        EXPECT_EQ(next.body, "");
        EXPECT_EQ(next.count("content-length"), 0u);
        EXPECT_EQ(next.count("cookie"), 0u);
        EXPECT_EQ(next.count("authorization"), 0u);
        EXPECT_EQ(next.header("x-page"), "p");
        EXPECT_EQ(next.header("accept"), "*/*");
        EXPECT_EQ(next.header("host"), "127.0.0.1:" + std::to_string(target.port()));
    }
}

// Raw answer blocks for "/x"; "/y" answers 200 "at y". The status of each answer is the one the
// HTTP client itself reads from its status line, interim answers included.
TEST_F(Exchanges, StatusIsReadAsTheClientReadsIt) {
    struct Case {
        const char* what;
        std::string block;
        std::string method;
        int status;
        std::string body;
        std::optional<std::string> final_header;  // x-final of the result
    };
    const std::string ok = "Content-Length: 2\r\nX-Final: yes\r\n\r\nok";
    // Extra blanks after the version, a missing reason and HTTP/1.0 all parse; interim 1xx answers
    // are skipped with their own headers, so X-Final comes from the final answer. A redirect read
    // despite its blanks is followed for GET and kept for a POST.
    const Case cases[] = {
        {"two blanks", "HTTP/1.1  200 OK\r\n" + ok, "GET", 200, "ok", "yes"},
        {"three blanks", "HTTP/1.1   207 Multi\r\n" + ok, "GET", 207, "ok", "yes"},
        {"no reason", "HTTP/1.1 203\r\n" + ok, "GET", 203, "ok", "yes"},
        {"HTTP/1.0", "HTTP/1.0 202 Accepted\r\n" + ok, "GET", 202, "ok", "yes"},
        {"interim 100 with two blanks",
         "HTTP/1.1  100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n" + ok, "GET", 201, "ok", "yes"},
        {"interim 103 with headers of its own",
         "HTTP/1.1 103 Early Hints\r\nX-Final: early\r\n\r\nHTTP/1.1  200 OK\r\n" + ok, "GET", 200,
         "ok", "yes"},
        {"redirect with two blanks", "HTTP/1.1  302 Found\r\nLocation: /y\r\n\r\n", "GET", 200,
         "at y", std::nullopt},
        // 48545450... of the report: a 308 with two blanks and a trailing one.
        {"308 with blanks, followed", "HTTP/1.1  308 T \r\nLocation: /y\r\n\r\n", "GET", 200,
         "at y", std::nullopt},
        {"308 with blanks, kept for a POST", "HTTP/1.1  308 T \r\nLocation: /y\r\n\r\n", "POST",
         308, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server closes after the block, so an answer without a length ends at the close.
        auto server = block_then_y(c.block, true);
        Exchange e = must(fetch(c.method, server->origin() + "/x", std::nullopt, {}));
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(text_of(e), c.body);
        if (c.final_header) {
            EXPECT_EQ(e.headers["x-final"], *c.final_header);
        }
    }
}

TEST_F(Exchanges, StatusLinesTheClientRefusesFail) {
    // A code of four or two digits, an unknown minor version and a version with no slash are
    // refused, and the fetch fails.
    for (const char* line :
         {"HTTP/1.1 2000 OK", "HTTP/1.1 20 OK", "HTTP/1.2 200 OK", "HTTP 200 OK"}) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(std::string(line) + "\r\nContent-Length: 2\r\n\r\nok");
            reply.close();
        });
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        EXPECT_TRUE(result.is_error()) << line;
    }
}

// The follow decision is made once the redirect's headers are in; its body is of no interest.
TEST_F(Exchanges, RedirectsAreFollowedWhateverBecomesOfTheirBody) {
    struct Case {
        const char* what;
        std::string block;
        bool hang_up;  // else the connection stays open and silent
    };
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: /y\r\n";
    // Each redirect body is cut or never ends; where the server stays silent, only following once
    // the headers are in lets the fetch end within 10 s, far below the five-minute stall limit.
    const Case cases[] = {
        {"cut short", head + "Content-Length: 100\r\n\r\nonly ten..", true},
        {"announced, never sent", head + "Content-Length: 100\r\n\r\n", false},
        {"chunked, never ended", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", false},
        {"until close, never closed", head + "\r\nsome", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = block_then_y(c.block, c.hang_up);
        auto start = std::chrono::steady_clock::now();
        Exchange e = must(fetch("GET", server->origin() + "/x", std::nullopt, {}));
        EXPECT_EQ(e.status, 200);
        EXPECT_EQ(text_of(e), "at y");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
}

// Locations are references resolved against the address they answered, as a browser does
// (RFC 3986, section 5); a fragment is never sent.
TEST_F(Exchanges, LocationsResolveAsReferences) {
    struct Case {
        std::string location;
        std::string target;  // of the request that follows
    };
    // From /a/b?q=1: an empty, blank or fragment-only location keeps path and query; g replaces
    // the last segment to give /a/g; ?y keeps the path with a new query; .. climbs to /; dot
    // segments above the root are dropped, so ../../../g gives /g; g;x=1/../y removes g;x=1 as one
    // segment, giving /a/y.
    const Case cases[] = {
        {"#frag", "/a/b?q=1"}, {"", "/a/b?q=1"},   {"   ", "/a/b?q=1"},
        {"#", "/a/b?q=1"},     {"g", "/a/g"},      {"./g", "/a/g"},
        {"g/", "/a/g/"},       {"?y", "/a/b?y"},   {"g?y#s", "/a/g?y"},
        {";x", "/a/;x"},       {"..", "/"},        {"../g", "/g"},
        {"../../../g", "/g"},  {"/./g", "/g"},     {"g;x=1/../y", "/a/y"},
        {"./g/.", "/a/g/"},    {"/c/d#s", "/c/d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Location: \"" + c.location + "\"");
        std::atomic<int> seen{0};
        TestServer server([&](const Request&, Reply& reply) {
            // Counts requests, so only the first gets the redirect and the followed one gets 200.
            if (seen++ == 0) {
                reply.send(answer(302, {{"Location", c.location}}, ""));
            } else {
                reply.send(answer(200, {}, "there"));
            }
        });
        Exchange e = must(fetch("GET", server.origin() + "/a/b?q=1", std::nullopt, {}));
        EXPECT_EQ(e.status, 200);
        auto requests = server.requests();
        // One request for the start, one for the resolved location, its fragment gone.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, c.target);
    }
}

// A page Transfer-Encoding is dropped whatever its case, so the body goes out as plain bytes with
// its own Content-Length of 5.
TEST_F(Exchanges, PageTransferEncodingNeverGoesOut) {
    for (const char* name : {"Transfer-Encoding", "transfer-encoding", "TRANSFER-encoding"}) {
        SCOPED_TRACE(name);
        auto server = ok_server();
        PageHeaders page{{name, "chunked"}, {"X-Kept", "yes"}};
        must(fetch("POST", server->origin() + "/t", std::string("hello"), page));
        auto seen = server->requests().at(0);
        EXPECT_EQ(seen.count("transfer-encoding"), 0u);
        EXPECT_EQ(seen.header("content-length"), "5");
        EXPECT_EQ(seen.body, "hello");
        EXPECT_EQ(seen.header("x-kept"), "yes");
    }
}

// Raw answers that announce their body's length more than once: the same length is one length,
// two different ones leave the body's end unknown.
TEST_F(Exchanges, TwoDifferentBodyLengthsFail) {
    struct Case {
        std::string lengths;
        bool fails;
    };
    // Lengths that differ fail, whether in two fields of any case, in either order, or in one
    // comma list. Equal ones pass, also with blanks around them or a leading zero, as 2 and 02 are
    // the same number. The body sent is okabc, so a passing case must stop after two bytes.
    const Case cases[] = {
        {"Content-Length: 2\r\nContent-Length: 5\r\n", true},
        {"content-length: 2\r\nCONTENT-LENGTH: 5\r\n", true},
        {"Content-Length: 2, 5\r\n", true},
        {"Content-Length: 5\r\nContent-Length: 2\r\n", true},
        {"Content-Length: 2\r\nContent-Length: 2\r\n", false},
        {"Content-Length: 2, 2\r\n", false},
        {"Content-Length:  2 \r\nContent-Length: 02\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengths);
        TestServer server([&](const Request&, Reply& reply) {
            reply.send("HTTP/1.1 200 OK\r\n" + c.lengths + "\r\nokabc");
            reply.close();
        });
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        if (c.fails) {
            ASSERT_TRUE(result.is_error()) << "body: " << text_of(result.value());
            EXPECT_NE(result.error().text().find("two different lengths"), std::string::npos)
                << result.error().text();
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_EQ(text_of(result.value()), "ok");
        }
    }
}

TEST_F(Exchanges, OverlongHeaderLinesFailWithTheirLimit) {
    // Both exceed the 102400-byte limit named in the error: one plain line of 200 000 bytes, and a
    // folded header whose continuation alone is 150 000, so the limit holds for continuation lines
    // too.
    const std::string lines[] = {
        "X-Big: " + std::string(200'000, 'a') + "\r\n",
        "X-Folded: a\r\n " + std::string(150'000, 'b') + "\r\n",
    };
    for (const auto& line : lines) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send("HTTP/1.1 200 OK\r\n" + line + "Content-Length: 2\r\n\r\nok");
            reply.close();
        });
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        ASSERT_TRUE(result.is_error());
        EXPECT_NE(result.error().text().find("header line longer than 102400 bytes"),
                  std::string::npos)
            << result.error().text();
    }
}

// A 3xx without Location is not followed; its own status and body are the result.
TEST_F(Exchanges, RedirectWithoutLocationIsTheResult) {
    TestServer server([](const Request&, Reply& reply) { reply.send(answer(302, {}, "stay")); });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    EXPECT_EQ(e.status, 302);
    EXPECT_EQ(text_of(e), "stay");
}

TEST_F(Exchanges, FourRedirectsAreFollowedTheFifthFails) {
    // Path /n redirects to /n-1 and /0 answers. From /4 that is four redirects in five requests,
    // all served; from /5 the redirect given by /1 is the fifth and fails, after the same five
    // requests, so /0 is never asked for.
    for (int hops : {4, 5}) {
        TestServer server([](const Request& request, Reply& reply) {
            int n = std::stoi(request.target.substr(1));
            if (n == 0) {
                reply.send(answer(200, {}, "done"));
            } else {
                reply.send(answer(302, {{"Location", "/" + std::to_string(n - 1)}}, ""));
            }
        });
        auto result = fetch("GET", server.origin() + "/" + std::to_string(hops), std::nullopt, {});
        if (hops == 4) {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_EQ(text_of(result.value()), "done");
            EXPECT_EQ(server.requests().size(), 5u);
        } else {
            ASSERT_TRUE(result.is_error());
            EXPECT_NE(result.error().text().find("too many redirects"), std::string::npos)
                << result.error().text();
            EXPECT_EQ(server.requests().size(), 5u);
        }
    }
}

// A location goes to libcurl's URL parser as a C string; the relay relies on libcurl refusing
// an answer with a NUL in its headers, so that no location is followed cut short.
TEST_F(Exchanges, NulInAnAnswerHeaderFails) {
    // The explicit lengths, 15 and 7, keep the NUL inside each string. The first line would cut
    // the location short; the second puts a NUL in a header name.
    for (std::string line : {std::string("Location: /y\0/z", 15), std::string("X-N\0: 1", 7)}) {
        auto server =
            block_then_y("HTTP/1.1 302 Found\r\n" + line + "\r\nLocation: /y\r\n\r\n", true);
        auto result = fetch("GET", server->origin() + "/x", std::nullopt, {});
        EXPECT_TRUE(result.is_error());
        // One request means the client stopped at /x, following neither the cut location nor the
        // whole one after it.
        EXPECT_EQ(server->requests().size(), 1u) << "a location was followed";
    }
}

TEST_F(Exchanges, BadRedirectLocationsFail) {
    // An unclosed IPv6 literal and an ftp scheme both fail, with an error that names the relay
    // exchange.
    for (const char* location : {"http://[::1", "ftp://127.0.0.1/file"}) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(answer(302, {{"Location", location}}, ""));
        });
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        ASSERT_TRUE(result.is_error()) << location;
        EXPECT_NE(result.error().text().find("relay exchange with"), std::string::npos);
    }
}

TEST_F(Exchanges, GzipIsDecodedAndItsHeadersDropped) {
    const std::string plain(100'000, 'z');
    // Content-Encoding is matched in any case, and x-gzip counts as gzip.
    for (const char* encoding : {"gzip", "x-gzip", "GZIP"}) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(answer(200, {{"Content-Encoding", encoding}, {"X-Other", "1"}},
                              relay_fixture::gzip(plain)));
        });
        Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
        EXPECT_EQ(text_of(e), plain) << encoding;
        // Content-Encoding and Content-Length describe the packed bytes, so both go once the body
        // is decoded; other headers stay.
        EXPECT_EQ(e.headers.count("content-encoding"), 0u);
        EXPECT_EQ(e.headers.count("content-length"), 0u);
        EXPECT_EQ(e.headers["x-other"], "1");
    }
}

// libcurl takes a line that begins with CR or LF for the end of the header block, and hands
// what follows to the body; the relay's reading of the block must end there too.
TEST_F(Exchanges, HeaderBlockEndsAtALineThatBeginsWithCr) {
    // Each header block ends in a line that begins with CR but is no bare CRLF. The expected
    // status and decoded text show the direct fetch and the one through /moved both take it for
    // the block's end and find the gzip data after it.
    const std::string packed = relay_fixture::gzip("decoded");
    TestServer server([&](const Request& request, Reply& reply) {
        if (request.target == "/gzip") {
            reply.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r&\n" +
                       packed);
        } else if (request.target == "/moved") {
            reply.send("HTTP/1.1 302 Found\r\nLocation: /gzip\r\nContent-Length: 0\r\n\r\t\n");
        }
        reply.close();
    });
    for (const char* path : {"/gzip", "/moved"}) {
        Exchange e = must(fetch("GET", server.origin() + path, std::nullopt, {}));
        EXPECT_EQ(e.status, 200) << path;
        EXPECT_EQ(text_of(e), "decoded") << path;
        EXPECT_EQ(e.headers.count("content-encoding"), 0u) << path;
    }
}

// An encoding other than gzip is left alone: the body bytes as sent, and Content-Encoding and
// Content-Length kept, since they still describe them.
TEST_F(Exchanges, OtherEncodingsPassUnchanged) {
    TestServer server([](const Request&, Reply& reply) {
        reply.send(answer(200, {{"Content-Encoding", "br"}}, "\x0b\x02\x80raw"));
    });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    EXPECT_EQ(text_of(e), "\x0b\x02\x80raw");
    EXPECT_EQ(e.headers["content-encoding"], "br");
    EXPECT_EQ(e.headers["content-length"], "6");
}

TEST_F(Exchanges, BrokenGzipIsAReadError) {
    // Half a gzip stream fails, and the error names gzip.
    std::string packed = relay_fixture::gzip(std::string(5000, 'q'));
    TestServer server([&](const Request&, Reply& reply) {
        reply.send(
            answer(200, {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2)));
    });
    auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
    ASSERT_TRUE(result.is_error());
    EXPECT_NE(result.error().text().find("gzip"), std::string::npos) << result.error().text();
}

// Duplicate names keep the first value. content-disposition is missing although its second value
// is plain, so a first value with bytes beyond ASCII drops the name rather than giving way to the
// next. Blanks around a value are trimmed, an inner tab stays, an empty value is kept, and
// Content-Length stays as nothing was decoded.
TEST_F(Exchanges, HeaderMapTakesTheFirstPrintableValue) {
    TestServer server([](const Request&, Reply& reply) {
        reply.send(answer(200,
                          {{"Set-Cookie", "first=1"},
                           {"set-cookie", "second=2"},
                           {"Content-Disposition",
                            "attachment; filename=\"Gr\xc3\xbc\xc3\x9f"
                            "e.mp3\""},
                           {"content-disposition", "attachment"},
                           {"X-Padded", "  spaced value\t "},
                           {"X-Tab", "a\tb"},
                           {"X-Empty", ""}},
                          "ok"));
    });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    EXPECT_EQ(e.headers["set-cookie"], "first=1");
    EXPECT_EQ(e.headers.count("content-disposition"), 0u);
    EXPECT_EQ(e.headers["x-padded"], "spaced value");
    EXPECT_EQ(e.headers["x-tab"], "a\tb");
    EXPECT_EQ(e.headers.at("x-empty"), "");
    EXPECT_EQ(e.headers["content-length"], "2");
}

TEST_F(Exchanges, BodyIsCappedAt64MiB) {
    // One byte over kBodyCap: the body is cut to exactly kBodyCap without an error.
    const std::size_t size = zorvel::kBodyCap + 1;
    std::string big(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // A pattern that changes from byte to byte, so a shifted or reordered prefix would not
        // compare equal.
        big[i] = static_cast<char>(i * 7 % 251);
    }
    TestServer server([&](const Request&, Reply& reply) { reply.send(answer(200, {}, big)); });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    ASSERT_EQ(e.body.size(), zorvel::kBodyCap);
    EXPECT_TRUE(e.body == std::string_view(big).substr(0, zorvel::kBodyCap));
}

TEST_F(Exchanges, GzipBombStopsAtTheCap) {
    // 256 MiB of zeros, sent as about 256 KiB of gzip.
    z_stream s{};
    // 16 + MAX_WBITS makes deflate write a gzip wrapper around the stream.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::string packed;
    std::vector<unsigned char> out(1 << 20);
    // 256 rounds of 1 MiB, finished on the last; each round is drained until deflate leaves room
    // in the output buffer.
    for (int i = 0; i < 256; ++i) {
        s.next_in = zeros.data();
        s.avail_in = static_cast<uInt>(zeros.size());
        do {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            deflate(&s, i == 255 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<char*>(out.data()), out.size() - s.avail_out);
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    TestServer server([&](const Request&, Reply& reply) {
        reply.send(answer(200, {{"Content-Encoding", "gzip"}}, packed));
    });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    // The decoded body stops at kBodyCap without an error instead of inflating all 256 MiB.
    ASSERT_EQ(e.body.size(), zorvel::kBodyCap);
    EXPECT_TRUE(std::all_of(e.body.begin(), e.body.end(), [](char b) { return b == 0; }));
}

TEST_F(Exchanges, UnsafePageHeadersAndMethodsAreRefusedBeforeSending) {
    struct Case {
        std::string method;
        PageHeaders page;
    };
    // Refused: CR, LF, bytes beyond ASCII or NUL in a value, an empty name, a name with a blank or
    // with a colon and line break, a method carrying a whole request line, and an empty method.
    const Case cases[] = {
        {"GET", {{"X-A", "ok\r\nX-Injected: 1"}}},
        {"GET", {{"X-A", "line\nbreak"}}},
        {"GET", {{"X-A", "caf\xc3\xa9"}}},
        {"GET", {{"X-A", std::string("nul\0byte", 8)}}},
        {"GET", {{"", "empty name"}}},
        {"GET", {{"Bad Name", "v"}}},
        {"GET", {{"X-A:\r\nX-B", "v"}}},
        {"GET /evil HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto server = ok_server();
        auto result = fetch(c.method, server->origin() + "/", std::nullopt, c.page);
        EXPECT_TRUE(result.is_error());
        // No connection at all shows that the check comes before connecting.
        EXPECT_EQ(server->connections(), 0u) << "something reached the server";
    }
}

TEST_F(Exchanges, ProxySettingsOfTheEnvironmentAreIgnored) {
    TestServer proxy([](const Request&, Reply& reply) { reply.send(answer(502, {}, "proxy")); });
    auto target = ok_server();
    const std::string at = proxy.origin();
    // Proxy variables in both cases point at a server that would answer 502. They are set and
    // removed around the fetch alone, as setenv changes them for the whole process.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        setenv(name, at.c_str(), 1);
    }
    Exchange e = must(fetch("GET", target->origin() + "/", std::nullopt, {}));
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    EXPECT_EQ(e.status, 200);
    // The target answered and the proxy saw no connection, so the variables are ignored.
    EXPECT_EQ(proxy.connections(), 0u);
    EXPECT_EQ(target->requests().size(), 1u);
}

TEST_F(Exchanges, TlsVerifiesTheChainAndTheHost) {
    auto& loopback = Loopback::get();
    // The loopback serves trusted.test over TLS with a certificate from its own CA, which the
    // loopback config trusts.
    auto trusted = loopback.tls_server(
        [](const Request&, Reply& reply) { reply.send(answer(200, {}, "secure")); },
        "trusted.test");
    EXPECT_EQ(text_of(must(fetch("GET", "https://trusted.test/", std::nullopt, {}))), "secure");

    // Certified by a CA the relay does not trust.
    auto stranger = relay_fixture::TestCa::create("Unknown Root");
    TestServer unknown([](const Request&, Reply& reply) { reply.send(answer(200, {}, "")); },
                       stranger.issue({"unknown.test"}));
    // route points port 443 of the name at this local server.
    loopback.route("unknown.test", 443, unknown.port());
    auto refused = fetch("GET", "https://unknown.test/", std::nullopt, {});
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.error().text().find("SSL certificate problem"), std::string::npos)
        << refused.error().text();

    // A trusted certificate for another name.
    loopback.route("other-name.test", 443, trusted->port());
    auto mismatch = fetch("GET", "https://other-name.test/", std::nullopt, {});
    ASSERT_TRUE(mismatch.is_error());
    EXPECT_NE(mismatch.error().text().find("other-name.test"), std::string::npos)
        << mismatch.error().text();
}

TEST_F(Exchanges, OnlyTheBuiltInRootsAreTrusted) {
    auto& loopback = Loopback::get();
    auto server = loopback.tls_server(
        [](const Request&, Reply& reply) { reply.send(answer(200, {}, "")); }, "machine.test");
    // The test CA as if the machine trusted it: through OpenSSL's and libcurl's variables.
    std::string file = testing::TempDir() + "/relay-machine-ca.pem";
    // The test CA is offered the way a machine-wide trust store would be, through a file named in
    // both variables.
    std::ofstream(file) << loopback.ca().root_pem();
    setenv("SSL_CERT_FILE", file.c_str(), 1);
    setenv("CURL_CA_BUNDLE", file.c_str(), 1);
    // The program's own roots instead of the loopback's, so only the variables could make the CA
    // trusted.
    roots_ = zorvel::program_relay_config().roots_pem;
    auto refused = fetch("GET", "https://machine.test/", std::nullopt, {});
    unsetenv("SSL_CERT_FILE");
    unsetenv("CURL_CA_BUNDLE");
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.error().text().find("SSL certificate problem"), std::string::npos)
        << refused.error().text();
}

TEST_F(Exchanges, RootsAreReadOnceForAllExchanges) {
    auto& loopback = Loopback::get();
    auto server = loopback.tls_server(
        [](const Request&, Reply& reply) { reply.send(answer(200, {}, "again")); }, "again.test");
    must(fetch("GET", "https://again.test/", std::nullopt, {}));
    // Taken after a first fetch has loaded the roots; five more fetches leave the count the same.
    std::size_t reads = zorvel::SharedRoots::reads();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(text_of(must(fetch("GET", "https://again.test/", std::nullopt, {}))), "again");
    }
    EXPECT_EQ(zorvel::SharedRoots::reads(), reads);
    // Six fetches, six connections: each exchange connects anew but reuses the roots.
    EXPECT_EQ(server->connections(), 6u);
}

TEST_F(Exchanges, SilenceBeyondTheStallLimitFails) {
    // 1.5 s, so the 60 s pause below is far beyond it.
    stall_limit_ = 1500ms;
    struct Case {
        const char* name;
        std::string before_silence;
    };
    // Silence before any answer, and silence after headers and 3 of 10 body bytes.
    const Case cases[] = {
        {"no answer at all", ""},
        {"headers, then nothing", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
    };
    for (const auto& c : cases) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(c.before_silence);
            reply.pause(60s);
        });
        auto start = std::chrono::steady_clock::now();
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result.is_error()) << c.name;
        EXPECT_NE(result.error().text().find("no data arrived for 1500 ms"), std::string::npos)
            << result.error().text();
        // At least about the limit, with 100 ms slack, and far less than the server's pause.
        EXPECT_GE(took, 1400ms);
        EXPECT_LT(took, 30s);
    }
}

TEST_F(Exchanges, SlowButSteadyAnswersAreNoStall) {
    stall_limit_ = 1500ms;
    // Six bytes 600 ms apart, 3.6 s in all, more than twice the limit; no single gap reaches it,
    // so the limit bounds silence between data, not the whole answer.
    TestServer server([](const Request&, Reply& reply) {
        reply.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
        for (int i = 0; i < 6; ++i) {
            reply.pause(600ms);
            reply.send("x");
        }
    });
    Exchange e = must(fetch("GET", server.origin() + "/", std::nullopt, {}));
    EXPECT_EQ(text_of(e), "xxxxxx");
}

TEST_F(Exchanges, TruncatedBodyIsAReadError) {
    TestServer server([](const Request&, Reply& reply) {
        // Ten of 100 announced bytes, then close; the error reports the 90 still missing.
        reply.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..");
        reply.close();
    });
    auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
    ASSERT_TRUE(result.is_error());
    EXPECT_NE(result.error().text().find("90 bytes remaining"), std::string::npos)
        << result.error().text();
}

// libcurl takes an answer whose header block never ends for a success with no body; the relay
// cannot know what was lost, so it says so.
TEST_F(Exchanges, AnswerThatEndsInItsHeadersFails) {
    // A block with no blank line, one ending in a lone CR, and a final answer after a 100 that
    // stops inside a folded line each fail with the same message.
    for (const char* raw :
         {"HTTP/1.1 200 OK\r\nX-One: 1\r\n", "HTTP/1.1 204 No Content\r\nX-One: 1\r\n\r",
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-Folded: one\r\n two"}) {
        TestServer server([&](const Request&, Reply& reply) {
            reply.send(raw);
            reply.close();
        });
        auto result = fetch("GET", server.origin() + "/", std::nullopt, {});
        ASSERT_TRUE(result.is_error()) << raw;
        EXPECT_NE(result.error().text().find("ended before its headers did"), std::string::npos)
            << result.error().text();
    }
}

TEST_F(Exchanges, UnusableAddressesFail) {
    // Text that is no URL, a URL without host, a gopher scheme and a host with a blank each fail.
    for (const char* url : {"not a url", "https://", "gopher://127.0.0.1/", "https://exa mple/"}) {
        auto result = fetch("GET", url, std::nullopt, {});
        EXPECT_TRUE(result.is_error()) << url;
    }
    // Nothing listens on this loopback port.
    auto closed = ok_server();
    std::string gone = closed->origin() + "/";
    // Destroying the server leaves its port with nothing listening, so the connection is refused
    // and the error names the address.
    closed.reset();
    auto refused = fetch("GET", gone, std::nullopt, {});
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.error().text().find("127.0.0.1"), std::string::npos)
        << refused.error().text();
}

}  // namespace
