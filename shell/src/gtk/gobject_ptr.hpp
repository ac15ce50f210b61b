// Owning holders for GObject and GLib values.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::gtk {

// Holds one strong reference to a GObject.
template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own.
    static GObjectPtr retain(T* object) {
        if (object) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (auto* o = std::exchange(object_, nullptr)) {
            g_object_unref(o);
        }
    }

  private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Bytes that take over the storage of `value` (a string or a vector): no copy.
template <typename Container>
GBytesPtr bytes_taking(Container value) {
    auto owned = std::make_unique<Container>(std::move(value));
    const auto* data = owned->data();
    std::size_t size = owned->size();
    return GBytesPtr(g_bytes_new_with_free_func(
        data, size, [](gpointer p) { std::unique_ptr<Container>(static_cast<Container*>(p)); },
        owned.release()));
}

}  // namespace shell::gtk
