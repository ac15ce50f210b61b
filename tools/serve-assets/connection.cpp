/*
 * Serves one client socket over HTTP/1.1 with keep-alive. serve_connection reads a request head
 * into a buffer kept across requests, parses it, and discards any body. It answers GET or HEAD
 * from the assets, and repeats until the client closes, asks to close, or sends something refused.
 * Bytes read past one request are left in the buffer as the start of the next. Every refusal is
 * sent with Connection: close and ends the loop.
 */
#include "connection.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "http_request.hpp"
#include "serve_asset.hpp"

namespace serve_assets {

namespace {

// A head is looked for only up to this size; a larger buffer with no end of head is refused with
// 431.
constexpr std::size_t kMaxHead = 64 * 1024;

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE, so the failed send
        // just returns false. A partial send carries on from where it stopped.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string_view reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 405:
            return "Method Not Allowed";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        default:
            return "Unknown";
    }
}

bool send_response(int fd, const shell::AssetResponse& response, bool with_body, bool close) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       std::string(reason(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Content-Length is the body's size even for HEAD, where the body itself is not sent.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (close) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    if (!send_all(fd, head)) {
        return false;
    }
    if (!with_body) {
        return true;
    }
    return send_all(fd,
                    {reinterpret_cast<const char*>(response.body.data()), response.body.size()});
}

void send_error(int fd, int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    shell::AssetResponse response;
    response.status = static_cast<std::uint16_t>(status);
    response.headers = std::move(headers);
    // Error responses have an empty body and always close the connection.
    send_response(fd, response, true, true);
}

// Reads into `buffer` until it holds a whole request head; false when the peer is gone.
bool read_head(int fd, std::string& buffer, std::size_t& head_end) {
    for (;;) {
        head_end = buffer.find("\r\n\r\n");
        // The search runs before each read, so a head already buffered by an earlier read is
        // served without waiting. Past kMaxHead with no blank line, this returns true with
        // head_end still npos.
        if (head_end != std::string::npos || buffer.size() > kMaxHead) {
            return true;
        }
        char chunk[16 * 1024];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // recv returns 0 when the peer has closed, and a negative value on errors other than an
        // interrupted call.
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Drops `length` body bytes, of which the buffer may already hold some.
bool skip_body(int fd, std::string& buffer, std::size_t length) {
    // Body bytes already buffered are dropped first. With length 100 and 30 bytes buffered, 70 are
    // left to read. With 130 buffered, the last 30 stay as the start of the next request.
    std::size_t held = std::min(length, buffer.size());
    buffer.erase(0, held);
    length -= held;
    while (length > 0) {
        char chunk[16 * 1024];
        // Reading no more than what remains leaves the next request's bytes in the socket.
        ssize_t n = ::recv(fd, chunk, std::min(length, sizeof chunk), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void serve_connection(UniqueFd socket, const shell::Assets& assets, const std::string& origin) {
    const int fd = socket.get();
    std::string buffer;
    for (;;) {
        std::size_t head_end = 0;
        if (!read_head(fd, buffer, head_end)) {
            return;
        }
        if (head_end == std::string::npos) {
            send_error(fd, 431);
            return;
        }
        std::optional<RequestHead> request =
            parse_request_head(std::string_view(buffer).substr(0, head_end));
        // The head and its blank line are removed from the buffer, leaving only what followed
        // them.
        buffer.erase(0, head_end + 4);
        if (!request || request->target.empty() || request->target.front() != '/') {
            send_error(fd, 400);
            return;
        }
        // A chunked body cannot be skipped by its length, so the request is refused with 501.
        if (request->chunked) {
            send_error(fd, 501);
            return;
        }
        // The body is read off before the method is checked.
        if (!skip_body(fd, buffer, request->content_length)) {
            return;
        }
        if (request->method != "GET" && request->method != "HEAD") {
            send_error(fd, 405, {{"Allow", "GET, HEAD"}});
            return;
        }
        shell::AssetResponse response =
            zorvel::serve_asset(assets, origin + request->target, origin);
        // HEAD gets the same head as GET, without the body. The loop ends on a failed send or when
        // the client asked to close.
        if (!send_response(fd, response, request->method == "GET", request->close) ||
            request->close) {
            return;
        }
    }
}

}  // namespace serve_assets
