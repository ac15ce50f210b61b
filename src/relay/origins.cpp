/*
 * Hands out the portal origin that the build defines as ZORVEL_PORTAL_ORIGIN.
 */
#include "origins.hpp"

namespace zorvel {

std::string_view portal_origin() {
    return ZORVEL_PORTAL_ORIGIN;
}

}  // namespace zorvel
