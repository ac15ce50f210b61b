/*
 * Runs one relayed exchange. fetch_exchange opens a budget room and a text sink over it. exchange
 * checks the address, method and page headers, builds one Client and then loops over hops on its
 * handle. Each hop is a fresh Hop attached to the handle, with its request set anew. After the
 * transfer, the hop's flags decide between failing, following the redirect to a resolved location,
 * and finishing the body into the sink. The sink's JSON and the room then leave together, so the
 * budget keeps counting the text.
 */
#include "exchange.hpp"

#include <curl/curl.h>

#include <string_view>
#include <utility>

#include "client.hpp"
#include "curl_handles.hpp"
#include "hop.hpp"
#include "http_syntax.hpp"
#include "redirect.hpp"
#include "relay_text_sink.hpp"
#include "request_headers.hpp"
#include "sigpipe_block.hpp"

namespace zorvel {

namespace {

shell::Error failure(std::string_view where, std::string_view what) {
    return shell::Error::from_text("relay exchange with " + std::string(where) +
                                   " failed: " + std::string(what));
}

// Sets up the request of one hop on the client's handle.
void set_request(CURL* h, CURLU* url, const std::string& method,
                 const std::optional<std::string>& body, const List& headers) {
    curl_easy_setopt(h, CURLOPT_CURLU, url);
    // Each hop resets NOBODY, HTTPGET and the custom method, since the handle keeps whatever the
    // previous hop set.
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || body) {
        if (body) {
            // With its size, so that the body goes out whole, NUL bytes and all.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        }
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
}

// The exchange, its final answer handed to `sink`.
shell::Result<void> exchange(std::string method, const std::string& url,
                             std::optional<std::string> body,
                             const std::optional<PageHeaders>& headers, const RelayConfig& config,
                             RelayTextSink& sink) {
    if (CURLcode init = curl_global_setup(); init != CURLE_OK) {
        return failure(url, std::string("HTTP client set-up: ") + curl_easy_strerror(init));
    }
    Url current = new_url();
    if (CURLUcode bad = set_url_part(current.get(), CURLUPART_URL, url, 0)) {
        return shell::Error::from_text(std::string("relay exchange failed: invalid address: ") +
                                       curl_url_strerror(bad));
    }
    if (!http::is_token(method)) {
        return failure(url, "invalid HTTP method");
    }
    auto lines = request_headers(headers);
    if (lines.is_error()) {
        return failure(url, lines.error().text());
    }
    HeaderLines hop_headers = lines.release_value();
    auto client = Client::create(config);
    if (client.is_error()) {
        return failure(url, client.error().text());
    }
    CURL* h = client.value().handle();

    SigpipeBlock no_sigpipe;
    for (int followed = 0;; ++followed) {
        // followed is the number of redirects already taken; it is passed to the hop and quoted in
        // the too-many-redirects text.
        Hop hop(h, method, followed, config.stall_limit, sink);
        hop.attach();
        List header_list = curl_header_list(hop_headers);
        set_request(h, current.get(), method, body, header_list);

        client.value().clear_error();
        CURLcode code = curl_easy_perform(h);
        // Taken after the transfer, so each failure names the address of the hop that failed,
        // which after redirects is not the page's url.
        const std::string where = url_text(current.get());
        // The hop's own reasons are checked before libcurl's code, so they are reported instead of
        // the code the transfer ended with.
        if (hop.too_many_redirects()) {
            return failure(where, "too many redirects: " + std::to_string(followed) +
                                      " followed, then answer " + std::to_string(hop.status()));
        }
        if (hop.stalled()) {
            return failure(where, "no data arrived for " +
                                      StallWatch::duration_text(config.stall_limit) + " (" +
                                      std::to_string(hop.answer_bytes()) +
                                      " bytes of the answer read)");
        }
        if (hop.read_error()) {
            return failure(where, hop.read_error()->text());
        }
        if (code == CURLE_OUT_OF_MEMORY && !hop.headers_done()) {
            // libcurl's text for a header line over its limit would be "Out of memory".
            return failure(where, "the answer has a header line longer than " +
                                      std::to_string(CURL_MAX_HTTP_HEADER) +
                                      " bytes, the HTTP client's limit");
        }
        // A write error is no failure when the hop reports that it stopped the transfer itself.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && hop.stopped())) {
            return failure(where, client.value().error_text(code));
        }
        if (hop.following()) {
            std::string_view location = http::trim(first_header(hop.headers(), "location")->value);
            if (CURLUcode bad = resolve_location(current.get(), location)) {
                return failure(where,
                               std::string("bad redirect location: ") + curl_url_strerror(bad));
            }
            // The next request's method and headers are adjusted by the status, and the body is
            // dropped, so a redirected request never sends it again.
            prepare_next_request(hop.status(), method, hop_headers);
            body.reset();
            continue;
        }
        // A transfer that ended without an error but also without complete headers gives no answer
        // to relay.
        if (!hop.headers_done()) {
            return failure(where, "the answer ended before its headers did");
        }
        if (auto ended = hop.finish_body(); ended.is_error()) {
            return failure(where, ended.error().text());
        }
        return {};
    }
}

}  // namespace

shell::Result<RelayAnswer> fetch_exchange(std::string method, std::string url,
                                          std::optional<std::string> body,
                                          std::optional<PageHeaders> headers,
                                          const RelayConfig& config) {
    // The room is made before the sink that writes into it, so it can be handed on with the JSON
    // afterwards.
    AnswerBudget::Room room = answer_budget().room();
    RelayTextSink sink(room);
    // On failure the room goes out of scope and gives back what it held at once.
    SHELL_TRY(exchange(std::move(method), url, std::move(body), headers, config, sink));
    std::string json = sink.finish();
    return RelayAnswer{std::move(json), std::move(room)};
}

}  // namespace zorvel
