#include "addon_text.hpp"

#include "embedded_addon_js.hpp"

namespace zorvel {

std::string addon_text() {
    auto bytes = embedded_addon_js();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace zorvel
