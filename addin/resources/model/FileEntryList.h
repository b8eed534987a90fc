// The entry list of the kinds whose entries name a file on disk (data files,
// bitmaps, icons, cursors): each node holds a name, the file, the option
// flags and one field of the kind's own (Extra), so adding, moving and
// renaming entries, and their database sections, are the same code for all
// of them.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "EntryList.h"
#include "ResKindFiles.h"
#include "ResOptions.h"
#include "ResStream.h"

template <class TNode, class TExtra, TExtra TNode::*Extra>
class TFileEntryList : public TEntryList<TNode> {
    using TBase = TEntryList<TNode>;

  public:
    bool Add(uint16_t Id, const std::string& Name, TExtra X, uint16_t Flags, const std::string& FileName) {
        if (this->FindById(Id)) return false;
        return this->AddNode(MakeNode(Id, Name, X, Flags, FileName));
    }

    void Insert(uint16_t Id, const std::string& Name, TExtra X, uint16_t Flags, const std::string& FileName) {
        if (this->FindById(Id)) return;
        this->InsertNode(MakeNode(Id, Name, X, Flags, FileName));
    }

    // True only when the entry moved to NewId; a rename onto a name in use,
    // or a move onto an id in use, changes nothing.
    bool Update(uint16_t OldId, uint16_t NewId, TExtra X, uint16_t Flags, const std::string& FileName,
                const std::string& Name) {
        TNode* P = this->FindById(OldId);
        if (!P) return false;
        if (OldId == NewId) {
            if (Name != P->Name) {
                if (this->FindByName(Name, nullptr)) return false;
                P->Name = Name;
            }
            P->FileName = FileName;
            P->Flags = Flags;
            P->*Extra = X;
            return false;
        }
        if (this->FindById(NewId)) return false;
        this->Delete(OldId);
        Insert(NewId, Name, X, Flags, FileName);
        return true;
    }

    static uint16_t LettersToFlags(const std::string& Letters) { return ::LettersToFlags(Letters); }
    static std::string FlagsToLetters(uint16_t Flags) { return ::FlagsToLetters(Flags); }
    static uint16_t FlagsToMemoryFlags(uint16_t Flags) { return ::FlagsToMemoryFlags(Flags); }

  protected:
    // An entry read from a database.
    void AddRead(uint16_t Id, const std::string& Name, TExtra X, uint16_t Flags, const std::string& FileName) {
        this->ReadNode(MakeNode(Id, Name, X, Flags, FileName));
    }

    // A section of the current form: Tag, the count, per entry id, name,
    // file, flags and Extra (a word; a bool takes two bytes too), then the end
    // tag, Tag's high byte and 0xFF. Nothing for an empty list.
    void WriteEntries(TResStream& S, uint32_t Tag) const {
        if (this->Count == 0) return;
        S.WriteDWord(Tag);
        S.WriteDWord(uint32_t(this->Count));
        for (TNode* P = this->First; P; P = P->Next) {
            S.WriteWord(P->Id);
            S.WriteString(P->Name);
            S.WriteString(P->FileName);
            S.WriteWord(P->Flags);
            if constexpr (std::is_same_v<TExtra, bool>)
                S.WriteBool(P->*Extra);
            else
                S.WriteWord(P->*Extra);
        }
        S.WriteDWord((Tag & 0xFF00) | 0xFF);
    }

    // The rest of such a section after its tag, end tag included.
    void ReadEntries(TResStream& S) {
        typename TBase::TReadScope Scope(*this);
        uint32_t N = S.ReadDWord();
        for (uint32_t I = 0; I < N; ++I) {
            uint16_t Id = S.ReadWord();
            std::string Name = S.ReadString();
            std::string File = S.ReadString();
            uint16_t Flags = S.ReadWord();
            TExtra X;
            if constexpr (std::is_same_v<TExtra, bool>)
                X = S.ReadBool();
            else
                X = S.ReadWord();
            AddRead(Id, Name, X, Flags, File);
        }
        S.ReadDWord();
    }

    // A section of the oldest form, up to EndTag; it has no Extra, so every
    // entry gets X.
    void ReadOldEntries(TResStream& S, uint32_t EndTag, TExtra X) {
        typename TBase::TReadScope Scope(*this);
        ReadOldRecords(S, EndTag,
                       [&](const TOldRecord& R) { AddRead(R.Id, R.Name, X, ::LettersToFlags(R.Letters), R.FileName); });
    }

  private:
    static TNode* MakeNode(uint16_t Id, const std::string& Name, TExtra X, uint16_t Flags,
                           const std::string& FileName) {
        auto* N = new TNode;
        N->Id = Id;
        N->Name = Name;
        N->*Extra = X;
        N->Flags = Flags;
        N->FileName = FileName;
        return N;
    }
};
