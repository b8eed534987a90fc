// The grep window's hit records and the texts made of them.
#include "GrepHits.h"

#include "GrepStrm.h"
#include "StrUtils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace grep {

int32_t TGrepResults::FileHits(int64_t first, int32_t reported) const {
    const int64_t recorded = HitCount() - first;
    // The count runs from `first` to the end of the hit list, so it is right only while this
    // file's hits are the last ones recorded: with first 10, 13 hits held and 0 reported, the file
    // gets 3. A count above the 32-bit range is capped.
    if (reported <= 0 && recorded > 0) return static_cast<int32_t>(std::min<int64_t>(recorded, INT32_MAX));
    return reported;
}

int64_t TGrepResults::AddFile(const std::string& path, int32_t lineCount, int64_t firstHit, int32_t hitCount) {
    FFiles.push_back({path, lineCount, firstHit, hitCount});
    return static_cast<int64_t>(FFiles.size()) - 1;
}

// The pointer leads into the vector, so a later AddFile or Clear may leave it dangling.
const TGrepFile* TGrepResults::File(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(FFiles.size())) return nullptr;
    return &FFiles[static_cast<size_t>(index)];
}

const int32_t* TGrepResults::LineCountOf(const std::string& path) const {
    for (const TGrepFile& f : FFiles)
        if (f.Path == path) return &f.LineCount;
    return nullptr;
}

// The index is not checked here; the caller must pass one below HitCount().
std::string TGrepResults::HitText(size_t index) const {
    const TGrepHit& h = FHits[index];
    return FBinary ? "Offset " + std::to_string(h.Offset) : "Line " + std::to_string(h.LineNumber);
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string BaseName(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

void AppendFileNodeText(std::string& out, const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t at = out.size();
    out.append(path, slash == std::string::npos ? 0 : slash + 1);
    // Starts at `at`, so the texts already in the buffer stay as they are.
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
}

TPlaceholderText PlaceholderText(int64_t first, int64_t count) {
    // Made whenever the tree asks for the text, so the common case skips
    // the formatter.
    TPlaceholderText t;
    int n = 0;
    if (first < 1000000000 && count >= 0 && count < 1000000000) {
        for (int64_t x : {first, count}) {
            // Digits are filled from the right, which leaves leading zeros: first 42 and count 7
            // give "000000042000000007". No ending 0 is written on this path, so readers must go
            // by Size.
            for (int i = 8; i >= 0; --i, x /= 10) t.Text[n + i] = static_cast<char>('0' + x % 10);
            n += 9;
        }
    } else {
        // Two 64-bit numbers take at most 40 characters, so they fit the buffer with the ending 0.
        n = std::snprintf(t.Text, sizeof t.Text, "%09lld%09lld", static_cast<long long>(first),
                          static_cast<long long>(count));
    }
    t.Size = n;
    return t;
}

THitRow HitRow(const TGrepHit& hit, bool binary, TFileLines& lines) {
    THitRow row;
    if (binary) {
        // A binary hit's offset is 1-based, while the row shows, and the reader seeks, the 0-based
        // position.
        row.Offset = std::to_string(hit.Offset - 1);
        lines.SetPosition(hit.Offset - 1);
        row.Text = lines.ReadHexLine().substr(9, 255);
    } else {
        row.Line = std::to_string(hit.LineNumber);
        row.Offset = std::to_string(hit.Offset);
        lines.SetPosition(hit.Offset);
        row.Text = TrimText(lines.ReadTextLine());
    }
    return row;
}

THexSelection HexSelection(const TGrepHit& hit) {
    // A hex row: 8 offset digits, blanks and 16 hex pairs up to column 59,
    // then the 16 bytes as characters up to column 75.
    const int64_t a = hit.Offset - 1;
    // For offset 30 and a token of 5 bytes, a is 29: row 1, start 72, and the end 77 is cut to 75.
    const int start = 59 + static_cast<int>(a % 16);
    return {a / 16, start, std::min(75, start + hit.TokenLength)};
}

}  // namespace grep
