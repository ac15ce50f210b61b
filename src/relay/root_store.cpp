#include "root_store.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <mutex>
#include <string>

namespace zorvel {

namespace {

std::atomic<std::size_t> read_count{0};

}  // namespace

struct SharedRoots::Store {
    explicit Store(std::string_view pem) : text(pem), x509(X509_STORE_new()) {
        if (x509 == nullptr) {
            throw std::bad_alloc();
        }
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        STACK_OF(X509_INFO)* infos =
            bio != nullptr ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
        for (int i = 0; infos != nullptr && i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO* info = sk_X509_INFO_value(infos, i);
            if (info->x509 != nullptr) {
                X509_STORE_add_cert(x509, info->x509);
            }
            if (info->crl != nullptr) {
                X509_STORE_add_crl(x509, info->crl);
            }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        BIO_free(bio);
        ERR_clear_error();
        // What libcurl sets on the roots it reads itself: chains may end at any trusted
        // certificate, and trusted issuers come before those a server sends along.
        X509_STORE_set_flags(x509, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    }
    ~Store() { X509_STORE_free(x509); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::string text;
    X509_STORE* x509;
};

SharedRoots SharedRoots::for_pem(std::string_view pem) {
    // One bundle in a program; the tests switch between a few. The latest one is kept.
    static std::mutex mutex;
    static std::shared_ptr<Store> latest;
    std::lock_guard lock(mutex);
    if (!latest || latest->text != pem) {
        latest = std::make_shared<Store>(pem);
        ++read_count;
    }
    return SharedRoots(latest);
}

std::size_t SharedRoots::reads() {
    return read_count.load();
}

bool SharedRoots::install(CURL* easy) const {
    // Called for each connection once libcurl has set up its TLS context: the context's own,
    // empty store gives way to the shared one (which it takes a reference of).
    auto swap_store = +[](CURL*, void* ssl_ctx, void* store) -> CURLcode {
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
        return CURLE_OK;
    };
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, swap_store) != CURLE_OK) {
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store_->x509);
    return true;
}

}  // namespace zorvel
