// serve-assets <port>: serves the application's asset table through the asset handler on
// http://127.0.0.1:<port> (port 0 picks a free one), under the app origin
// "http://zorvel.localhost:<port>", for the page tests. Prints "listening on <port>" when ready.
// A test tool, not part of the program: loopback only, one thread per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "asset_table.hpp"
#include "connection.hpp"
#include "unique_fd.hpp"
#include "zorvel_asset_table.hpp"

namespace {

struct Server {
    zorvel::AssetTable assets{zorvel::zorvel_asset_table()};
    std::string origin;
};

int fail(const char* what) {
    std::fprintf(stderr, "serve-assets: %s: %s\n", what, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view arg = argc == 2 ? argv[1] : "";
    unsigned port = 0;
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), port);
    if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || port > 65535) {
        std::fputs("usage: serve-assets <port>\n", stderr);
        return 2;
    }

    serve_assets::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) {
        return fail("socket");
    }
    int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind");
    }
    if (::listen(listener.get(), 128) != 0) {
        return fail("listen");
    }
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail("getsockname");
    }
    port = ntohs(address.sin_port);

    // Shared with the connection threads, which may outlive main's frame at exit.
    auto server = std::make_shared<Server>();
    server->origin = "http://zorvel.localhost:" + std::to_string(port);
    std::printf("listening on %u\n", port);
    std::fflush(stdout);

    for (;;) {
        serve_assets::UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return fail("accept");
        }
        std::thread([server, peer = std::move(peer)]() mutable {
            serve_assets::serve_connection(std::move(peer), server->assets, server->origin);
        }).detach();
    }
}
