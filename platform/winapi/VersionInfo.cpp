// The version service over VS_VERSIONINFO; see VersionInfo.h.
#include "winapi/VersionInfo.h"

#include "rtl/Ansi.h"
#include "winapi/ModuleResources.h"

#include <cstring>
#include <vector>

namespace winapi {

namespace {

// VS_VERSIONINFO holds 16-bit lengths; a resource claiming more than this is
// not one.
constexpr uint32_t kMaxVersionResource = 0x10000 + 16;

// Picked once per buffer from the root key, then passed to each ParseBlock call. Wide has a 6-byte
// header (length, value length, type), Narrow a 4-byte one without the type.
enum class Form { None, Wide, Narrow };

// Offsets count from the start of the buffer, not of the block. After a successful parse, start <
// valueOff <= children <= end; children equals end when nothing follows the value.
struct Block {
    size_t start = 0, end = 0;
    std::string key;  // ASCII-folded to lower case for comparison
    size_t valueOff = 0, valueBytes = 0;
    uint32_t valueLen = 0;  // as reported: characters for text, bytes otherwise
    bool text = false;
    size_t children = 0;
};

size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// Non-ASCII units all become 0x7F, so keys that differ only in such characters compare equal.
char Fold(char16_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c < 0x80 ? static_cast<char>(c) : '\x7f';
}

// Parses the block at `start`, which must lie inside [start, parentEnd).
// Returns false for a block that ends the walk.
bool ParseBlock(const bytes::TByteView& b, Form form, size_t start, size_t parentEnd, Block& out) {
    size_t header = form == Form::Wide ? 6 : 4;
    // The first test must come first: it keeps the unsigned subtraction after it from wrapping.
    if (start >= parentEnd || parentEnd - start < header || !b.Holds(start, header)) return false;
    size_t length = b.U16(start);
    // The length counts the header too, so end lies past start and a walk over siblings moves on.
    // A length of 0 is refused here.
    if (length < header || length > parentEnd - start) return false;
    out = Block{};
    out.start = start;
    out.end = start + length;
    uint32_t valueLength = b.U16(start + 2);
    size_t p = start + header;
    if (form == Form::Wide) {
        out.text = b.U16(start + 4) == 1;
        // The key's NUL must lie inside the block; a key that reaches the end without one rejects
        // the block.
        for (;;) {
            if (p + 2 > out.end) return false;
            char16_t c = static_cast<char16_t>(b.U16(p));
            p += 2;
            if (!c) break;
            out.key.push_back(Fold(c));
        }
        out.valueBytes = out.text ? size_t(valueLength) * 2 : valueLength;
    } else {
        out.text = true;
        for (;;) {
            if (p + 1 > out.end) return false;
            char c = static_cast<char>(b.U8(p++));
            if (!c) break;
            out.key.push_back(Fold(static_cast<unsigned char>(c)));
        }
        out.valueBytes = valueLength;
    }
    // Padding may point past a block that ends with its key: a length of 38 aligns to 40 and is
    // pulled back to 38, leaving an empty value.
    out.valueOff = std::min(Align4(p), out.end);
    // Some writers count a text value in bytes: never let it run past the block.
    out.valueBytes = std::min(out.valueBytes, out.end - out.valueOff);
    // Recomputed from the clamped bytes, not copied from the header. A wide text of 8 bytes
    // wrongly counted as 8 characters is doubled to 16, cut to 8 at the block's end and reported
    // as 4.
    out.valueLen = form == Form::Wide && out.text ? static_cast<uint32_t>(out.valueBytes / 2)
                                                  : static_cast<uint32_t>(out.valueBytes);
    out.children = std::min(Align4(out.valueOff + out.valueBytes), out.end);
    return true;
}

// Compares 16 characters, so the terminating NUL must match as well. Unlike path look-ups, this
// test is case-sensitive.
Form DetectForm(const bytes::TByteView& b) {
    static const char kKey[] = "VS_VERSION_INFO";
    if (b.Holds(6, 32)) {
        bool wide = true;
        for (size_t i = 0; i < 16 && wide; ++i) wide = b.U16(6 + 2 * i) == static_cast<unsigned char>(kKey[i]);
        if (wide) return Form::Wide;
    }
    if (b.Holds(4, 16) && std::memcmp(b.Span(4, 16).data(), kKey, 16) == 0) return Form::Narrow;
    return Form::None;
}

// The root block of a buffer, or false when the buffer holds none.
bool Root(const bytes::TByteView& b, Form& form, Block& root) {
    form = DetectForm(b);
    if (form == Form::None) return false;
    return ParseBlock(b, form, 0, b.Size(), root);
}

// Goes down one level per path component, starting at the root: "\VarFileInfo\Translation" takes
// two searches, while "\" or an empty path yields the root itself.
bool FindPath(const bytes::TByteView& b, const std::string& path, Form& form, Block& found) {
    Block cur;
    if (!Root(b, form, cur)) return false;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '\\') {
            ++i;
            continue;
        }
        size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        std::string part;
        for (size_t k = i; k < j; ++k) part.push_back(Fold(static_cast<unsigned char>(path[k])));
        i = j;
        bool hit = false;
        // Each child is at least a header long, so `pos` strictly grows.
        for (size_t pos = cur.children; pos < cur.end;) {
            Block child;
            // A bad child fails the whole look-up, even if a match might follow: without its
            // length the next sibling cannot be located.
            if (!ParseBlock(b, form, pos, cur.end, child)) return false;
            if (child.key == part) {
                // The first match wins among duplicate keys, and its end now bounds the next
                // level.
                cur = child;
                hit = true;
                break;
            }
            pos = Align4(child.end);
        }
        if (!hit) return false;
    }
    found = cur;
    return true;
}

// The version resource of a file: the bytes of its root block.
std::optional<std::vector<uint8_t>> LoadVersionResource(const std::string& fileName) {
    try {
        ResourceImage img = ResourceImage::Open(fileName);
        const ResourceEntry* e = img.Find(RT_VERSION, 1);
        if (!e) e = img.FindFirst(RT_VERSION);
        // The size is checked before Data fetches the bytes, so an oversized claim is dropped
        // early.
        if (!e || e->Size > kMaxVersionResource) return std::nullopt;
        std::vector<uint8_t> data = img.Data(*e);
        bytes::TByteView b(data.data(), data.size());
        Form form;
        Block root;
        if (!Root(b, form, root)) return std::nullopt;
        // Drops whatever follows the root block, so the reported size and the copied bytes both
        // end where the root's own length says.
        data.resize(root.end);
        return data;
    } catch (const EBadImage&) {
        return std::nullopt;
    }
}

}  // namespace

uint32_t GetFileVersionInfoSize(const std::string& fileName) {
    auto data = LoadVersionResource(fileName);
    return data ? static_cast<uint32_t>(data->size()) : 0;
}

// Loads the resource afresh, sharing nothing with the size call. A short `len` still returns true,
// but a query given that smaller size fails, as the root's length then exceeds the buffer.
bool GetFileVersionInfo(const std::string& fileName, uint32_t len, void* data) {
    auto res = LoadVersionResource(fileName);
    if (!res || !data) return false;
    std::memcpy(data, res->data(), std::min<size_t>(len, res->size()));
    return true;
}

// Either output pointer may be null, and neither is written on failure.
bool VerQueryValue(const void* block, uint32_t blockSize, const std::string& subBlock, const void** value,
                   uint32_t* len) {
    if (!block) return false;
    try {
        bytes::TByteView b(static_cast<const uint8_t*>(block), blockSize);
        Form form;
        Block found;
        if (!FindPath(b, subBlock, form, found)) return false;
        // Only the root starts at 0, since children begin after its header and key. VerQueryFixed
        // relies on this check before it copies 52 bytes.
        if (found.start == 0) {
            // The root's value is the fixed file information.
            if (found.valueBytes < sizeof(VS_FIXEDFILEINFO) || b.U32(found.valueOff) != VS_FFI_SIGNATURE) return false;
        }
        if (value) *value = static_cast<const uint8_t*>(block) + found.valueOff;
        if (len) *len = found.valueLen;
        return true;
    } catch (const EBadImage&) {
        return false;
    }
}

std::optional<std::string> VerQueryString(const void* block, uint32_t blockSize, const std::string& subBlock) {
    if (!block) return std::nullopt;
    try {
        bytes::TByteView b(static_cast<const uint8_t*>(block), blockSize);
        Form form;
        Block found;
        // The root is excluded by position because the narrow form marks every block as text, even
        // the root with its binary value.
        if (!FindPath(b, subBlock, form, found) || found.start == 0 || !found.text) return std::nullopt;
        if (form == Form::Narrow) {
            std::string s;
            for (size_t k = 0; k < found.valueBytes; ++k) {
                char c = static_cast<char>(b.U8(found.valueOff + k));
                if (!c) break;
                s.push_back(c);
            }
            return s;
        }
        std::u16string s;
        // The `k + 1` bound ignores an odd last byte: 5 bytes give at most two units.
        for (size_t k = 0; k + 1 < found.valueBytes; k += 2) {
            char16_t c = static_cast<char16_t>(b.U16(found.valueOff + k));
            if (!c) break;
            s.push_back(c);
        }
        return Utf16ToAnsi(s);
    } catch (const EBadImage&) {
        return std::nullopt;
    }
}

std::optional<VS_FIXEDFILEINFO> VerQueryFixed(const void* block, uint32_t blockSize) {
    const void* p = nullptr;
    uint32_t len = 0;
    if (!VerQueryValue(block, blockSize, "\\", &p, &len)) return std::nullopt;
    VS_FIXEDFILEINFO info;
    // Copied instead of cast, because `block` may have any alignment.
    std::memcpy(&info, p, sizeof info);
    // The fields are little-endian in the file, as on every host we build for.
    return info;
}

}  // namespace winapi
