#include "bridge_gtk.hpp"

namespace shell::gtk {

void attach_bridge(App::Impl&, WebKitUserContentManager*, WindowHost&) {}

}  // namespace shell::gtk
