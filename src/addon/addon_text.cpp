#include "addon_text.hpp"

#include "embedded_addon_js.hpp"

namespace zorvel {

std::string addon_text() {
    return std::string(embedded_addon_js_text());
}

}  // namespace zorvel
