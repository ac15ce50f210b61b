// pack-assets <folder> <output.cpp> <function>: packs every regular file below <folder> into
// the C++ source of an asset table, one Brotli stream a file, sorted by path.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "collect_files.hpp"
#include "compress.hpp"
#include "emit_table.hpp"

namespace {

// An empty file is accepted here and read as zero bytes; only a file that fails to open is
// refused.
shell::Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& location) {
    std::ifstream in(location, std::ios::binary);
    if (!in) {
        return shell::Error::from_text("pack-assets: cannot open " + location.string());
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Only bad() is checked: it marks a failed read, while reaching the end of the file is normal.
    if (in.bad()) {
        return shell::Error::from_text("pack-assets: cannot read " + location.string());
    }
    return bytes;
}

shell::Result<void> write_file(const std::filesystem::path& location, const std::string& text) {
    std::ofstream out(location, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first makes a failed flush show up in the stream's state before it is checked.
    out.close();
    if (!out) {
        return shell::Error::from_text("pack-assets: cannot write " + location.string());
    }
    return {};
}

// Files are packed in the order collect_files sorted them, and the emitted table keeps that order.
// The first file that fails to read or compress stops the pack before any output is written.
shell::Result<void> pack(const std::filesystem::path& folder, const std::filesystem::path& output,
                         std::string_view function) {
    std::vector<pack_assets::SourceFile> sources = SHELL_TRY(pack_assets::collect_files(folder));
    std::vector<pack_assets::PackedFile> packed;
    packed.reserve(sources.size());
    for (const pack_assets::SourceFile& source : sources) {
        std::vector<std::uint8_t> bytes = SHELL_TRY(read_file(source.location));
        // Each record keeps the file's uncompressed size next to its compressed stream.
        packed.push_back(
            {source.path, SHELL_TRY(pack_assets::brotli_compress(bytes)), bytes.size()});
    }
    return write_file(output, pack_assets::emit_table(function, packed));
}

}  // namespace

int main(int argc, char** argv) {
    // The tool takes exactly three arguments. It exits with 2 for wrong usage and 1 when packing
    // fails.
    if (argc != 4) {
        std::fputs("usage: pack-assets <folder> <output.cpp> <function>\n", stderr);
        return 2;
    }
    shell::Result<void> done = pack(argv[1], argv[2], argv[3]);
    if (done.is_error()) {
        std::fprintf(stderr, "%s\n", done.error().text().c_str());
        return 1;
    }
    return 0;
}
