// One running program per profile: two programs on one profile would each keep a copy of the
// pages' storage and lose the other's writes. The first program of a profile holds a lock on its
// data folder and, where there is a session bus, the application's name on it; a later start on
// that profile brings the first program's window to the front and ends. Main thread only.
#pragma once

#include <gio/gio.h>

#include <string>

#include "gobject_ptr.hpp"

namespace shell {
struct Config;
}

namespace shell::gtk {

class ProfileLock {
  public:
    ProfileLock() = default;
    explicit ProfileLock(int fd) : fd_(fd) {}
    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&& other) noexcept;
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    ~ProfileLock();

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// What the first program of a profile keeps for as long as it runs.
struct InstanceClaim {
    ProfileLock lock;                      // not held where the folder could not be opened
    GObjectPtr<GApplication> application;  // none without a session bus
};

// Called with the first program's windows when a later start asks for them, with the startup
// id or activation token that the later start was given by the desktop (or none).
using PresentWindows = void (*)(void* data, const char* startup_id);

// Claims `data_folder` (file-system bytes) for this program. Should another program hold it, a
// start that reaches that program over the session bus asks it to show its window and ends the
// process with 0; one that cannot reach it says so on standard error and ends with 1. Call it
// before GTK is initialized, which takes the desktop's startup id out of the environment.
InstanceClaim claim_instance(const Config& config, const std::string& data_folder,
                             PresentWindows present, void* data);

}  // namespace shell::gtk
