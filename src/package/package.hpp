// The application package of Zorvel Tune: fixed configuration, package information, default
// window icon, asset table and access rules.
#pragma once

#include <memory>
#include <string_view>

#include "app_origin.hpp"
#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace zorvel {

inline constexpr std::string_view kProductName = "Zorvel Tune";
inline constexpr std::string_view kVersion = "1.0.0";
// Names the webview's profile folder, where the stored API keys live: never change it.
inline constexpr std::string_view kIdentifier = "com.zarnek.zorveltune";

// Assembles the package from constants around the given asset table. Any failure is fatal.
shell::Context build_context(std::unique_ptr<shell::Assets> assets);

}  // namespace zorvel
