// The roots that the relay's TLS connections trust, read once per process and shared: OpenSSL's
// reading of a full root bundle costs more than a small exchange itself. Any thread.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace zorvel {

class SharedRoots {
  public:
    // The store for the PEM text `pem`, read on first use; later calls with the same text share
    // it. A text without certificates gives a store that trusts nothing.
    static SharedRoots for_pem(std::string_view pem);

    // Lets every TLS connection of `easy` trust exactly these roots. False when libcurl's TLS
    // library cannot take a store of its own; the caller then hands over the PEM text instead.
    // The roots must outlive the transfers of `easy`.
    bool install(CURL* easy) const;

    // How many PEM texts this process has read into stores so far.
    static std::size_t reads();

  private:
    struct Store;
    explicit SharedRoots(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    std::shared_ptr<Store> store_;
};

}  // namespace zorvel
