// GNU grep as the oracle of the grep tests: what LC_ALL=C grep -rnbE says
// over the grep window's masks, as the hit list shows it.
#pragma once

#include "support/SpawnToFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace grep_oracle {

namespace fs = std::filesystem;

struct Row {
    std::string file;
    int line;
    int64_t offset;
    std::string text;
    bool operator<(const Row& o) const {
        return std::tie(file, line, offset, text) < std::tie(o.file, o.line, o.offset, o.text);
    }
    bool operator==(const Row& o) const = default;
};

inline std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

inline bool InDotEntry(const std::string& relative) {
    for (size_t at = 0; at < relative.size();) {
        if (relative[at] == '.') return true;
        const size_t slash = relative.find('/', at);
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return false;
}

// What LC_ALL=C grep -rnbE says over the same masks, leaving out what lies
// in a dot-folder (or is a dot-file) inside the tree; GNU grep's own
// --exclude-dir would also apply to the tree's path.
inline std::vector<Row> GnuGrep(const fs::path& tree, const std::string& pattern, bool ignoreCase) {
    std::vector<std::string> argv{"grep", "-rnbE", "--include=*.pas", "--include=*.PAS", "--include=*.txt"};
    if (ignoreCase) argv.push_back("-i");
    argv.insert(argv.end(), {"-e", pattern, tree.string()});
    const fs::path out = qvtest::WorkFolder() / "grep.out";
    EXPECT_EQ(qvtest::SpawnToFile(argv, out.string()), 0);
    std::vector<Row> rows;
    std::istringstream all(qvtest::Read(out));
    const std::string top = tree.string() + "/";
    for (std::string l; std::getline(all, l);) {
        const size_t a = l.find(':'), b = l.find(':', a + 1), c = l.find(':', b + 1);
        const std::string file = l.substr(0, a);
        if (file.rfind(top, 0) != 0 || InDotEntry(file.substr(top.size()))) continue;
        // A tab widens to two columns in the hit list.
        std::string text;
        for (char ch : l.substr(c + 1)) {
            if (ch == '\r') break;
            if (ch == '\t') {
                do text += ' ';
                while (text.size() % 2);
            } else {
                text += ch;
            }
        }
        rows.push_back({file, std::stoi(l.substr(a + 1, b - a - 1)), std::stoll(l.substr(b + 1, c - b - 1)),
                        TrimBlanks(text.substr(0, 1023))});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace grep_oracle
