// TRcDataResource: data files that the project turns into RCDATA resources
// (any file, sounds, videos, and form files of the host IDE, which go in
// under the form's own name). Only the entry is kept; the file's bytes are
// read each time an output is written, so changes to the file reach the
// next compile.
#pragma once

#include <cstdint>
#include <string>

#include "FileEntryList.h"
#include "ResKind.h"
#include "ResKindEnv.h"
#include "ResMsg.h"

struct TRcDataNode {
    TRcDataNode* Next = nullptr;
    TRcDataNode* Prev = nullptr;
    uint16_t Id = 0;
    std::string Name;
    std::string FileName;
    uint16_t Flags = 0;
    uint16_t Kind = 0;  // 10 for entries of the oldest database form
};

class TRcDataResource : public TFileEntryList<TRcDataNode, uint16_t, &TRcDataNode::Kind>, public TResKind {
  public:
    static constexpr uint16_t FormKind = 258;
    TNameList Kinds;

    explicit TRcDataResource(TResKindEnv Env = {});

    // Add, Insert and Update take the kind (one of Kinds) as Extra.
    std::string KindName(uint16_t Kind) const;

    static std::string RcOptionWords(const std::string& Keyword, uint16_t Flags);

    // False when the entry's file is missing, or a form entry's file does not
    // start with a form header; FormName gets the form's name.
    bool ReadFormName(const TRcDataNode* Node, std::string& FormName) const;

    // TResKind.
    bool HasEntries() const override { return Count > 0; }
    void WriteSection(TResStream& S) const override;
    void ReadSection(uint32_t Tag, TResStream& S) override;
    void WriteRes32(TResStream& S) override;
    void WriteRes16(TResStream& S) override;
    void WriteRcLines(TResStream& S) const override;
    void WriteConstLines(TResStream& S) const override;

    void ReadCurrentSection(TResStream& S);
    void ReadOldSection(TResStream& S);

    TResKindEnv Env;
};
