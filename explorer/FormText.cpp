// TPF0 object stream to text. The layout, as written by the host IDE:
//   "TPF0", then one object: [prefix] class name, object name, properties
//   up to an empty name, child objects up to a 0 byte.
//   A prefix byte 0xF0..0xFF carries flags (1 inherited, 2 child position
//   follows as an integer value, 4 inline).
//   A property is a short string name and one value: a type byte and its
//   body. Strings are short (1-byte length), long (4-byte length), wide
//   (4-byte count of UTF-16 units) or UTF-8 (4-byte length).
// Every length is checked against the bytes that remain before it is used.
#include "FormText.h"

#include "bytes/ByteSource.h"
#include "rtl/Ansi.h"

#include <cmath>
#include <cstdio>

namespace lanterix {

namespace {

// The values are the type bytes of the stream, counted from 0 to 21, so the order is part of the
// format: a name inserted in the middle would shift every type after it. vaNull doubles as the
// byte that ends a list.
enum : uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble
};

constexpr const char* kInvalid = "Invalid stream format";
// Counted in characters of the source text, not of the output: a character written as #13 counts
// as one.
constexpr int kLineLength = 64;

// Formats with 15 significant digits and then rewrites the C exponent: the plus sign and leading
// zeros go, a minus sign stays. NaN and infinity are handled first because they have no digits to
// rewrite.
std::string FloatToStr(long double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    std::string s = buf;
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    // 1.5e+20 -> 1.5E20, 1e-07 -> 1E-7
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    std::string sign;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        if (exp[0] == '-') sign = "-";
        exp.erase(0, 1);
    }
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    return mant + "E" + sign + exp;
}

// A recursive descent over the stream that appends text in the order the bytes are read, with no
// tree in between. The methods share the cursor, so each one has to consume exactly its own bytes
// or everything after it is misread.
class Converter {
  public:
    explicit Converter(std::span<const uint8_t> d) : in_(d) {}

    std::string Run() {
        // The length is tested first, so input shorter than the signature gives the format error.
        if (!in_.Holds(4) || in_.Chars(4) != "TPF0") throw EReadError(kInvalid);
        ConvertObject();
        // Moves the text out, so a Converter serves for one run.
        return std::move(out_);
    }

  private:
    uint8_t Byte() { return in_.U8(); }
    uint8_t Peek() { return in_.Peek(); }
    std::string ShortStr() { return in_.Chars(Byte()); }
    // Looks without consuming. The same 0 byte ends values, properties (as an empty name) and
    // child objects; ReadListEnd then takes it.
    bool EndOfList() { return Peek() == vaNull; }
    void ReadListEnd() {
        if (Byte() != vaNull) throw EReadError(kInvalid);
    }
    // Objects, lists and collections nest by recursion, so this limit keeps hostile or damaged
    // input from exhausting the stack. Each Enter is paired with a Leave on the normal path; an
    // exception ends the whole conversion, so the count needs no repair.
    void Enter() {
        if (++depth_ > kMaxFormNesting) throw EReadError(kInvalid);
    }
    void Leave() { --depth_; }

    void Indent() { out_.append(size_t(level_) * 2, ' '); }
    void NewLine() {
        out_ += "\r\n";
        Indent();
    }

    // The body of an integer value whose type byte is already read.
    int64_t ReadInteger(uint8_t type) {
        // The casts to signed types extend the sign: the byte 0xFF of a vaInt8 becomes -1, not
        // 255.
        switch (type) {
        case vaInt8:
            return int8_t(Byte());
        case vaInt16:
            return int16_t(in_.U16());
        case vaInt32:
            return int32_t(in_.U32());
        default:
            throw EReadError(kInvalid);
        }
    }

    void ConvertHeader() {
        uint8_t flags = 0;
        int64_t position = 0;
        // A first byte of 0xF0 or more is a prefix, otherwise it is already the length of the
        // class name and must stay unread. The bytes F2 02 03 give flag 2 and position 3, written
        // as [3] after the class name.
        if ((Peek() & 0xF0) == 0xF0) {
            flags = Byte() & 0x0F;
            if (flags & 2) position = ReadInteger(Byte());
        }
        const std::string className = ShortStr();
        const std::string objectName = ShortStr();
        Indent();
        // With both flags set, inherited wins over inline.
        out_ += (flags & 1) ? "inherited " : (flags & 4) ? "inline " : "object ";
        if (!objectName.empty()) out_ += objectName + ": ";
        out_ += className;
        if (flags & 2) out_ += " [" + std::to_string(position) + "]";
        out_ += "\r\n";
    }

    // Two end bytes close an object, the first after its properties and the second after its
    // children, even when both are empty. The level drops before "end" so that it lines up with
    // the header.
    void ConvertObject() {
        Enter();
        ConvertHeader();
        ++level_;
        while (!EndOfList()) ConvertProperty();
        ReadListEnd();
        while (!EndOfList()) ConvertObject();
        ReadListEnd();
        --level_;
        Indent();
        out_ += "end\r\n";
        Leave();
    }

    void ConvertProperty() {
        Indent();
        out_ += ShortStr();
        out_ += " = ";
        ConvertValue();
        out_ += "\r\n";
    }

    // Quoted runs of printable characters, #nn for the others, split with
    // " +" into lines of about 64 characters.
    void WriteText(const std::u16string& w, bool wide) {
        const size_t l = w.size();
        // The loop below would write nothing here and leave the property without a value.
        if (l == 0) {
            out_ += "''";
            return;
        }
        ++level_;
        // Longer text starts on a line of its own; 64 characters still fit behind the property
        // name.
        if (l > size_t(kLineLength)) NewLine();
        // i is the next character and k the one that began the current line. With 100 plain
        // characters the first run stops at i = 64 and sets k to 64, and the second writes the
        // remaining 36.
        size_t i = 0, k = 0;
        // A quote counts as not plain and comes out as #39, so quoted runs need no escaping. Wide
        // text also writes everything above 127 as a number, while narrow text goes back to its
        // 1252 byte.
        auto plain = [&](char16_t c) { return c >= u' ' && c != u'\'' && (!wide || c <= 127); };
        while (i < l) {
            bool lineBreak = false;
            if (plain(w[i])) {
                const size_t j = i;
                do ++i;
                while (i < l && plain(w[i]) && i - k < size_t(kLineLength));
                if (i - k >= size_t(kLineLength)) lineBreak = true;
                out_ += '\'';
                out_ += Utf16ToAnsi(w.substr(j, i - j));
                out_ += '\'';
            } else {
                out_ += '#' + std::to_string(unsigned(w[i]));
                ++i;
                if (i - k >= size_t(kLineLength)) lineBreak = true;
            }
            // No " +" after the last character, since nothing would follow it.
            if (lineBreak && i < l) {
                out_ += " +";
                NewLine();
                k = i;
            }
        }
        --level_;
    }

    void ConvertBinary() {
        uint64_t count = in_.U32();
        // Checked before any output, as the count comes from the stream.
        in_.Need(count);
        ++level_;
        out_ += '{';
        static const char hex[] = "0123456789ABCDEF";
        // A value shorter than one line stays on the property's line.
        const bool multiLine = count >= 32;
        // 32 bytes make 64 hex digits a line: 40 bytes give lines of 32 and 8, while 16 bytes stay
        // behind the brace.
        while (count > 0) {
            if (multiLine) NewLine();
            const uint64_t n = count >= 32 ? 32 : count;
            for (uint8_t b : in_.Bytes(n)) {
                out_ += hex[b >> 4];
                out_ += hex[b & 15];
            }
            count -= n;
        }
        --level_;
        out_ += '}';
    }

    void ConvertValue() {
        const uint8_t type = Byte();
        switch (type) {
        case vaList:
            Enter();
            out_ += '(';
            ++level_;
            while (!EndOfList()) {
                NewLine();
                ConvertValue();
            }
            ReadListEnd();
            --level_;
            out_ += ')';
            Leave();
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
            out_ += std::to_string(ReadInteger(type));
            break;
        case vaInt64:
            out_ += std::to_string(int64_t(in_.U64()));
            break;
        case vaExtended: {
            const uint64_t mant = in_.U64();
            const uint16_t se = in_.U16();
            const int exp = se & 0x7FFF;
            long double v;
            // The shift drops the explicit integer bit, so only a nonzero fraction makes a NaN.
            // Otherwise the mantissa is scaled as an integer: 2^63 with exponent 16383 gives 1,
            // and exponent 0 counts as 1 for denormals.
            if (exp == 0x7FFF)
                v = (mant << 1) ? NAN : INFINITY;
            else
                v = std::ldexp((long double)mant, (exp ? exp : 1) - 16383 - 63);
            if (se & 0x8000) v = -v;
            out_ += FloatToStr(v);
            break;
        }
        case vaSingle: {
            const uint32_t bits = in_.U32();
            float f;
            std::memcpy(&f, &bits, 4);
            out_ += FloatToStr(f) + "s";
            break;
        }
        case vaDouble:
        case vaDate: {
            const uint64_t bits = in_.U64();
            double f;
            std::memcpy(&f, &bits, 8);
            out_ += FloatToStr(f);
            if (type == vaDate) out_ += 'd';
            break;
        }
        case vaCurrency: {
            // A currency of 1.25 is stored as 12500 and comes out as 12500c.
            const int64_t c = int64_t(in_.U64());
            // The text form keeps the scaled value.
            out_ += FloatToStr((long double)c) + "c";
            break;
        }
        case vaString:
            WriteText(AnsiToUtf16(in_.Chars(Byte())), false);
            break;
        case vaLString:
            WriteText(AnsiToUtf16(in_.Chars(in_.U32())), false);
            break;
        case vaWString:
            WriteText(in_.Utf16(in_.U32()), true);
            break;
        case vaUTF8String:
            WriteText(Utf8ToUtf16(in_.Chars(in_.U32())), true);
            break;
        case vaIdent:
            out_ += ShortStr();
            break;
        case vaFalse:
            out_ += "False";
            break;
        case vaTrue:
            out_ += "True";
            break;
        case vaNil:
            out_ += "nil";
            break;
        // Only a property's own value gets here; inside a list this byte is the end.
        case vaNull:
            out_ += "Null";
            break;
        case vaBinary:
            ConvertBinary();
            break;
        // Element names follow without type bytes until an empty one, so an empty set gives [].
        case vaSet: {
            out_ += '[';
            for (bool first = true;; first = false) {
                const std::string s = ShortStr();
                if (s.empty()) break;
                if (!first) out_ += ", ";
                out_ += s;
            }
            out_ += ']';
            break;
        }
        case vaCollection:
            Enter();
            out_ += '<';
            ++level_;
            while (!EndOfList()) {
                NewLine();
                out_ += "item";
                // An item may carry an index before its property list; the type byte tells the two
                // apart.
                const uint8_t next = Peek();
                if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                    out_ += " [";
                    ConvertValue();
                    out_ += ']';
                }
                out_ += "\r\n";
                if (Byte() != vaList) throw EReadError(kInvalid);
                ++level_;
                while (!EndOfList()) ConvertProperty();
                ReadListEnd();
                --level_;
                Indent();
                // No line break here: the next item's NewLine or the closing bracket follows
                // directly.
                out_ += "end";
            }
            ReadListEnd();
            --level_;
            out_ += '>';
            Leave();
            break;
        default:
            throw EReadError(kInvalid);
        }
    }

    bytes::TByteCursor in_;
    // Indentation only; depth_ counts the recursion apart from it, because wrapped text and binary
    // data indent without nesting.
    int level_ = 0;
    int depth_ = 0;
    std::string out_;
};

}  // namespace

std::string ObjectBinaryToText(std::span<const uint8_t> data) { return Converter(data).Run(); }

std::vector<std::string> FormText(std::span<const uint8_t> data) {
    const std::string text = ObjectBinaryToText(data);
    std::vector<std::string> lines;
    size_t start = 0;
    // The text ends with a line break, which leaves start at the end and adds no empty last line.
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace lanterix
