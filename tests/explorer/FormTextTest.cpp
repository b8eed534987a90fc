// Form data to text: TPF0 streams built here with every value type,
// nested components, collections and the object flags, against the text
// the host IDE writes for them; and the faults of bad streams.
#include "ExplorerFixtures.h"

#include "FormText.h"
#include "ResInfo.h"

#include <gtest/gtest.h>

using namespace lanterix;
using namespace fixtures;

namespace {

// Each call appends bytes and returns the same object, so a stream is written as one chain in file
// order. The value helpers (int8, int16, int32, ident, string) put a type byte before the value,
// while u8, u16, u32, str and s write bare bytes. Nothing is closed or checked, which lets the
// tests build cut or wrong streams.
struct Form {
    std::vector<uint8_t> b;
    Form& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Form& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Form& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Form& str(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // The length takes one byte, so a text may have at most 255 characters; 256 would wrap to
    // length 0.
    Form& s(const std::string& t) { return u8(uint8_t(t.size())).str(t); }
    // Writes only the name; the caller must follow it with a value.
    Form& prop(const std::string& name) { return s(name); }
    Form& int8(int8_t v) { return u8(2).u8(uint8_t(v)); }
    Form& int16(int16_t v) { return u8(3).u16(uint16_t(v)); }
    Form& int32(int32_t v) { return u8(4).u32(uint32_t(v)); }
    Form& ident(const std::string& t) { return u8(7).s(t); }
    Form& string(const std::string& t) { return u8(6).s(t); }
    // The same single zero byte closes a property list, a child list, a list value, a collection
    // and a collection item. It equals s(""), an empty name.
    Form& end() { return u8(0); }
};

std::string Text(const Form& f) { return ObjectBinaryToText(f.b); }

}  // namespace

TEST(FormText, ObjectsPropertiesAndValues) {
    Form f;
    f.str("TPF0").s("TForm1").s("Form1");
    // 192 does not fit a signed byte, so it goes out as 03 C0 00; -7 does, as 02 F9.
    f.prop("Left").int16(192).prop("Top").int8(-7).prop("Width").int32(100000);
    // The apostrophe must leave the quotes and become #39, while the # inside the quotes stays as
    // it is.
    f.prop("Caption").string("It's #1");
    f.prop("Color").ident("clBtnFace").prop("Visible").u8(9);
    f.prop("Enabled").u8(8);
    // A set is a run of names ended by an empty one, so s("") is the terminator and not a third
    // element.
    f.prop("Font.Style").u8(11).s("fsBold").s("fsItalic").s("");
    // The low half comes first: 0 + 1 * 2^32 = 4294967296.
    f.prop("Tag2").u8(19).u32(0).u32(1);                       // 2^32
    // The mantissa 0xC000000000000000 has an explicit integer bit and so means 1.5; the exponent
    // 0x3FFF equals the bias, giving 1.5 * 2^0.
    f.prop("Ratio").u8(5).u32(0).u32(0xC0000000).u16(0x3FFF);  // 1.5 as extended
    f.prop("Single").u8(15).u32(0x3F800000);                   // 1.0
    // The stored 64-bit integer is expected unscaled, marked by the suffix c.
    f.prop("Cash").u8(16).u32(12345).u32(0);
    // List elements carry their own type bytes; this end closes the list, not the properties of
    // Form1.
    f.prop("Items.Strings").u8(1).string("a").string("b").end();
    // The count is in 16-bit units, not bytes: 2 units take 4 bytes. 0x20AC is 8364, hence #8364
    // outside the quotes.
    f.prop("Hint").u8(18).u32(2).u16(0x48).u16(0x20AC);  // "H€"
    f.prop("Data").u8(10).u32(3).u8(0xDE).u8(0xAD).u8(0x01);
    f.prop("PopupMenu").u8(13);
    // Ends the properties of Form1; whatever follows is read as its children.
    f.end();
    // A child, with a collection of two items, the second with an index.
    f.s("TListView").s("List");
    f.prop("Columns").u8(14);
    f.u8(1).prop("Caption").string("Name").end();
    // An integer before the item's opening byte 1 is its index, shown as "item [3]"; the first
    // item has none and prints plain "item".
    f.int8(3).u8(1).prop("Width").int16(80).end();
    f.end();
    f.end();  // properties of List
    f.end();  // children of List
    f.end();  // children of Form1
    const std::string expect = "object Form1: TForm1\r\n"
                               "  Left = 192\r\n"
                               "  Top = -7\r\n"
                               "  Width = 100000\r\n"
                               "  Caption = 'It'#39's #1'\r\n"
                               "  Color = clBtnFace\r\n"
                               "  Visible = True\r\n"
                               "  Enabled = False\r\n"
                               "  Font.Style = [fsBold, fsItalic]\r\n"
                               "  Tag2 = 4294967296\r\n"
                               "  Ratio = 1.5\r\n"
                               "  Single = 1s\r\n"
                               "  Cash = 12345c\r\n"
                               "  Items.Strings = (\r\n"
                               "    'a'\r\n"
                               "    'b')\r\n"
                               "  Hint = 'H'#8364\r\n"
                               "  Data = {DEAD01}\r\n"
                               "  PopupMenu = nil\r\n"
                               "  object List: TListView\r\n"
                               "    Columns = <\r\n"
                               "      item\r\n"
                               "        Caption = 'Name'\r\n"
                               "      end\r\n"
                               "      item [3]\r\n"
                               "        Width = 80\r\n"
                               "      end>\r\n"
                               "  end\r\n"
                               "end\r\n";
    EXPECT_EQ(Text(f), expect);
}

TEST(FormText, FlagsAndLongStrings) {
    Form f;
    // A byte with high nibble F holds flags ahead of the class name: bit 0 gives "inherited", bit
    // 1 says a position follows, here the 2 printed as [2].
    f.str("TPF0").u8(0xF3).int8(2).s("TFrame2").s("Frame");
    // Six characters over the 64 of one line, so the text splits into 64 and 6, joined by " +".
    const std::string text(70, 'x');
    f.prop("Text").string(text);
    f.end();
    // Bit 2 gives "inline". With an empty name the colon is dropped too, leaving only the class.
    f.u8(0xF4).s("TPanel").s("").end().end();
    f.end();
    EXPECT_EQ(Text(f), "inherited Frame: TFrame2 [2]\r\n"
                       "  Text = \r\n"
                       "    '" +
                           std::string(64, 'x') +
                           "' +\r\n"
                           "    'xxxxxx'\r\n"
                           "  inline TPanel\r\n"
                           "  end\r\n"
                           "end\r\n");
}

// A binary value goes on lines of its own, 32 bytes each, only from 32
// bytes on; a shorter one stays on the property's line.
TEST(FormText, BinaryValuesBreakFromThirtyTwoBytes) {
    // Hex of n bytes counting up from `from`, the same pattern the loop below writes into the
    // stream: hex(32, 1) is "20".
    const auto hex = [](size_t from, size_t n) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (size_t i = from; i < from + n; ++i) out += std::string{digits[(i & 0xFF) >> 4], digits[i & 15]};
        return out;
    };
    const struct {
        size_t size;
        std::string value;
    } cases[] = {
        {0, "{}"},
        {1, "{00}"},
        {31, "{" + hex(0, 31) + "}"},
        {32, "{\r\n    " + hex(0, 32) + "}"},
        {33, "{\r\n    " + hex(0, 32) + "\r\n    " + hex(32, 1) + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Form f;
        f.str("TPF0").s("TImage").s("Image1").prop("Picture.Data").u8(10).u32(uint32_t(c.size));
        for (size_t i = 0; i < c.size; ++i) f.u8(uint8_t(i));
        f.end().end();
        EXPECT_EQ(Text(f), "object Image1: TImage\r\n  Picture.Data = " + c.value + "\r\nend\r\n");
    }
}

TEST(FormText, BadStreams) {
    // The last two lengths are near the 32-bit limit: 0x7FFFFFFF wide characters would need
    // 0xFFFFFFFE bytes, so a length must be held against the bytes left without overflowing.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no signature", Form().str("TPF1").s("A").s("B").end().end().b, "Invalid stream format"},
        {"too short", Form().str("TP").b, "Invalid stream format"},
        {"cut in a name", Form().str("TPF0").u8(40).str("TForm").b, "Stream read error"},
        {"unknown value type", Form().str("TPF0").s("A").s("B").prop("P").u8(99).b, "Invalid stream format"},
        {"binary longer than the data", Form().str("TPF0").s("A").s("B").prop("P").u8(10).u32(0xFFFFFFF0).b,
         "Stream read error"},
        {"wide string longer than the data", Form().str("TPF0").s("A").s("B").prop("P").u8(18).u32(0x7FFFFFFF).b,
         "Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ObjectBinaryToText(c.bytes);
            // Reached only when nothing was thrown.
            FAIL();
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// Deep nesting is refused instead of exhausting the stack.
TEST(FormText, NestingIsCapped) {
    // The first loop opens each panel and ends its properties, leaving its child list open for the
    // next one; the second loop closes those lists from the innermost out. So depth 2 gives P0
    // holding P1, then two zeros.
    auto nested = [](int depth) {
        Form f;
        f.str("TPF0");
        for (int i = 0; i < depth; ++i) f.s("TPanel").s("P" + std::to_string(i)).end();
        for (int i = 0; i < depth; ++i) f.end();
        return f.b;
    };
    // Exactly the limit must pass and one more must fail, which fixes the boundary.
    EXPECT_NO_THROW(ObjectBinaryToText(nested(kMaxFormNesting)));
    EXPECT_THROW(ObjectBinaryToText(nested(kMaxFormNesting + 1)), EReadError);
    Form lists;
    lists.str("TPF0").s("A").s("B").prop("P");
    // Each byte 1 opens a list inside the previous one, so here values nest 100000 deep while the
    // component depth stays at one.
    for (int i = 0; i < 100000; ++i) lists.u8(1);
    EXPECT_THROW(ObjectBinaryToText(lists.b), EReadError);
}

// The model converts a form resource from its own bytes, bounded by its size.
TEST(FormText, ModelAssignsFormText) {
    const std::string dir = NewDir("formtext");
    Form f;
    f.str("TPF0").s("TForm1").s("Form1").prop("Tag").int8(5).end().end();
    std::string rc = "FORM1 RCDATA {";
    for (size_t i = 0; i < f.b.size(); ++i)
        rc += (i ? ", " : " ") + std::string("0x") + "0123456789ABCDEF"[f.b[i] >> 4] + "0123456789ABCDEF"[f.b[i] & 15];
    // Bytes as words would be padded; give them one at a time as strings.
    rc = "FORM1 RCDATA { \"";
    for (uint8_t b : f.b) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", b);
        rc += buf;
    }
    rc += "\" }\n";
    TExeImage pe(BuildPe(dir, rc));
    const TResourceItem* item = pe.ResourceList()->Items(0);
    // The script declares RCDATA, which is type 10, yet the item must report 17, the type given to
    // form data.
    ASSERT_EQ(item->ResType, 17);
    // Starts with a line of its own to show that AssignTo replaces the contents and does not
    // append.
    TStrings lines{"old"};
    item->AssignTo(lines);
    EXPECT_EQ(lines, (TStrings{"object Form1: TForm1", "  Tag = 5", "end"}));
}
