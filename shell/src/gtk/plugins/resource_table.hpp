// Resources that pages hold by integer handles (images, menus, tray icons). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "shell/result.hpp"

namespace shell {

class Resource {
  public:
    virtual ~Resource() = default;
    // What the resource is, for error texts ("image").
    virtual std::string_view kind() const = 0;
};

class ResourceTable {
  public:
    using Handle = std::uint32_t;

    // Handles start at 1 and are never given twice.
    Handle add(std::shared_ptr<Resource> resource);

    // The resource behind `handle` if it is a T; a clear error when the handle is closed, was
    // never given, or holds something else.
    template <typename T>
    Result<std::shared_ptr<T>> get(Handle handle) const {
        auto found = resources_.find(handle);
        if (found == resources_.end()) {
            return missing(handle);
        }
        auto typed = std::dynamic_pointer_cast<T>(found->second);
        if (!typed) {
            return Error::from_text("resource " + std::to_string(handle) + " is of kind `" +
                                    std::string(found->second->kind()) + "`, expected `" +
                                    std::string(T::kKind) + "`");
        }
        return typed;
    }

    Result<void> close(Handle handle);
    std::size_t size() const { return resources_.size(); }

  private:
    static Error missing(Handle handle);

    std::map<Handle, std::shared_ptr<Resource>> resources_;
    Handle next_ = 1;
};

}  // namespace shell
