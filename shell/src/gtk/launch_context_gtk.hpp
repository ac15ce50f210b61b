// Programs started on the user's behalf (a browser, a mail program, a file manager) come up in
// front only when told which input asked for them: on X11 a startup id that carries the time of
// that input, on Wayland an activation token. Without one, a desktop that guards against focus
// stealing leaves an already running browser behind the window, and the click seems to do
// nothing. Main thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

// One launch, prepared before it happens: the display's launch context, stamped with the time of
// the triggering input, and the startup id or activation token made for `program`. `event_time`
// is the time of the input event that asked for the launch, 0 when the caller has none at hand:
// then the event being handled now counts, else (X11) the last key or button press that the
// window saw, which is the click in the page that led here. No id is made for a program whose
// desktop entry does not announce startup notification, as GIO would make none either.
class PreparedLaunch {
  public:
    PreparedLaunch(GAppInfo* program, GFile* target, std::uint32_t event_time);

    // The context to hand to GIO: its startup id is the one made here, so the X11 id and the
    // Wayland token reach the program once, through GIO's own channels (DESKTOP_STARTUP_ID, the
    // D-Bus activation's platform data) and, on Wayland, XDG_ACTIVATION_TOKEN. Null without a
    // display.
    GAppLaunchContext* context() const { return context_.get(); }
    // Empty when the display gives none.
    const std::string& startup_id() const { return startup_id_; }
    // Tells the desktop that the program will not come after all (ends the X11 busy cursor).
    void failed();

  private:
    GObjectPtr<GAppLaunchContext> context_;
    std::string startup_id_;
};

// The time of the input that asked for a launch, as `PreparedLaunch` takes it; 0 when there is
// none to tell. Taken when the request comes in, for launches that happen later.
std::uint32_t launch_time(std::uint32_t event_time = 0);

// Starts the default program for `uri` (its scheme's, else its file type's), raised as above.
Result<void> launch_default_for_uri(const std::string& uri, std::uint32_t event_time = 0);

}  // namespace shell::gtk
