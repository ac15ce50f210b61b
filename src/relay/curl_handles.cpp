#include "curl_handles.hpp"

#include <new>

namespace zorvel {

CURLcode curl_global_setup() {
    // Not safe to race, hence the static.
    static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

Url new_url() {
    Url url(curl_url());
    if (!url) {
        throw std::bad_alloc();
    }
    return url;
}

CURLUcode set_url_part(CURLU* url, CURLUPart part, std::string_view text, unsigned flags) {
    if (text.find('\0') != std::string_view::npos) {
        return CURLUE_MALFORMED_INPUT;
    }
    return curl_url_set(url, part, std::string(text).c_str(), flags);
}

std::string url_text(CURLU* url) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        return "(unprintable address)";
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

void append(List& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    // curl_slist_append hands back the head it was given, or a new one if there was none.
    static_cast<void>(list.release());
    list.reset(grown);
}

}  // namespace zorvel
