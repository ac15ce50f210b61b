/*
 * Builds the add-on script from its embedded text by filling in three @…@ placeholders with the
 * portal origin, the home page and the app origin.
 */
#include "addon_text.hpp"

#include "app_origin.hpp"
#include "embedded_addon_js.hpp"

namespace zorvel {

namespace {

void replace_all(std::string& text, std::string_view mark, std::string_view value) {
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
}

}  // namespace

std::string addon_text(std::string_view portal_origin) {
    std::string text(embedded_addon_js_text());
    replace_all(text, "@ZORVEL_PORTAL_ORIGIN@", portal_origin);
    replace_all(text, "@ZORVEL_HOME_PAGE@", ZORVEL_HOME_PAGE);
    replace_all(text, "@ZORVEL_APP_ORIGIN@", kAppOrigin);
    return text;
}

}  // namespace zorvel
