// What the shell needs of an application's assets: the table behind the app origin, and the
// handler that turns one request of the webview into a response. Both are immutable and may be
// called from any thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class Assets {
  public:
    virtual ~Assets() = default;

    // Called once when the application is set up.
    virtual void setup() = 0;
    // The record stored under `key`, decompressed into a fresh buffer; nothing when absent.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // Every record with its stored (compressed) bytes.
    virtual void for_each(
        const std::function<void(std::string_view path, std::span<const std::uint8_t> stored)>&
            visit) const = 0;
    // Content-security hashes of an HTML record; asked only when a policy is configured.
    virtual std::vector<std::string> csp_hashes(std::string_view html_path) const = 0;
};

struct AssetResponse {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Serves one request to the app origin. `uri` is the full request address; `app_origin` is the
// origin the webview was started on (e.g. "zorvel://app.localhost").
using AssetHandler = std::function<AssetResponse(const Assets& assets, std::string_view uri,
                                                 std::string_view app_origin)>;

}  // namespace shell
