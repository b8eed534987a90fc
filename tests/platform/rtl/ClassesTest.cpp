// Streams (short reads, error texts), the string list's modes and Text
// splitting, and atomic file replacement.
#include "support/TestFiles.h"
#include "rtl/AtomicFile.h"
#include "rtl/Classes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// A fresh, empty folder per test (runs leave their files behind).
std::string WorkDir() {
    // Without QV_TEST_WORK_DIR the folders go under /tmp. Suite and test name together make the
    // path, so two tests get different folders unless both names match.
    const char* w = std::getenv("QV_TEST_WORK_DIR");
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(w ? w : "/tmp") + "/classes_" + t->test_suite_name() + "_" + t->name();
    // Remembers the folder handed out last, so only the first call within a test wipes it. Tests
    // call WorkDir() several times, and a wipe on each call would delete the files they had just
    // written.
    static std::string made;
    if (made != dir) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        made = dir;
    }
    return dir;
}

// Lists the names in a folder, hidden ones included, so a leftover temporary shows up even if its
// name starts with a dot. readdir gives no fixed order, hence the sort before callers compare
// whole lists. A folder that cannot be opened gives an empty list.
std::vector<std::string> DirEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileStream, CreateTruncatesAndReadReturnsShortCountAtEnd) {
    std::string path = WorkDir() + "/data.bin";
    // 26 bytes of old text, longer than the 10 written below, so any tail that survived fmCreate
    // would show in the final comparison.
    qvtest::WriteInExistingFolder(path, "old content that is longer");
    {
        // The inner scope destroys the stream before the file is read back by path; until then
        // written bytes may still sit in its buffer.
        TFileStream f(path, fmCreate);
        EXPECT_EQ(f.Size(), 0);  // truncated
        f.WriteBuffer("0123456789", 10);
        EXPECT_EQ(f.Position(), 10);
    }
    EXPECT_EQ(qvtest::Read(path), "0123456789");

    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 10);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 8), 8);
    EXPECT_EQ(f.Read(buf, 8), 2);  // short count, no exception
    // Only the first two bytes belong to this read; the rest of buf does not count as data.
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f.Read(buf, 8), 0);
    // Seek returns the new absolute position: 10 - 3 = 7.
    EXPECT_EQ(f.Seek(-3, soEnd), 7);
    // Four bytes remain after position 6. Read would report 4, but ReadBuffer must deliver all 5
    // or raise.
    f.SetPosition(6);
    try {
        f.ReadBuffer(buf, 5);
        ADD_FAILURE() << "ReadBuffer past the end did not raise";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error");
    }
    // Write reports failure through its count, while WriteBuffer turns the same short count into
    // an exception.
    EXPECT_EQ(f.Write("x", 1), 0);  // opened read-only
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    EXPECT_THROW(f.Seek(-1, soBeginning), EStreamError);
}

TEST(FileStream, OpenAndCreateFailuresCarryTheFileName) {
    std::string missing = WorkDir() + "/no such file";
    try {
        TFileStream f(missing, fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file " + missing);
    }
    // Here the parent folder is missing too: fmCreate makes the file but not the folders above it.
    std::string badDir = WorkDir() + "/no such dir/x";
    try {
        TFileStream f(badDir, fmCreate);
        ADD_FAILURE();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, "Cannot create file " + badDir);
    }
    EXPECT_THROW(TFileStream(WorkDir(), fmOpenRead), EFOpenError);  // a folder is no file
    EXPECT_THROW(TFileStream(WorkDir(), fmCreate), EFCreateError);
}

TEST(FileStream, ReadWriteModeKeepsContent) {
    std::string path = WorkDir() + "/rw.bin";
    qvtest::WriteInExistingFolder(path, "abcdef");
    {
        // Opening for read and write does not truncate. Writing XY at offset 2 overwrites "cd",
        // and the "!" goes behind the old end: "abcdef" becomes "abXYef!".
        TFileStream f(path, fmOpenReadWrite);
        f.Seek(2, soBeginning);
        f.WriteBuffer("XY", 2);
        f.Seek(0, soEnd);
        f.WriteBuffer("!", 1);
    }
    EXPECT_EQ(qvtest::Read(path), "abXYef!");
    {
        // fmOpenWrite keeps the content as well, so SetSize(3) has the old bytes to cut down to
        // "abX".
        TFileStream f(path, fmOpenWrite);
        f.SetSize(3);
    }
    EXPECT_EQ(qvtest::Read(path), "abX");
}

// The file stream's buffering must be invisible: any mix of reads, writes,
// seeks and size changes gives what the same steps give on a memory stream.
TEST(FileStream, BufferedFileBehavesLikeMemory) {
    std::string path = WorkDir() + "/mixed.bin";
    TFileStream f(path, fmCreate);
    TMemoryStream m;
    // The fixed seed makes every run take the same steps, so the step number in a failure message
    // is enough to reproduce it.
    uint32_t seed = 12345;
    // Linear congruential generator on wrapping 32-bit arithmetic. The low bits of such a sequence
    // repeat quickly, so they are shifted out before the remainder is taken. n must not be 0.
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Large enough for the longest request, 149999 bytes. Reads fill both buffers so that the two
    // results can be compared.
    std::vector<char> a(200000), b(200000);
    for (int step = 0; step < 3000; ++step) {
        // 0 to 2 write, 3 to 5 read, 6 to 8 seek; 9 resizes one time in five, so about 2 steps in
        // 100 change the size directly.
        uint32_t op = rnd(10);
        int64_t len = rnd(4) == 0 ? rnd(150000) : rnd(40);  // mostly small, sometimes past the buffer
        if (op < 3) {
            for (int64_t k = 0; k < len; ++k) a[static_cast<size_t>(k)] = static_cast<char>(rnd(256));
            ASSERT_EQ(f.Write(a.data(), len), m.Write(a.data(), len)) << step;
        } else if (op < 6) {
            int64_t rf = f.Read(a.data(), len), rm = m.Read(b.data(), len);
            ASSERT_EQ(rf, rm) << step;
            ASSERT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(rf)), 0) << step;
        } else if (op < 9) {
            // Picks an absolute target from 0 to size + 99, then turns it into an offset for the
            // chosen origin. With position 20 and target 5, soCurrent gets -15. The target is
            // never negative, so Seek has no reason to raise, but it may lie past the end.
            int64_t size = m.Size();
            TSeekOrigin o = static_cast<TSeekOrigin>(rnd(3));
            int64_t base = o == soBeginning ? 0 : o == soCurrent ? m.Position() : size;
            int64_t target = rnd(static_cast<uint32_t>(size + 100));
            ASSERT_EQ(f.Seek(target - base, o), m.Seek(target - base, o)) << step;
        } else if (rnd(5) == 0) {
            // From 0 to 999 bytes above the present size, so this both cuts and extends. The
            // position check below also covers where each stream stands after a cut.
            int64_t size = rnd(static_cast<uint32_t>(m.Size() + 1000));
            f.SetSize(size);
            m.SetSize(size);
        }
        ASSERT_EQ(f.Position(), m.Position()) << step;
        if (step % 50 == 0) {
            ASSERT_EQ(f.Size(), m.Size()) << step;
        }
    }
    // f is still open while the file is read by path, so gathered bytes must be pushed out first.
    f.Flush();
    std::string want(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
    EXPECT_EQ(qvtest::Read(path), want);
}

TEST(FileStream, WriteErrorsSurfaceAtFlushOrAtOnce) {
    // /dev/full is a Linux device that fails each write with "no space left"; systems without it
    // skip the test.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    {
        TFileStream full("/dev/full", fmOpenWrite);
        full.WriteBuffer("abc", 3);  // gathered, not yet written
        EXPECT_THROW(full.Flush(), EWriteError);
        // One byte would fit into the buffer, yet the count is 0 because the earlier failure
        // sticks.
        EXPECT_EQ(full.Write("x", 1), 0);  // the stream stays failed
    }
    TFileStream full("/dev/full", fmOpenWrite);
    std::string big(200000, 'x');
    EXPECT_THROW(full.WriteBuffer(big), EWriteError);  // too big to gather: fails at once
}

TEST(MemoryStream, GrowsSeeksAndRoundTripsFiles) {
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    EXPECT_EQ(m.Size(), 5);
    m.Seek(8, soBeginning);  // past the end: the gap fills with zeros on write
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 9);
    // The length 9 is needed on both sides: built from a plain C string, the text would stop at
    // the first zero byte, after "hello".
    EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 9), std::string("hello\0\0\0!", 9));
    m.SetPosition(3);
    char buf[10];
    // Position 3 of 9 leaves 6 bytes; after that the stream is at its end and even one more byte
    // makes ReadBuffer raise.
    EXPECT_EQ(m.Read(buf, 10), 6);
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);

    std::string path = WorkDir() + "/mem.bin";
    m.SaveToFile(path);
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Bytes(), m.Bytes());
    // Loading leaves the position at the start, ready for reading.
    EXPECT_EQ(back.Position(), 0);
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), EFOpenError);

    TMemoryStream copy;
    // A count of 0 means the whole source, not nothing: m was read to its end above and still all
    // 9 bytes arrive.
    EXPECT_EQ(copy.CopyFrom(m, 0), 9);
    EXPECT_EQ(copy.Bytes(), m.Bytes());
    // The new size lies before the current position, which is pulled back to the new end.
    m.SetSize(2);
    EXPECT_EQ(m.Position(), 2);
}

TEST(StringList, TextSplitsAtCrLfAndCrLf) {
    TStringList l;
    // A break ends a line instead of separating two, so a final break adds no empty line. CR LF
    // counts as one break where it occurs: "x\r\r\n" is CR, then CR LF, which gives "x" and "".
    struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR is two breaks
        {"\r\n", {""}},
        {"x\r\r\n", {"x", ""}},
    };
    for (const auto& c : cases) {
        l.SetText(c.text);
        std::vector<std::string> got;
        for (int i = 0; i < l.Count(); ++i) got.push_back(l[i]);
        EXPECT_EQ(got, c.lines) << "text: " << c.text;
    }
    l.SetText("a\nb");
    // Text() puts LineBreak after each line, the last one too, although the input had no final
    // break.
    EXPECT_EQ(l.Text(), "a\r\nb\r\n");
    l.LineBreak = "\n";
    EXPECT_EQ(l.Text(), "a\nb\n");
}

TEST(StringList, SortedModesAndDuplicates) {
    TStringList l;
    l.SetSorted(true);
    // Add returns where the text landed: "Apple" goes before "pear" at 0, then "banana" between
    // them at 1.
    EXPECT_EQ(l.Add("pear"), 0);
    EXPECT_EQ(l.Add("Apple"), 0);
    EXPECT_EQ(l.Add("banana"), 1);  // case-insensitive order by default
    EXPECT_EQ(l.Add("APPLE"), 0);   // dupIgnore: the existing index, nothing added
    EXPECT_EQ(l.Count(), 3);
    int at = -1;
    EXPECT_TRUE(l.Find("BANANA", at));
    EXPECT_EQ(at, 1);
    // On a miss Find still sets the index, to the place where the text would be inserted: "cherry"
    // belongs between "banana" at 1 and "pear" at 2.
    EXPECT_FALSE(l.Find("cherry", at));
    EXPECT_EQ(at, 2);
    EXPECT_EQ(l.IndexOf("Pear"), 2);
    // A caller-chosen index could break the order, so a sorted list refuses Insert.
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);

    l.SetDuplicates(dupError);
    try {
        l.Add("apple");
        ADD_FAILURE();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, "String list does not allow duplicates");
    }
    l.SetDuplicates(dupAccept);
    l.Add("apple");
    EXPECT_EQ(l.Count(), 4);
    EXPECT_TRUE(l.Find("APPLE", at));
    EXPECT_EQ(at, 0);  // the first of equal texts

    TStringList cs;
    // Upper-case letters sort before lower-case ones here, and "b" and "B" no longer count as
    // duplicates, so all three lines stay.
    cs.SetCaseSensitive(true);
    cs.SetSorted(true);
    cs.Add("b");
    cs.Add("B");
    cs.Add("a");
    EXPECT_EQ(cs.Text(), "B\r\na\r\nb\r\n");
    EXPECT_EQ(cs.IndexOf("A"), -1);
}

TEST(StringList, UnsortedObjectsValuesAndIndexErrors) {
    TStringList l;
    int one = 1, two = 2;
    l.AddObject("b=2", &two);
    l.AddObject("a=1", &one);
    // Pushes "a=1" from index 1 to 2 together with its object; the inserted line has a null
    // object.
    l.Insert(1, "c=3");
    EXPECT_EQ(l.Text(), "b=2\r\nc=3\r\na=1\r\n");
    EXPECT_EQ(l.Objects(2), &one);
    EXPECT_EQ(l.Objects(1), nullptr);
    EXPECT_EQ(l.IndexOfObject(&two), 0);
    // Names are looked up without regard to case: "A" finds "a=1".
    EXPECT_EQ(l.Values("A"), "1");
    EXPECT_EQ(l.Names(1), "c");
    l.SetValues("c", "33");
    EXPECT_EQ(l[1], "c=33");
    // An empty value removes the whole line, so "a=1" moves up from index 2 to 1.
    l.SetValues("c", "");
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.IndexOf("A=1"), 1);
    // Orders the lines once without turning on sorted mode, so the Insert at the end of this test
    // is still allowed.
    l.Sort();
    EXPECT_EQ(l[0], "a=1");
    EXPECT_EQ(l.Objects(0), &one);  // objects travel with their texts
    try {
        (void)l[2];
        ADD_FAILURE();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (2)");
    }
    EXPECT_THROW(l.Delete(-1), EStringListError);
    // Valid insert positions run from 0 to Count; with two lines, 3 is one too far.
    EXPECT_THROW(l.Insert(3, "x"), EStringListError);
    l.Insert(2, "end");  // inserting at Count appends
    EXPECT_EQ(l[2], "end");
}

TEST(StringList, CommaText) {
    TStringList l;
    l.Add("plain");
    l.Add("two words");
    l.Add("say \"hi\"");
    l.Add("a,b");
    // Items with blanks, commas or quotes are quoted, and a quote inside is doubled; "plain" needs
    // neither.
    EXPECT_EQ(l.CommaText(), "plain,\"two words\",\"say \"\"hi\"\"\",\"a,b\"");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.Text(), l.Text());
    // The blank after the first comma adds no item of its own, so the result is x, y, z and the
    // empty last one.
    back.SetCommaText("x y, z,");  // unquoted blanks split too; a final comma adds ""
    EXPECT_EQ(back.Text(), "x\r\ny\r\nz\r\n\r\n");
    TStringList empty;
    empty.Add("");
    // A lone empty item is written as two quotes, which keeps it apart from a list with no items.
    EXPECT_EQ(empty.CommaText(), "\"\"");
    back.SetCommaText(empty.CommaText());
    EXPECT_EQ(back.Count(), 1);
    back.SetCommaText(std::string("a\0b", 3));  // control characters separate like blanks
    EXPECT_EQ(back.Count(), 2);
}

TEST(StringList, LoadAndSave) {
    std::string path = WorkDir() + "/list.txt";
    // Mixed breaks and no final one: saving writes CR LF after each line whatever the file used
    // before.
    qvtest::WriteInExistingFolder(path, "one\ntwo\r\nthree");
    TStringList l;
    l.LoadFromFile(path);
    EXPECT_EQ(l.Count(), 3);
    l.Add("four");
    l.SaveToFile(path);
    EXPECT_EQ(qvtest::Read(path), "one\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_THROW(l.LoadFromFile(path + ".missing"), EFOpenError);
}

TEST(AtomicFile, ReplacesAndKeepsPermissions) {
    std::string dir = WorkDir() + "/atomic1";
    ::mkdir(dir.c_str(), 0700);
    std::string path = dir + "/target.txt";
    qvtest::WriteInExistingFolder(path, "old");
    ::chmod(path.c_str(), 0640);
    // The callback only fills the stream; AtomicWriteFile creates it and puts the result in place
    // of the target.
    AtomicWriteFile(path, [](TStream& s) { s.WriteBuffer(std::string("new content")); });
    EXPECT_EQ(qvtest::Read(path), "new content");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits for the
    // comparison.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"target.txt"});

    // The target need not exist beforehand.
    std::string fresh = dir + "/fresh.bin";
    AtomicWriteFile(fresh, [](TStream& s) { s.WriteBuffer("\0\1", 2); });
    EXPECT_EQ(qvtest::Read(fresh), std::string("\0\1", 2));
}

TEST(AtomicFile, FailureLeavesOldFileAndNoTemporary) {
    std::string dir = WorkDir() + "/atomic2";
    ::mkdir(dir.c_str(), 0700);
    std::string path = dir + "/keep.txt";
    qvtest::WriteInExistingFolder(path, "precious");
    // Fails after some bytes have gone into the stream. The exception reaches the caller with its
    // type, and the target keeps its old content.
    EXPECT_THROW(AtomicWriteFile(path,
                                 [](TStream& s) {
                                     s.WriteBuffer(std::string("half of it"));
                                     throw EWriteError("Stream write error");
                                 }),
                 EWriteError);
    EXPECT_EQ(qvtest::Read(path), "precious");
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"keep.txt"});

    {
        // Destroying the stream without a commit discards what was written, the same outcome as
        // the exception above.
        TAtomicFileStream s(path);
        s.WriteBuffer(std::string("never committed"));
    }
    EXPECT_EQ(qvtest::Read(path), "precious");
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"keep.txt"});

    // A target that is a folder: refused, nothing is left behind.
    std::string sub = dir + "/sub";
    ::mkdir(sub.c_str(), 0700);
    std::string inner = sub + "/x";
    qvtest::WriteInExistingFolder(inner, "x");
    EXPECT_THROW(AtomicWriteFile(sub, [](TStream& s) { s.WriteBuffer(std::string("y")); }), EFCreateError);
    EXPECT_EQ(DirEntries(dir), (std::vector<std::string>{"keep.txt", "sub"}));
    EXPECT_EQ(qvtest::Read(inner), "x");

    std::string noDir = dir + "/missing/f.txt";
    try {
        AtomicWriteFile(noDir, [](TStream&) {});
        ADD_FAILURE();
    } catch (const EFCreateError& e) {
        // The message names the path the caller asked for, not that of a temporary file.
        EXPECT_EQ(e.Message, "Cannot create file " + noDir);
    }
}

}  // namespace
