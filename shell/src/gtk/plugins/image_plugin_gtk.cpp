/*
 * Image commands that store images in the shell's resource table and read them back by handle.
 * from_rgba, from_bytes and from_path decode their arguments into an Icon, store it as an
 * ImageResource and answer with the new handle. rgba and size look up the handle `rid` and answer
 * with the pixel bytes or the width and height.
 */
#include "arg_decoders.hpp"
#include "image_ops.hpp"
#include "plugins_gtk.hpp"

namespace shell::gtk {

namespace {

// Images live in the resource table; a command names one by its handle `rid`.
class ImagePlugin final : public Plugin {
  public:
    std::string_view name() const override { return "image"; }

    bool invoke(App& app, Invocation& invocation) override {
        std::string_view command = command_of(invocation);
        ResourceTable* table = resource_table(app);
        // Without a resource table, the command is rejected and reported as handled.
        if (!table) {
            invocation.reject(invocation.command() + ": the shell has no resource table");
            return true;
        }
        Args args(invocation);
        if (command == "from_rgba" || command == "from_bytes" || command == "from_path") {
            auto image = make(command, invocation, args);
            if (!rejected(invocation, image)) {
                invocation.resolve(
                    table->add(std::make_shared<ImageResource>(image.release_value())));
            }
            return true;
        }
        if (command != "rgba" && command != "size") {
            return false;
        }
        auto rid = args.required<std::uint32_t>("rid");
        if (rejected(invocation, rid)) {
            return true;
        }
        // A failed lookup rejects with the table's own error text.
        auto image = table->get<ImageResource>(rid.value());
        if (rejected(invocation, image)) {
            return true;
        }
        const Icon& pixels = image.value()->image;
        if (command == "rgba") {
            // The bytes go back as stored, 4 per pixel.
            invocation.resolve(pixels.rgba);
        } else {
            invocation.resolve({{"width", pixels.width}, {"height", pixels.height}});
        }
        return true;
    }

  private:
    // Shared builder for the three create commands. from_rgba is the case that falls through, so
    // any other command name would be read as from_rgba.
    static Result<Icon> make(std::string_view command, const Invocation& invocation,
                             const Args& args) {
        if (command == "from_bytes") {
            // The encoded file comes as the raw payload, or as a sequence `bytes`.
            if (invocation.is_bytes()) {
                // A raw byte payload takes precedence; the `bytes` argument is read only when
                // there is none.
                return image_from_bytes(std::get<Bytes>(invocation.payload()));
            }
            auto bytes = SHELL_TRY(args.required<std::vector<std::uint8_t>>("bytes"));
            return image_from_bytes(bytes);
        }
        if (command == "from_path") {
            return image_from_file(SHELL_TRY(args.required<std::string>("path")));
        }
        auto rgba = SHELL_TRY(args.required<std::vector<std::uint8_t>>("rgba"));
        auto width = SHELL_TRY(args.required<std::uint32_t>("width"));
        auto height = SHELL_TRY(args.required<std::uint32_t>("height"));
        return image_from_rgba(std::move(rgba), width, height);
    }
};

}  // namespace

std::unique_ptr<Plugin> image_plugin() {
    return std::make_unique<ImagePlugin>();
}

}  // namespace shell::gtk
