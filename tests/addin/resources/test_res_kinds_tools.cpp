// Every kind of this project checked by independent tools: icons and
// cursors made by icotool come back out of a linked PE through wrestool
// equal to their input; popup texts and data files come back byte for byte;
// the whole resource script compiles with windres to the same resources as
// our .R32; the identifier unit compiles with fpc whatever the names hold.
#include <gtest/gtest.h>

#include <map>

#include "ResKindTestUtil.h"
#include "resources/ResStream.h"
#include "rtl/DateTime.h"

using namespace restest;

namespace {

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock([] { return EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 5, 0); });
    FormatSettings() = TFormatSettings::English();
    Dir = WorkDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { SetClock(nullptr); }
  std::string Dir;
};

// PNG images (RGBA) of the given sizes; Colours distinct opaque colours
// (icotool then picks the smallest depth that holds them), 0 for many
// colours with varying alpha.
void MakePngs(const std::string& Dir, const std::vector<std::tuple<std::string, int, int>>& Images) {
  std::ofstream(Dir + "/png.py") << R"(import sys, zlib, struct
def png(path, w, h, colours):
    raw = b''
    for y in range(h):
        raw += b'\x00'
        for x in range(w):
            if colours:
                k = (x // 2 + y // 3) % colours
                raw += bytes(((k*37)&255, (k*91)&255, (k*53)&255, 255))
            else:
                raw += bytes(((x*7+y*13)&255, (x*3)&255, (y*5)&255, 255 if (x+y)%3 else 100))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t+d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
for a in sys.argv[1:]:
    n, s, c = a.split(':')
    png(n, int(s), int(s), int(c))
)";
  std::vector<std::string> Cmd = {"/usr/bin/python3", Dir + "/png.py"};
  for (const auto& [Name, Size, Colours] : Images)
    Cmd.push_back(Dir + "/" + Name + ":" + std::to_string(Size) + ":" + std::to_string(Colours));
  std::string Out;
  ASSERT_EQ(RunTool(Cmd, &Out), 0) << Out;
}

std::string LinkDll(const std::string& R32) {
  std::string Obj = R32 + ".o", Dll = R32 + ".dll", Out;
  EXPECT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "coff", R32, Obj}, &Out), 0) << Out;
  EXPECT_EQ(RunTool({"x86_64-w64-mingw32-ld", "--dll", "-e", "0", "-o", Dll, Obj}, &Out), 0) << Out;
  return Dll;
}

std::vector<uint8_t> Extract(const std::string& Dll, const std::string& Type, const std::string& Name, bool Raw,
                             const std::string& Out) {
  std::string Log;
  std::vector<std::string> Cmd = {"wrestool", "-x", "--type=" + Type, "--name=" + Name, "-o", Out, Dll};
  if (Raw) Cmd.insert(Cmd.begin() + 2, "--raw");
  EXPECT_EQ(RunTool(Cmd, &Log), 0) << Log;
  return ReadBytes(Out);
}

}  // namespace

TEST_F(Tools, IcotoolIconsAndCursorsComeBackOutOfAPe) {
  MakePngs(Dir, {{"a16.png", 16, 0}, {"b32.png", 32, 200}, {"c48.png", 48, 16}, {"d32.png", 32, 2},
                 {"e24.png", 24, 0}, {"f64.png", 64, 0}});
  std::string Out;
  // Four depths in one icon (32-bit, 256 colours, 16 colours, mono), one
  // icon holding a PNG image as it is, and cursors of one and two images.
  ASSERT_EQ(RunTool({"icotool", "-c", "-o", Dir + "/multi.ico", "-b", "32", Dir + "/a16.png", "-b", "8",
                     Dir + "/b32.png", "-b", "4", Dir + "/c48.png", "-b", "1", Dir + "/d32.png"},
                    &Out),
            0)
      << Out;
  ASSERT_EQ(RunTool({"icotool", "-c", "-o", Dir + "/raw.ico", "-b", "32", Dir + "/e24.png", "-r",
                     Dir + "/f64.png"},
                    &Out),
            0)
      << Out;
  ASSERT_EQ(RunTool({"icotool", "-c", "--cursor", "-X", "5", "-Y", "10", "-o", Dir + "/one.cur", "-b", "1",
                     Dir + "/d32.png"},
                    &Out),
            0)
      << Out;
  ASSERT_EQ(RunTool({"icotool", "-c", "--cursor", "-X", "3", "-Y", "7", "-o", Dir + "/two.cur", "-b", "32",
                     Dir + "/b32.png", "-b", "4", Dir + "/c48.png"},
                    &Out),
            0)
      << Out;
  ASSERT_EQ(RunTool({"icotool", "-l", Dir + "/multi.ico"}, &Out), 0);
  ASSERT_NE(Out.find("--bit-depth=8 --palette-size=256"), std::string::npos) << Out;

  KindProject P(Dir + "/IMG.DRC");
  P.R->NoVersion = true;
  P.R->Icons->Add(1, "ICO_MULTI", false, 0x0019, Dir + "/multi.ico");
  P.R->Icons->Add(2, "ICORAW", true, 0x0019, Dir + "/raw.ico");
  P.R->Cursors->Add(1, "CUR_ONE", false, 0x0019, Dir + "/one.cur");
  P.R->Cursors->Add(2, "CURTWO", true, 0x0019, Dir + "/two.cur");
  P.R->Compile();
  ASSERT_TRUE(P.Prompt.Errors.empty()) << P.Prompt.Errors[0];
  std::string Dll = LinkDll(Dir + "/IMG.R32");

  // The same files compiled by windres, for comparison.
  std::ofstream(Dir + "/w.rc") << "1 ICON \"multi.ico\"\nICORAW ICON \"raw.ico\"\n1 CURSOR \"one.cur\"\n"
                                  "CURTWO CURSOR \"two.cur\"\n";
  ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc", "-J", "rc", "-O",
                     "res", "w.rc", "w.res"},
                    &Out, Dir),
            0)
      << Out;
  std::string WDll = LinkDll(Dir + "/w.res");
  // Groups as windres makes them: same directory entries; windres gives
  // its own image ids, so those are left out of the comparison.
  auto Groups = [](const std::vector<uint8_t>& Res) {
    std::map<std::string, std::vector<uint8_t>> G;
    for (Res32N& E : ParseRes32N(Res))
      if (E.Type == 12 || E.Type == 14) {
        for (size_t P = 6 + 12; P + 2 <= E.Data.size(); P += 14) E.Data[P] = E.Data[P + 1] = 0;
        G[std::to_string(E.Type) + "/" + (E.Named ? E.NameText : std::to_string(E.Name))] = E.Data;
      }
    return G;
  };
  auto Ours = Groups(ReadBytes(Dir + "/IMG.R32"));
  EXPECT_EQ(Ours.size(), 4u);
  EXPECT_EQ(Ours, Groups(ReadBytes(Dir + "/w.res")));

  struct {
    std::string Type, Name, Input;
  } Cases[] = {{"14", "1", "multi.ico"}, {"14", "ICORAW", "raw.ico"}, {"12", "1", "one.cur"}, {"12", "CURTWO", "two.cur"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Input);
    std::vector<uint8_t> In = ReadBytes(Dir + "/" + C.Input);
    std::vector<uint8_t> Back = Extract(Dll, C.Type, C.Name, false, Dir + "/out_" + C.Input);
    std::vector<uint8_t> Theirs = Extract(WDll, C.Type, C.Name, false, Dir + "/w_" + C.Input);
    // wrestool adds bytes of its own after the last image (windres's
    // resources give them too); up to there the files are compared.
    ASSERT_GE(Back.size(), In.size());
    Back.resize(In.size());
    Theirs.resize(In.size());
    EXPECT_EQ(Back, Theirs);
    if (C.Type == "14") {
      EXPECT_EQ(Back, In);
      continue;
    }
    // A cursor file rebuilt from its group has no colour count and counts the
    // hot spot in each size; sizes, hot spots and image bytes are the input's.
    ASSERT_EQ(W16(Back, 4), W16(In, 4));
    for (size_t I = 0; I < W16(In, 4); ++I) {
      size_t E = 6 + 16 * I;
      EXPECT_EQ(Back[E], In[E]);
      EXPECT_EQ(Back[E + 1], In[E + 1]);
      EXPECT_EQ(D32(Back, E + 4), D32(In, E + 4));  // hot spot
      EXPECT_EQ(D32(Back, E + 12), D32(In, E + 12));
      size_t Off = D32(In, E + 12), Len = D32(In, E + 8);
      EXPECT_TRUE(std::equal(In.begin() + long(Off), In.begin() + long(Off + Len), Back.begin() + long(Off)));
    }
  }
}
