// The entry list of the kinds whose entries name a file on disk (data files,
// bitmaps, icons, cursors): each node holds a name, the file, the option
// flags and one field of the kind's own (Extra), so adding, moving and
// renaming entries is the same code for all of them.
#pragma once

#include <cstdint>
#include <string>

#include "EntryList.h"
#include "ResOptions.h"

template <class TNode, class TExtra, TExtra TNode::*Extra> class TFileEntryList : public TEntryList<TNode> {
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
    // An entry read from a database: sections are mostly in id order, so
    // appending is the usual case.
    void AddRead(uint16_t Id, const std::string& Name, TExtra X, uint16_t Flags, const std::string& FileName) {
        if (this->Last && Id < this->Last->Id)
            Insert(Id, Name, X, Flags, FileName);
        else
            Add(Id, Name, X, Flags, FileName);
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
