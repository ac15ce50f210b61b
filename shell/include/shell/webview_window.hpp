// Builds a window with one webview. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace shell {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct InitScript {
    std::string source;
    bool main_frame_only = false;  // not honoured: scripts run in every frame
};

// Handle of a built window; the shell keeps the window alive, the handle may be dropped.
struct WindowHandle {
    std::string label;
};

class WebviewWindowBuilder {
  public:
    // `start_page` is a path relative to the app origin ("index.html").
    WebviewWindowBuilder(App& app, std::string label, std::string start_page);

    WebviewWindowBuilder& title(std::string title);
    WebviewWindowBuilder& inner_size(double width, double height);
    WebviewWindowBuilder& min_inner_size(double width, double height);
    WebviewWindowBuilder& maximized(bool maximized);
    WebviewWindowBuilder& background_color(Color color);
    WebviewWindowBuilder& initialization_script(std::string source, bool main_frame_only);

    // Validates the label, prepares the webview (shell scripts, app origin, bridge), creates the
    // native window and its webview and starts the navigation to the start page.
    Result<WindowHandle> build();

    struct Settings {
        std::string label;
        std::string start_page;
        std::string title = "Window";
        double width = 800, height = 600;
        double min_width = 0, min_height = 0;
        bool maximized = false;
        Color background{255, 255, 255, 255};
        std::vector<InitScript> scripts;
    };

  private:
    App& app_;
    Settings settings_;
};

}  // namespace shell
