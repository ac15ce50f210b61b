/*
 * Owns the application's ResourceTable inside the "resources" plug-in and answers
 * "resources.close". Other code reaches that table through resource_table, which searches the
 * registered plug-ins.
 */
#include "arg_decoders.hpp"
#include "plugins_gtk.hpp"

namespace shell::gtk {

namespace {

class ResourcesPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "resources"; }

    bool invoke(App&, Invocation& invocation) override {
        if (invocation.command() != "resources.close") {
            return false;
        }
        // A missing or non-integer "rid" rejects the invocation, which still counts as handled.
        auto rid = Args(invocation).required<std::uint32_t>("rid");
        if (rejected(invocation, rid)) {
            return true;
        }
        // Closing drops the table's reference; the resource itself ends once no other holder keeps
        // a shared_ptr to it.
        auto closed = table.close(rid.value());
        if (!rejected(invocation, closed)) {
            invocation.resolve(nullptr);
        }
        return true;
    }

    ResourceTable table;
};

}  // namespace

std::unique_ptr<Plugin> resources_plugin() {
    return std::make_unique<ResourcesPlugin>();
}

ResourceTable* resource_table(App& app) {
    for (auto& plugin : app.impl().plugins) {
        // The first ResourcesPlugin among the registered plug-ins supplies the table.
        if (auto* resources = dynamic_cast<ResourcesPlugin*>(plugin.get())) {
            return &resources->table;
        }
    }
    return nullptr;
}

}  // namespace shell::gtk
