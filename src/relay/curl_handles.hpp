// libcurl's handles in holders of their own, and the few hand-overs of texts to libcurl that
// need care. Any thread; one handle on one thread at a time.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace zorvel {

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Url = std::unique_ptr<CURLU, UrlFree>;
using List = std::unique_ptr<curl_slist, ListFree>;

// libcurl's global set-up, done once before the first handle; later calls give its outcome.
CURLcode curl_global_setup();

// An empty URL handle.
Url new_url();

// Sets `part` of `url` to `text`. libcurl reads a C string, so a text that holds a NUL would be
// cut short there: it is malformed input instead, and `url` stays as it was.
CURLUcode set_url_part(CURLU* url, CURLUPart part, std::string_view text, unsigned flags);

// The whole address of `url`, for error texts.
std::string url_text(CURLU* url);

// Appends `line` to `list`.
void append(List& list, const std::string& line);

}  // namespace zorvel
