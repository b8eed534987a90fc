// Pieces shared by the tests of message tables, data files, popup texts and
// images: a reader of 32-bit resource files that
// also takes entries named by text, written from the published layout.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ResTestUtil.h"
#include "Resources.h"

namespace restest {

// One entry of a 32-bit resource file; a name given as text is in NameText
// (converted to 8-bit, which the tests' names are) and Name is then 0.
struct Res32N {
    size_t Offset = 0;
    uint32_t DataSize = 0, HeaderSize = 0;
    uint16_t Type = 0, Name = 0, MemoryFlags = 0, Language = 0;
    bool Named = false;
    std::string NameText;
    std::vector<uint8_t> Data;
};

inline std::vector<Res32N> ParseRes32N(const std::vector<uint8_t>& B) {
    std::vector<Res32N> R;
    size_t P = 0;
    while (P + 32 <= B.size()) {
        Res32N E;
        E.Offset = P;
        E.DataSize = D32(B, P);
        E.HeaderSize = D32(B, P + 4);
        size_t Q = P + 8;
        EXPECT_EQ(W16(B, Q), 0xFFFF) << "type given as text at " << P;
        E.Type = W16(B, Q + 2);
        Q += 4;
        if (W16(B, Q) == 0xFFFF) {
            E.Name = W16(B, Q + 2);
            Q += 4;
        } else {
            E.Named = true;
            while (W16(B, Q) != 0) {
                E.NameText += char(W16(B, Q));
                Q += 2;
            }
            Q += 2;
        }
        Q = (Q + 3) & ~size_t(3);
        Q += 4;  // data version
        E.MemoryFlags = W16(B, Q);
        E.Language = W16(B, Q + 2);
        Q += 12;
        EXPECT_EQ(Q - P, E.HeaderSize) << "header size at " << P;
        if (P + E.HeaderSize + E.DataSize > B.size()) {
            ADD_FAILURE() << "entry runs past the end at " << P;
            break;
        }
        E.Data.assign(B.begin() + long(P + E.HeaderSize), B.begin() + long(P + E.HeaderSize + E.DataSize));
        R.push_back(E);
        P += E.HeaderSize + E.DataSize;
        // Padding to the next entry holds zeros only.
        while (P % 4 && P < B.size()) EXPECT_EQ(B[P++], 0) << "padding at " << P;
    }
    EXPECT_EQ(P, B.size());
    return R;
}

// A 32-bit file the tests wrote: windres decompiles it and llvm-readobj
// lists every entry but the empty one; then our own reading of it.
inline std::vector<Res32N> CheckedR32(const std::string& Path) {
    std::vector<Res32N> E = ParseRes32N(ReadBytes(Path));
    std::string Out;
    EXPECT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", Path}, &Out), 0) << Out;
    EXPECT_EQ(RunTool({"llvm-readobj-14", Path}, &Out), 0) << Out;
    size_t N = 0;
    for (size_t P = Out.find("Resource type"); P != std::string::npos; P = Out.find("Resource type", P + 1)) ++N;
    EXPECT_EQ(N + 1, E.size()) << Out;
    return E;
}

inline std::vector<uint8_t> Bytes(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }

inline std::vector<std::string> SplitLines(const std::string& T) {
    std::vector<std::string> R;
    size_t P = 0;
    for (;;) {
        size_t E = T.find("\r\n", P);
        if (E == std::string::npos) {
            if (P < T.size()) R.push_back(T.substr(P));
            return R;
        }
        R.push_back(T.substr(P, E - P));
        P = E + 2;
    }
}

}  // namespace restest
