// The built-in plug-ins of this folder, and helpers they share. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../app_impl.hpp"
#include "resource_table.hpp"

namespace shell::gtk {

std::unique_ptr<Plugin> path_plugin();
std::unique_ptr<Plugin> event_plugin();
std::unique_ptr<Plugin> webview_plugin();
std::unique_ptr<Plugin> app_plugin();
std::unique_ptr<Plugin> resources_plugin();
std::unique_ptr<Plugin> image_plugin();
std::unique_ptr<Plugin> menu_plugin();

// Sends `event` with `payload` to every page that listens for it.
void emit_event(App& app, const std::string& event, const nlohmann::json& payload);

// The application's resource table, held by its resources plug-in; nullptr without one.
ResourceTable* resource_table(App& app);

// The command's own name, after "<plug-in>.".
inline std::string_view command_of(const Invocation& invocation) {
    std::string_view name = invocation.command();
    return name.substr(name.find('.') + 1);
}

// Rejects `invocation` with the error of `result` and returns true when it is one.
template <typename T>
bool rejected(Invocation& invocation, const Result<T>& result) {
    if (result.is_error()) {
        invocation.reject(result.error().text());
        return true;
    }
    return false;
}

// Resolves `invocation` with the value of `result`, or rejects it with its error.
inline void answer(Invocation& invocation, const Result<nlohmann::json>& result) {
    if (!rejected(invocation, result)) {
        invocation.resolve(result.value());
    }
}

}  // namespace shell::gtk
