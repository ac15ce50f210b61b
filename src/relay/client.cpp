/*
 * Builds the HTTP client of one exchange. create runs libcurl's global set-up, makes an easy
 * handle and sets every relay option on it once, so later hops change only the request. The error
 * buffer lives on the heap, so libcurl's pointer to it stays valid when the Client moves.
 * error_text prefers the buffer's text over libcurl's generic text for the code.
 */
#include "client.hpp"

namespace zorvel {

namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr long kReadBufferSize = 256 * 1024;

}  // namespace

Client::Client(Easy easy, SharedRoots roots)
    : easy_(std::move(easy)),
      error_buffer_(std::make_unique<char[]>(CURL_ERROR_SIZE)),
      roots_(std::move(roots)) {}

shell::Result<Client> Client::create(const RelayConfig& config) {
    if (CURLcode init = curl_global_setup(); init != CURLE_OK) {
        return shell::Error::from_text(std::string("HTTP client set-up: ") +
                                       curl_easy_strerror(init));
    }
    Easy easy(curl_easy_init());
    if (!easy) {
        return shell::Error::from_text("the HTTP client could not be created");
    }
    Client client(std::move(easy), SharedRoots::for_pem(config.roots_pem));
    CURL* h = client.handle();
    client.clear_error();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, client.error_buffer_.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy string turns off any proxy, including one taken from environment variables.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBufferSize);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the configured roots: none of the machine's certificate folders.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    // When the shared root store cannot be installed on the handle, the PEM text is passed as a
    // blob that libcurl copies, so the configured roots still apply.
    if (!client.roots_.install(h)) {
        curl_blob roots{const_cast<char*>(config.roots_pem.data()), config.roots_pem.size(),
                        CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
    }
    for (const std::string& entry : config.connect_to) {
        append(client.connect_to_, entry);
    }
    // The list is null when no entry was appended, and then no connect-to option is set.
    if (client.connect_to_) {
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, client.connect_to_.get());
    }
    return client;
}

std::string Client::error_text(CURLcode code) const {
    std::string text = error_buffer_[0] != '\0' ? error_buffer_.get() : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace zorvel
