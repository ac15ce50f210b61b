#include "shell/access.hpp"

namespace shell {

bool AccessRules::allows(std::string_view, std::string_view, bool) const { return false; }

}  // namespace shell
