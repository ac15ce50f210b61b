// Whether GDK talks to a Wayland compositor: some answers that X11 gives exist nowhere there.
// Main thread only.
#pragma once

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace shell::gtk {

inline bool on_wayland(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

}  // namespace shell::gtk
