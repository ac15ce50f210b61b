// The page tests' loopback server, driven over real sockets on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "asset_table.hpp"
#include "serve_asset.hpp"
#include "zorvel_asset_table.hpp"

// The process environment, passed unchanged to the spawned server.
extern char** environ;

namespace {

// A blocking TCP client on the IPv4 loopback address. A failed connect is recorded rather than
// asserted, so a test can check connected() itself. The descriptor is closed in the destructor
// either way.
class Socket {
  public:
    explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(fd_); }
    // Copies are deleted because two of them would close the same descriptor.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process. The assertion requires the whole buffer to go out in
        // one call.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Everything until the server closes the connection.
    std::string read_to_end() {
        std::string out;
        char chunk[8192];
        ssize_t n;
        // recv returns 0 on an orderly close and a negative value on error. Either ends the loop
        // with whatever arrived so far. This reads straight from the socket and ignores buffer_.
        while ((n = ::recv(fd_, chunk, sizeof chunk, 0)) > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        }
        return out;
    }
    // One response whose body is framed by Content-Length (none for HEAD).
    std::string read_response(bool head_only = false) {
        // Receives until the blank line that ends the head is buffered or the connection ends.
        while (buffer_.find("\r\n\r\n") == std::string::npos && fill()) {
        }
        std::size_t head_end = buffer_.find("\r\n\r\n");
        // Without a complete head, it returns whatever arrived and empties the buffer.
        if (head_end == std::string::npos) {
            return std::exchange(buffer_, {});
        }
        std::size_t length = 0;
        // Only an exact, case-sensitive "Content-Length: " before this head's end counts, so a
        // later pipelined response's header is never used. The number starts 16 characters past
        // the match, and stoul stops at the "\r".
        std::size_t at = buffer_.find("Content-Length: ");
        if (at != std::string::npos && at < head_end) {
            length = std::stoul(buffer_.substr(at + 16));
        }
        // For a HEAD the length is ignored because no body follows. Example: a head whose
        // "\r\n\r\n" starts at 100, with length 50, gives a total of 104 + 50 = 154.
        std::size_t total = head_end + 4 + (head_only ? 0 : length);
        while (buffer_.size() < total && fill()) {
        }
        std::string response = buffer_.substr(0, total);
        // Bytes past this response stay in buffer_ for the next call, which is how pipelined
        // responses are split apart.
        buffer_.erase(0, total);
        return response;
    }

  private:
    // Appends one recv's worth of data. It returns false on close or error so the callers' loops
    // stop.
    bool fill() {
        char chunk[8192];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

class ServeAssetsTool : public ::testing::Test {
  protected:
    // Starts the server once for the whole suite, passing "0" as its port and sending its stdout
    // to a pipe. The real port is read from the first line it prints, "listening on N".
    static void SetUpTestSuite() {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not hold the read end. The parent closes the write end right after
        // spawning, so fgets sees end-of-file if the server exits without printing.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = SERVE_ASSETS;
        char port_zero[] = "0";
        char* argv[] = {program, port_zero, nullptr};
        ASSERT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::FILE* stream = ::fdopen(out[0], "r");
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
        std::fclose(stream);
        ASSERT_EQ(std::sscanf(line, "listening on %d", &port_), 1) << line;
    }
    static void TearDownTestSuite() {
        // SIGTERM followed by waitpid reaps the server, so no process outlives the suite.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    static std::string origin() { return "http://zorvel.localhost:" + std::to_string(port_); }
    // What the handler itself answers for `target`: the server must send exactly this.
    static std::string expected_body(const std::string& target) {
        zorvel::AssetTable table(zorvel::zorvel_asset_table());
        auto body = zorvel::serve_asset(table, origin() + target, origin()).body;
        return {body.begin(), body.end()};
    }
    static std::string body_of(const std::string& response) {
        return response.substr(response.find("\r\n\r\n") + 4);
    }

    static inline pid_t pid_ = 0;
    static inline int port_ = 0;
};

TEST_F(ServeAssetsTool, GetAnswersWithTheHandlersResponse) {
    Socket socket(port_);
    ASSERT_TRUE(socket.connected());
    socket.send("GET /zorvel-tune/?x=1 HTTP/1.1\r\nHost: zorvel.localhost\r\n\r\n");
    std::string response = socket.read_response();
    EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response.substr(0, 200);
    EXPECT_NE(response.find("\r\nAccess-Control-Allow-Origin: " + origin() + "\r\n"),
              std::string::npos);
    EXPECT_NE(response.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
    EXPECT_EQ(body_of(response), expected_body("/zorvel-tune/?x=1"));
}

TEST_F(ServeAssetsTool, HeadSendsTheHeadersWithoutTheBody) {
    Socket socket(port_);
    // Connection: close lets read_to_end return once the server closes. The head must still give
    // the GET body's size as Content-Length.
    socket.send("HEAD / HTTP/1.1\r\nHost: zorvel.localhost\r\nConnection: close\r\n\r\n");
    std::string response = socket.read_to_end();
    EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(response.find("Content-Length: " + std::to_string(expected_body("/").size())),
              std::string::npos);
    EXPECT_TRUE(response.ends_with("\r\n\r\n")) << "no body after the head";
}

TEST_F(ServeAssetsTool, KeepsTheConnectionForPipelinedRequests) {
    Socket socket(port_);
    // Two requests in one send check that the server parses both from a single buffer and answers
    // them in order on the same connection.
    socket.send(
        "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(body_of(socket.read_response()), expected_body("/"));
    EXPECT_EQ(body_of(socket.read_response()), expected_body("/index.html"));
    // An HTTP/1.0 request makes the server announce "Connection: close" and then close.
    socket.send("GET / HTTP/1.0\r\n\r\n");
    std::string last = socket.read_to_end();
    EXPECT_NE(last.find("Connection: close"), std::string::npos);
    EXPECT_EQ(body_of(last), expected_body("/"));
}

TEST_F(ServeAssetsTool, RefusesOtherMethodsAndMalformedRequests) {
    struct Case {
        std::string_view request;
        std::string_view status_line;
    };
    const Case cases[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405 Method Not Allowed"},
        {"garbage\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET relative HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
    };
    // read_to_end returns only after the server closes, so each refusal must also end its
    // connection.
    for (const Case& c : cases) {
        Socket socket(port_);
        socket.send(c.request);
        EXPECT_TRUE(socket.read_to_end().starts_with(c.status_line)) << c.request;
    }
}

TEST_F(ServeAssetsTool, AnIdleConnectionDoesNotBlockOthers) {
    // An unfinished head holds one connection open. A second client must still get its answer, so
    // the server cannot wait on the first before serving others.
    Socket idle(port_);
    idle.send("GET / HTTP/1.1\r\n");
    Socket other(port_);
    other.send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(body_of(other.read_to_end()), expected_body("/"));
}

}  // namespace
