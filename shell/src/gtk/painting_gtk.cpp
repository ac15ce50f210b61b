#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "app_impl.hpp"

namespace shell::gtk {

namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
// Either of these says how the user wants the page's layers composited; WebKit reads them itself.
constexpr const char* kCompositingChoices[] = {"WEBKIT_DISABLE_COMPOSITING_MODE",
                                               "WEBKIT_FORCE_COMPOSITING_MODE"};

// A GPU that GL can draw with shows up as a DRM render node this process may open.
bool gpu_render_node() {
    std::unique_ptr<DIR, int (*)(DIR*)> dri(opendir("/dev/dri"), closedir);
    if (!dri) {
        return false;
    }
    while (dirent* entry = readdir(dri.get())) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) {
            continue;
        }
        int fd = openat(dirfd(dri.get()), entry->d_name, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

bool software_gl_forced() {
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    return forced && *forced && std::strcmp(forced, "0") != 0 &&
           g_ascii_strcasecmp(forced, "false") != 0;
}

// The user's own say on compositing: either variable about it, or GL painting asked for, which
// WebKit does only in composited layers.
bool compositing_chosen_by_user() {
    for (const char* name : kCompositingChoices) {
        if (g_getenv(name)) {
            return true;
        }
    }
    const char* painting = g_getenv(kCpuPainting);
    return painting && std::strcmp(painting, "0") == 0;
}

}  // namespace

// WebKit paints and composites through GL. Without a GPU that GL is a software rasterizer, and
// both go wrong there. Painting: the rasterizer compiles each shader on the CPU, on the web
// process's main thread, when the page is first painted: about 0.65 s during which no response
// reaches the page, so the load event waits that long for whatever was still loading; Skia's CPU
// raster paints the same pixels without that, and with less memory. Compositing: the rasterizer
// redraws the whole window at every animation frame (the main button's sparks never stop), which
// keeps one and a half to two cores busy on an idle window, and it crashes the web process now and
// then while songs are made, which loses every song of the page. Without compositing the page is
// painted into one surface and only what changed is painted again; what only layers can show is
// left out there: backdrop filters (the blur behind the cost dialog and the zoom indicator). An
// explicit choice of the user's stands.
Painting choose_painting() {
    Painting painting;
    if (gpu_render_node() && !software_gl_forced()) {
        return painting;
    }
    painting.gl_compositing = compositing_chosen_by_user();
    g_setenv(kCpuPainting, "1", FALSE);
    return painting;
}

}  // namespace shell::gtk
