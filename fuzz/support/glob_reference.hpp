// A plain glob matcher to hold the shell's against: "*" any run of bytes, "?" one byte, every
// other byte itself. Dynamic programming over pattern and text, so it cannot be clever wrong.
#pragma once

#include <string_view>
#include <vector>

namespace fuzzing {

inline bool glob_reference(std::string_view pattern, std::string_view text) {
    // row[j]: the pattern so far matches the first j bytes of the text.
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        if (p == '*') {
            char reached = 0;
            for (std::size_t j = 0; j <= text.size(); ++j) {
                reached = reached || row[j];
                next[j] = reached;
            }
        } else {
            for (std::size_t j = 1; j <= text.size(); ++j) {
                next[j] = row[j - 1] && (p == '?' || p == text[j - 1]);
            }
        }
        row.swap(next);
    }
    return row[text.size()] != 0;
}

}  // namespace fuzzing
