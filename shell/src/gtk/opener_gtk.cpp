/*
 * A plug-in named opener with two commands. opener.open_url hands an address to the system's
 * default handler, but only after the app's access settings report no problem with it.
 * opener.reveal_item shows an existing path in its folder. The plug-in also offers the embedded
 * opener links script as a page script, and returns false for any other command.
 */
#include <gio/gio.h>

#include "app_impl.hpp"
#include "default_handler_gtk.hpp"
#include "embedded_opener_links_js.hpp"
#include "reveal_gtk.hpp"
#include "shell/args.hpp"
#include "shell/opener.hpp"

namespace shell {

namespace {

class Opener final : public Plugin {
  public:
    std::string_view name() const override { return "opener"; }

    std::vector<std::string> page_scripts() const override {
        return {std::string(embedded_opener_links_js_text())};
    }

    // Both commands return true whether they resolve or reject, which marks the command as
    // handled; false means the command is not this plug-in's.
    bool invoke(App& app, Invocation& invocation) override {
        const std::string& command = invocation.command();
        Args args(invocation);
        if (command == "opener.open_url") {
            auto url = args.required<std::string>("url");
            if (url.is_error()) {
                invocation.reject(url.error().text());
                return true;
            }
            // A problem from the access check refuses the address before anything is launched, and
            // the rejection ends with that problem's text.
            if (auto problem = gtk::external_address_problem(app.context().access, url.value())) {
                invocation.reject("opener.open_url: not allowed to open " +
                                  gtk::shown_address(url.value()) + ": " + *problem);
                return true;
            }
            answer(invocation, gtk::open_with_default_handler(url.value()));
            return true;
        }
        if (command == "opener.reveal_item") {
            auto path = args.required<std::string>("path");
            if (path.is_error()) {
                invocation.reject(path.error().text());
                return true;
            }
            // G_FILE_TEST_EXISTS accepts directories as well as regular files, so either can be
            // revealed; only a missing path is refused.
            if (!g_file_test(path.value().c_str(), G_FILE_TEST_EXISTS)) {
                invocation.reject("opener.reveal_item: no such file: " + path.value());
                return true;
            }
            gtk::reveal_in_folder(path.value());
            invocation.resolve(nullptr);
            return true;
        }
        return false;
    }

  private:
    // Turns a launch result into the answer: the error's text as the rejection, or null on
    // success.
    static void answer(Invocation& invocation, Result<void> result) {
        if (result.is_error()) {
            invocation.reject(result.error().text());
        } else {
            invocation.resolve(nullptr);
        }
    }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() {
    return std::make_unique<Opener>();
}

}  // namespace shell
