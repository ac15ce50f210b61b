// Server certificates that the webviews of an app accept for one host although no root of the
// system has signed them: for builds that talk to a test server of their own, never for the
// program as shipped. Main thread only, before the first window is built.
#pragma once

#include <string_view>

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace shell {

// Accepts the certificate in `certificate_pem` when `host` presents exactly it.
Result<void> allow_certificate(App& app, std::string_view host, std::string_view certificate_pem);

}  // namespace shell
