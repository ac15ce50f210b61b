// GDK pictures of the shell's RGBA images (window and tray icons). Main thread only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gobject_ptr.hpp"
#include "shell/context.hpp"

namespace shell::gtk {

// A copy of `image` as a pixbuf; empty when its pixels do not fill its size.
GObjectPtr<GdkPixbuf> pixbuf_of(const Icon& image);

}  // namespace shell::gtk
