// The HTTP client of one exchange: a libcurl easy handle with the relay's settings, which every
// request of the exchange shares: HTTP/1.1 over http and https only, no proxy, a connect
// time-out of 30 s, TLS verified against the configured roots and nothing else, no content
// decoding and no redirects by libcurl (the relay does both itself), the configured connect-to
// entries. Nothing is shared with other clients. The exchange's thread only.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "curl_handles.hpp"
#include "relay_config.hpp"
#include "root_store.hpp"
#include "shell/result.hpp"

namespace zorvel {

class Client {
  public:
    // `config` must outlive the client.
    static shell::Result<Client> create(const RelayConfig& config);

    CURL* handle() const { return easy_.get(); }

    // libcurl's text of `code`, the failure of the last transfer.
    std::string error_text(CURLcode code) const;
    // Before each transfer: no text of an earlier one is left.
    void clear_error() { error_buffer_[0] = '\0'; }

  private:
    Client(Easy easy, SharedRoots roots);

    Easy easy_;
    // libcurl writes into it; it must not move with the client.
    std::unique_ptr<char[]> error_buffer_;
    SharedRoots roots_;  // the TLS contexts of the handle refer to its store
    List connect_to_;
};

}  // namespace zorvel
