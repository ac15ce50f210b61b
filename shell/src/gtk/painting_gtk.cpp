#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "app_impl.hpp"

namespace shell::gtk {

namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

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

}  // namespace

// WebKit paints through GL. Without a GPU that GL is a software rasterizer, which compiles each
// shader on the CPU, on the web process's main thread, when the page is first painted: about
// 0.65 s during which no response reaches the page, so the load event waits that long for
// whatever was still loading. Skia's CPU raster paints the same pixels without that, and with
// less memory; layers are still composited in GL, so 3D transforms look as before. Set for the
// web processes that the context starts; an explicit choice of the user's stands.
void choose_painting() {
    if (!gpu_render_node() || software_gl_forced()) {
        g_setenv(kCpuPainting, "1", FALSE);
    }
}

}  // namespace shell::gtk
