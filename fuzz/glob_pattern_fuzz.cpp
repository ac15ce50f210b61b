// The access rules' glob patterns: for any pattern and text, matching agrees with a plain
// reference matcher, and a compiled pattern keeps its source.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "glob_reference.hpp"
#include "property.hpp"
#include "shell/access.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(256);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const shell::GlobPattern glob = shell::GlobPattern::compile(pattern);
    PROPERTY(glob.source() == pattern, "the source was not kept");
    const bool expected = fuzzing::glob_reference(pattern, text);
    PROPERTY(glob.matches(text) == expected, "pattern of %zu bytes %s a text of %zu bytes",
             pattern.size(), expected ? "does not match" : "matches", text.size());
    return 0;
}
