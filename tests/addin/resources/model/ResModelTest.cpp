// Entry lists, file names, escapes and packed versions of the resource
// project: the order and uniqueness rules every kind relies on.
#include <gtest/gtest.h>

#include "ResTestUtil.h"
#include "HistoryRes.h"
#include "ResEscapes.h"
#include "Resources.h"
#include "StringRes.h"

using namespace restest;

// Walks the list forwards, then backwards, and returns the ids in forward order. Its checks do not
// stop the test, so a broken back link or a wrong Count is reported while the caller still
// compares the order.
static std::vector<unsigned> Ids(const TStringResource& L) {
    std::vector<unsigned> R;
    for (auto* P = L.First; P; P = P->Next) R.push_back(P->Id);
    // Links agree in both directions.
    std::vector<unsigned> Back;
    // Each id goes to the front, so the backward walk ends up in the same order as R and the two
    // can be compared directly.
    for (auto* P = L.Last; P; P = P->Prev) Back.insert(Back.begin(), P->Id);
    EXPECT_EQ(R, Back);
    EXPECT_EQ(size_t(L.Count), R.size());
    return R;
}

// The row with 0x8000 shows why the order must be unsigned: read as signed 16-bit values, 0x8000
// and 0xFFFF would be negative and come before 0. The row {3, 3, 1, 1, 2} shows that a repeated id
// adds no second entry.
TEST(EntryList, InsertKeepsUnsignedIdOrder) {
    struct Case {
        std::vector<uint16_t> Inserts;
        std::vector<unsigned> Order;
    } Cases[] = {
        {{10, 5}, {5, 10}},           {{10, 20}, {10, 20}},
        {{10, 30, 20}, {10, 20, 30}}, {{0x8000, 0x7FFF, 1, 0xFFFF, 0}, {0, 1, 0x7FFF, 0x8000, 0xFFFF}},
        {{3, 3, 1, 1, 2}, {1, 2, 3}}, {{5, 1, 4, 2, 3}, {1, 2, 3, 4, 5}},
    };
    for (const auto& C : Cases) {
        TStringResource L(1033);
        // The name is built from the id, so different ids never compete for a name and only the id
        // decides what happens.
        for (uint16_t Id : C.Inserts) L.Insert(Id, "N" + std::to_string(Id), "T");
        EXPECT_EQ(Ids(L), C.Order);
        for (unsigned Id : C.Order) ASSERT_NE(L.FindById(uint16_t(Id)), nullptr) << Id;
    }
}

// Follows the selection through a growing list. 7 lands between 5 and 10 and so has index 1; 99
// goes to the end of 5, 7, 10, 99 and has index 3. Indexes count from 0.
TEST(EntryList, CurrentAndIndexFollowTheNewEntry) {
    TStringResource L(1033);
    L.Insert(10, "A", "");
    L.Insert(5, "B", "");
    EXPECT_EQ(L.Current->Id, 5);
    EXPECT_EQ(L.CurrentIndex, 0);
    L.Insert(7, "C", "");
    EXPECT_EQ(L.Current->Id, 7);
    EXPECT_EQ(L.CurrentIndex, 1);
    L.Insert(99, "D", "");
    EXPECT_EQ(L.Current, L.Last);
    EXPECT_EQ(L.CurrentIndex, 3);
    // IndexOf is more than a query: it stores its result in CurrentIndex, and for an entry that is
    // not in the list that result is -1.
    L.IndexOf(nullptr);
    EXPECT_EQ(L.CurrentIndex, -1);
    EXPECT_TRUE(L.Delete(7));
    // After a delete nothing is selected, yet CurrentIndex is 0 and not -1. Code that needs to
    // know whether an entry is selected must look at Current, not at the index.
    EXPECT_EQ(L.Current, nullptr);
    EXPECT_EQ(L.CurrentIndex, 0);
}

// A second entry with a known id is refused whole: the first name and text stay, even though the
// new name is free. Add reports this by returning false.
TEST(EntryList, ExistingIdChangesNothing) {
    TStringResource L(1033);
    EXPECT_TRUE(L.Add(4, "A", "one"));
    EXPECT_FALSE(L.Add(4, "B", "two"));
    L.Insert(4, "C", "three");
    EXPECT_EQ(L.Count, 1);
    EXPECT_EQ(L.First->Name, "A");
    EXPECT_EQ(L.First->Text, "one");
    // Add appends only; a smaller id through Add is the reader's business.
    EXPECT_TRUE(L.Add(9, "B", ""));
    EXPECT_EQ(Ids(L), (std::vector<unsigned>{4, 9}));
}

// The result of Update tells whether the entry moved to another id, not whether something changed.
// It is false for a refusal, but also for the successful change in place from "Two" to "Deux";
// only the move from 1 to 200 gives true. Each block starts from a fresh list, so no case sees the
// changes of another.
TEST(EntryList, UpdateCases) {
    auto Make = [] {
        auto L = std::make_unique<TStringResource>(1033);
        L->Insert(1, "One", "t1");
        L->Insert(2, "Two", "t2");
        L->Insert(3, "Three", "t3");
        return L;
    };
    {  // name taken by another entry: neither name nor text changes
        auto L = Make();
        EXPECT_FALSE(L->Update(2, 2, "One", "new"));
        EXPECT_EQ(L->FindById(2)->Name, "Two");
        EXPECT_EQ(L->FindById(2)->Text, "t2");
    }
    {  // same id, free name
        auto L = Make();
        EXPECT_FALSE(L->Update(2, 2, "Deux", "new"));
        EXPECT_EQ(L->FindById(2)->Name, "Deux");
        EXPECT_EQ(L->FindById(2)->Text, "new");
    }
    {  // new id exists: nothing
        auto L = Make();
        EXPECT_FALSE(L->Update(1, 3, "X", "Y"));
        EXPECT_EQ(L->FindById(1)->Name, "One");
        EXPECT_EQ(L->FindById(3)->Name, "Three");
    }
    {  // move to a free id: new place in order, old id gone
        auto L = Make();
        // The entry keeps its own name during the move, so the check for a taken name must not
        // count the entry being updated.
        EXPECT_TRUE(L->Update(1, 200, "One", "t1"));
        EXPECT_EQ(Ids(*L), (std::vector<unsigned>{2, 3, 200}));
        EXPECT_EQ(L->FindById(1), nullptr);
        EXPECT_EQ(L->FindById(200)->Text, "t1");
    }
    {  // unknown old id
        auto L = Make();
        EXPECT_FALSE(L->Update(50, 51, "X", "Y"));
        EXPECT_EQ(L->Count, 3);
    }
}

// Deleting the only entry must reset both First and Last. Otherwise the Add that follows would
// link its entry behind one that is gone.
TEST(EntryList, DeleteAndFindByName) {
    TStringResource L(1033);
    L.Insert(8, "Only", "");
    EXPECT_FALSE(L.Delete(9));
    EXPECT_TRUE(L.Delete(8));
    EXPECT_EQ(L.First, nullptr);
    EXPECT_EQ(L.Last, nullptr);
    EXPECT_EQ(L.Count, 0);
    EXPECT_TRUE(L.Add(3, "Again", ""));
    EXPECT_EQ(L.First, L.Last);
    L.Insert(1, "A", "");
    L.Insert(5, "B", "");
    // Delete first, middle and last keep both link directions whole.
    L.Insert(4, "C", "");
    EXPECT_TRUE(L.Delete(1));
    EXPECT_TRUE(L.Delete(5));
    EXPECT_TRUE(L.Delete(4));
    EXPECT_EQ(Ids(L), (std::vector<unsigned>{3}));
    TStringNode* Self = L.FindById(3);
    // The second argument is an entry to skip, which lets an edited entry keep its own name
    // without clashing with itself. A null argument skips nothing. The comparison is
    // case-sensitive, so "again" does not find "Again".
    EXPECT_EQ(L.FindByName("Again", Self), nullptr);
    EXPECT_EQ(L.FindByName("Again", nullptr), Self);
    EXPECT_EQ(L.FindByName("again", nullptr), nullptr);
}

// Long input is shortened, not refused: the entry is still inserted, with the first 255 characters
// of each field.
TEST(EntryList, NamesAndTextsAreCutTo255) {
    TStringResource L(1033);
    L.Insert(1, std::string(300, 'n'), std::string(300, 't'));
    EXPECT_EQ(L.First->Name.size(), 255u);
    EXPECT_EQ(L.First->Text.size(), 255u);
}

// The extension starts at the last dot, but only within the last path part: "my.dir/app" has none,
// so the new one is appended, while "app.v2.drc" loses just ".drc". Slash, backslash and the drive
// colon all end the directory, which is why "D:APP.DRC" gives "D:RES__IDS.PAS". An empty name
// leaves bare extensions, and the constants file always keeps its fixed name.
TEST(Project, SetFileNames) {
    struct Case {
        std::string Drc, R16, R32, Rc, Consts;
    } Cases[] = {
        {"C:\\P\\APP.DRC", "C:\\P\\APP.R16", "C:\\P\\APP.R32", "C:\\P\\APP.RC", "C:\\P\\RES__IDS.PAS"},
        {"", ".R16", ".R32", ".RC", "RES__IDS.PAS"},
        {"/home/u/my.dir/app", "/home/u/my.dir/app.R16", "/home/u/my.dir/app.R32", "/home/u/my.dir/app.RC",
         "/home/u/my.dir/RES__IDS.PAS"},
        {"/home/u/app.v2.drc", "/home/u/app.v2.R16", "/home/u/app.v2.R32", "/home/u/app.v2.RC", "/home/u/RES__IDS.PAS"},
        {"D:APP.DRC", "D:APP.R16", "D:APP.R32", "D:APP.RC", "D:RES__IDS.PAS"},
    };
    TResEditorSettings S;
    FakePrompt P;
    for (const auto& C : Cases) {
        TResources R("US English", 1033, S, nullptr, P);
        EXPECT_TRUE(R.Is32Bit);
        R.SetFileNames(C.Drc);
        EXPECT_EQ(R.DrcFileName, C.Drc);
        EXPECT_EQ(R.R16FileName, C.R16);
        EXPECT_EQ(R.R32FileName, C.R32);
        EXPECT_EQ(R.RcFileName, C.Rc);
        EXPECT_EQ(R.ConstsFileName, C.Consts);
    }
}

// A backslash before an unknown character is dropped and the character kept; a lone one at the end
// simply disappears. Note that \a gives code 8 here, not 7 as in C. A numeric escape takes exactly
// three digits, so "\0000" is a zero byte followed by the character 0; the expected string needs
// an explicit length because a plain literal would end at that zero byte.
TEST(Escapes, Resolve) {
    struct Case {
        std::string In, Out;
    } Cases[] = {
        {"a\\tb", "a\tb"},
        {"\\101", "A"},
        {"\\x", "x"},
        {"\\\"", "\""},
        {"\\\\", "\\"},
        {"\\a\\n\\r", std::string("\x08\n\r")},
        {"end\\", "end"},
        {"\\12", "12"},     // two digits are no triplet
        {"\\999", "\x91"},  // 9*64+9*8+9 = 657, modulo 256
        {"\\0000", std::string("\0", 1) + "0"},
        {"", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ResolveEscapes(C.In), C.Out) << C.In;
}

// NormaliseEscapes doubles only those backslashes that start no known escape, as in "\d" or at the
// end of the text, and leaves \n, \101 and \" alone. RcLiteralBody doubles quotes, uses short
// escapes for CR, LF and tab, and writes other control characters as three octal digits, so 8
// becomes \010. PascalCommentText must replace the closing brace, which would end the comment
// early; CR and LF become one space each.
TEST(Escapes, NormaliseAndLiterals) {
    EXPECT_EQ(NormaliseEscapes("c:\\dir"), "c:\\\\dir");
    EXPECT_EQ(NormaliseEscapes("a\\nb"), "a\\nb");
    EXPECT_EQ(NormaliseEscapes("\\101\\\"\\"), "\\101\\\"\\\\");
    EXPECT_EQ(RcLiteralBody("say \"hi\""), "say \"\"hi\"\"");
    EXPECT_EQ(RcLiteralBody("a\r\n\tb\\"), "a\\r\\n\\tb\\\\");
    EXPECT_EQ(RcLiteralBody(std::string("\x08\x01", 2)), "\\010\\001");
    EXPECT_EQ(PascalCommentText("a } b\r\nc"), "a ) b  c");
}

TEST(History, PackAndFormatVersions) {
    EXPECT_EQ(THistoryResource::PackVersionText("01.02.03.04"), 0x01020304u);
    EXPECT_EQ(THistoryResource::FormatPackedVersion(0x01020304u), "01.02.03.04");
    EXPECT_EQ(THistoryResource::FormatPackedVersion(0x63000A00u), "99.00.10.00");
    EXPECT_THROW(THistoryResource::PackVersionText("1.2.3.4"), EConvertError);
    EXPECT_THROW(THistoryResource::PackVersionText(""), EConvertError);
}

TEST(History, ClearAndDeleteKeepTheListUsable) {
    THistoryResource H;
    H.Add(1, 2, 3.0, "me", "one");
    // Kept only as an address to ask Contains about after Clear; the test reads nothing through it
    // from then on.
    THistoryNode* Only = H.First;
    H.Clear();
    EXPECT_EQ(H.Count, 0);
    EXPECT_FALSE(H.Contains(Only));
    // Adding right after Clear would fail if Clear left an old First or Last behind. The three
    // values passed with the text are the same for both entries, so equal data does not stop a
    // second one from being added.
    H.Add(1, 2, 3.0, "me", "two");
    H.Add(1, 2, 3.0, "me", "three");
    EXPECT_EQ(H.CurrentIndex, 1);
    EXPECT_FALSE(H.Delete(nullptr));
    EXPECT_TRUE(H.Delete(H.First));
    EXPECT_EQ(H.First->Text, "three");
    EXPECT_TRUE(H.Delete(H.First));
    EXPECT_EQ(H.Count, 0);
    EXPECT_EQ(H.Last, nullptr);
    H.Add(5, 6, 7.0, "you", "after");
    EXPECT_EQ(H.Count, 1);
    EXPECT_EQ(H.First, H.Last);
}

TEST(Settings, FreshRecordHoldsTheStoreDefaults) {
    TResEditorSettings S;
    // Turns flags into "1" or "0" so that text, numbers and flags fit one table and one loop, with
    // the field name printed on a mismatch.
    auto B = [](bool V) { return std::string(V ? "1" : "0"); };
    struct Case {
        const char* Field;
        std::string Got, Want;
    } Cases[] = {
        {"TradeMarks", S.TradeMarks, "Your Trademarks"},
        {"FileOs", S.FileOs, "VOS_DOS_WINDOWS16"},
        {"FileType", S.FileType, "VFT_APP"},
        {"StringPrefix", S.StringPrefix, "IDS_"},
        {"RcDataPrefix", S.RcDataPrefix, "IDR_"},
        {"MsgPrefix", S.MsgPrefix, "IDM_"},
        {"DefaultLanguageName", S.DefaultLanguageName, "US English"},
        {"HistoryAuthor", S.HistoryAuthor, "Kem"},
        {"NoVerResource", B(S.NoVerResource), "0"},
        {"CompOnSave", B(S.CompOnSave), "0"},
        {"SetVerToCurTime", B(S.SetVerToCurTime), "1"},
        {"IncVerOnLoad", B(S.IncVerOnLoad), "1"},
        {"AutoUpdate", B(S.AutoUpdate), "1"},
        {"AutoClip", B(S.AutoClip), "0"},
        {"FindNames", B(S.FindNames), "0"},
        {"DefaultsInDrc", B(S.DefaultsInDrc), "0"},
        {"Language", std::to_string(S.Language), "1033"},
        {"CharSet", std::to_string(S.CharSet), "1252"},
        {"StartPage", std::to_string(S.StartPage), "1"},
        {"BumpResId", std::to_string(S.BumpResId), "1"},
        {"ConstFileName", S.ConstFileName, "RES__IDS.PAS"},
        {"Is32BitResource", B(S.Is32BitResource), "1"},
        {"BitmapPrefix", S.BitmapPrefix, "IDB_"},
        {"IconPrefix", S.IconPrefix, "IDI_"},
        {"CursorPrefix", S.CursorPrefix, "IDC_"},
        {"EncryptStrings", B(S.EncryptStrings), "0"},
        {"EncryptMsg", B(S.EncryptMsg), "0"},
        {"EncryptForms", B(S.EncryptForms), "0"},
        {"EncryptRcData", B(S.EncryptRcData), "0"},
        {"ImageEditor", S.ImageEditor, ""},
        {"Toolbar", B(S.Toolbar), "1"},
        {"Hints", B(S.Hints), "1"},
    };
    for (const auto& C : Cases) EXPECT_EQ(C.Got, C.Want) << C.Field;
    // Company and rights notice are neutral texts of our own, never empty.
    EXPECT_FALSE(S.CompName.empty());
    EXPECT_FALSE(S.CopName.empty());
}
