#include "app_impl.hpp"
#include "shell/opener.hpp"

namespace shell {

namespace {

class Opener final : public Plugin {
  public:
    std::string_view name() const override { return "opener"; }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() {
    return std::make_unique<Opener>();
}

}  // namespace shell
