/*
 * Hands out increasing integer handles for shared resources and removes them on close. Unknown
 * handles are all reported with one shared error text.
 */
#include "resource_table.hpp"

namespace shell {

ResourceTable::Handle ResourceTable::add(std::shared_ptr<Resource> resource) {
    Handle handle = next_++;
    resources_.emplace(handle, std::move(resource));
    return handle;
}

Result<void> ResourceTable::close(Handle handle) {
    // erase returns how many entries it removed, so 0 marks a handle that is closed or was never
    // given.
    if (resources_.erase(handle) == 0) {
        return missing(handle);
    }
    return {};
}

Error ResourceTable::missing(Handle handle) {
    return Error::from_text("resource " + std::to_string(handle) +
                            " does not exist: it was closed or never made");
}

}  // namespace shell
