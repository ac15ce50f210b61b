/*
 * Checks the packed asset table end to end. It compares the table generated by the packing tool
 * with the fixture folder it was built from, exercises AssetTable's lookups and iteration, and
 * tests brotli_decode on its own. Records are Brotli streams sorted by path, each with its
 * unpacked size beside it. get decompresses a record on demand and treats any stream that does not
 * decode cleanly as absent.
 */
#include "asset_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "brotli_decode.hpp"
#include "empty_site_table.hpp"
#include "fixture_site_table.hpp"
#include "test_table.hpp"

namespace zorvel {
namespace {

using testing::bytes_of;
using testing::compress;
using testing::TestTable;

// Loads every regular file under root into a map keyed like the table: "/" followed by the
// forward-slash relative path. The result can then be compared with the unpacked records directly.
std::map<std::string, std::vector<std::uint8_t>> read_folder(const std::filesystem::path& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files["/" + entry.path().lexically_relative(root).generic_string()] = {
                std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return files;
}

// The packer's output holds exactly the folder's files, each one stream of its bytes, sorted.
TEST(PackAssets, TableHoldsExactlyTheFolderFilesRoundTripped) {
    const auto expected = read_folder(FIXTURE_SITE);
    // Keeps an empty or wrong fixture folder from making the comparison pass trivially. The named
    // files cover a non-ASCII name with a space, a dot file and an empty file.
    ASSERT_GE(expected.size(), 9u);
    ASSERT_TRUE(
        expected.contains("/assets/gr\xC3\xBC\xC3\x9F"
                          "e datei.bin"));
    ASSERT_TRUE(expected.contains("/assets/.hidden"));
    ASSERT_TRUE(expected.contains("/assets/empty.txt"));

    std::span<const AssetRecord> records = fixture_site_table();
    std::map<std::string, std::vector<std::uint8_t>> packed;
    // A strict less-than between neighbours checks order and uniqueness in a single pass.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(records[i - 1].path, records[i].path) << "records must be sorted, unique";
        }
        std::optional<std::vector<std::uint8_t>> bytes = brotli_decode(records[i].data);
        ASSERT_TRUE(bytes) << records[i].path << " is not one complete Brotli stream";
        // The stored size must equal the decoded length exactly, even though decoding does not
        // depend on it.
        EXPECT_EQ(records[i].size, bytes->size()) << records[i].path;
        packed[std::string(records[i].path)] = std::move(*bytes);
    }
    EXPECT_EQ(packed, expected);
}

TEST(PackAssets, EmptyFolderGivesEmptyTable) {
    EXPECT_TRUE(empty_site_table().empty());
}

TEST(PackAssets, MissingFolderFailsTheBuildStep) {
    auto out = std::filesystem::temp_directory_path() / "pack-assets-missing-test.cpp";
    // Runs the packing tool on a folder that cannot exist. It must exit non-zero and must not
    // create the output file.
    std::string command = std::string("\"") + PACK_ASSETS + "\" /nonexistent/zorvel-site \"" +
                          out.string() + "\" table 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(AssetTable, GetDecompressesTheRecordOfAnExactKey) {
    AssetTable table(fixture_site_table());
    table.setup();
    auto start = table.get("/index.html");
    ASSERT_TRUE(start);
    EXPECT_EQ(testing::text_of(*start), "<!doctype html><title>start</title>\n");
    // Each call decodes into a buffer of its own.
    auto again = table.get("/index.html");
    ASSERT_TRUE(again);
    // Distinct data pointers show that the second call got a fresh buffer, not a shared one.
    EXPECT_NE(start->data(), again->data());

    auto empty = table.get("/assets/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Lookups are exact. No leading "/" is added, case is not folded and a trailing slash is not
    // trimmed. A directory such as "/assets" has no record of its own.
    for (std::string_view key : {"index.html", "/Index.html", "/index.html/", "/", "",
                                 "/zorvel-tune", "/assets", "/zzz"}) {
        EXPECT_FALSE(table.get(key)) << "key \"" << key << "\"";
    }
    EXPECT_TRUE(table.csp_hashes("/index.html").empty());
}

TEST(AssetTable, ForEachGivesEveryPathWithItsStoredBytes) {
    AssetTable table(fixture_site_table());
    std::vector<std::string> paths;
    table.for_each([&](std::string_view path, std::span<const std::uint8_t> stored) {
        paths.emplace_back(path);
        auto record = std::ranges::find(fixture_site_table(), path, &AssetRecord::path);
        ASSERT_NE(record, fixture_site_table().end());
        // for_each hands out the stored compressed bytes in place, with the record's own address
        // and length, not a decoded copy.
        EXPECT_EQ(stored.data(), record->data.data());
        EXPECT_EQ(stored.size(), record->data.size());
    });
    EXPECT_EQ(paths.size(), fixture_site_table().size());
}

TEST(AssetTable, UndecodableStreamCountsAsMissing) {
    std::vector<std::uint8_t> good = compress("a fairly long text that compresses into a stream");
    // Dropping two bytes leaves an incomplete stream, and the zero byte adds data after a complete
    // one. Both must count as missing, as must non-Brotli bytes and an empty record.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0x00);
    TestTable t({{"/good", good},
                 {"/garbage", bytes_of("\xFF\xFF\xFF\xFF not brotli")},
                 {"/truncated", truncated},
                 {"/trailing", trailing},
                 {"/empty", {}}});
    EXPECT_TRUE(t.table().get("/good"));
    for (std::string_view key : {"/garbage", "/truncated", "/trailing", "/empty"}) {
        EXPECT_FALSE(t.table().get(key)) << key;
    }
}

TEST(BrotliDecode, GrowsItsBufferForHighlyCompressedStreams) {
    // Five million identical bytes compress to a very small stream. The decoder therefore cannot
    // size its output from the input and has to grow its buffer.
    std::string big(5'000'000, 'z');
    auto decoded = brotli_decode(compress(big));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), big.size());
    EXPECT_EQ(testing::text_of(*decoded), big);
}

// The size that the table records only sizes the buffer: a wrong one still gives the file.
TEST(BrotliDecode, ExpectedSizeNeverChangesTheResult) {
    const std::string text(100'000, 'q');
    const std::vector<std::uint8_t> stream = compress(text);
    // Covers a zero hint, a hint off by one in either direction, the exact size and a hint far too
    // large.
    for (std::size_t expected : {std::size_t{0}, std::size_t{1}, text.size() - 1, text.size(),
                                 text.size() + 1, 3 * text.size()}) {
        auto decoded = brotli_decode(stream, expected);
        ASSERT_TRUE(decoded) << expected;
        EXPECT_EQ(testing::text_of(*decoded), text) << expected;
    }
    std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 2);
    // A correct size hint does not rescue an incomplete stream.
    EXPECT_FALSE(brotli_decode(truncated, text.size()));
}

}  // namespace
}  // namespace zorvel
