// The entry lists of a project: a doubly linked list of nodes, each
// allocated on its own and owned by the list (TNodeList), and the one that
// every resource kind with ids shares, kept in ascending order of the
// unsigned 16-bit id (TEntryList).
//
// Invariants of TEntryList: ids are unique; First..Last runs in ascending id order;
// Current is the node the last Add or Insert made (nullptr after Delete and
// Clear); CurrentIndex is the position IndexOf last computed (-1 when it
// found nothing, 0 after Delete and Clear). Walks start at First, but a look
// for an id beyond Last answers at once. A file's records come in file
// order, which a crafted file may make any order with any repeats: while a
// TReadScope lives, ReadNode places each record through an index by id
// instead of a walk, so a section reads in O(n log n) with the outcome that
// inserting its records one by one would give.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>

// The list itself, without ids; the version history uses it as it is,
// in the order entries were added.
template <class TNode>
class TNodeList {
  public:
    TNode* First = nullptr;
    TNode* Last = nullptr;
    TNode* Current = nullptr;
    int32_t Count = 0;
    int32_t CurrentIndex = 0;

    TNodeList() = default;
    TNodeList(const TNodeList&) = delete;
    TNodeList& operator=(const TNodeList&) = delete;
    ~TNodeList() { Clear(); }

    void Clear() {
        TNode* P = First;
        while (P) {
            TNode* N = P->Next;
            delete P;
            P = N;
        }
        First = Last = Current = nullptr;
        Count = 0;
        CurrentIndex = 0;
    }

    void IndexOf(const TNode* Node) {
        if (Node && Node == Last) {
            CurrentIndex = Count - 1;
            return;
        }
        int32_t I = 0;
        for (TNode* P = First; P; P = P->Next, ++I)
            if (P == Node) {
                CurrentIndex = I;
                return;
            }
        CurrentIndex = -1;
    }

  protected:
    // Links Node after Last and takes ownership; it becomes Current.
    void Append(TNode* Node) {
        Node->Next = nullptr;
        Node->Prev = Last;
        if (Last)
            Last->Next = Node;
        else
            First = Node;
        Last = Node;
        ++Count;
        Current = Node;
        IndexOf(Node);
    }

    // Unlinks and frees P, which must be a node of this list.
    void Remove(TNode* P) {
        if (Count == 1) {
            Clear();
            return;
        }
        if (P == First) {
            First = P->Next;
            First->Prev = nullptr;
        } else if (P == Last) {
            Last = P->Prev;
            Last->Next = nullptr;
        } else {
            P->Prev->Next = P->Next;
            P->Next->Prev = P->Prev;
        }
        --Count;
        delete P;
        Current = nullptr;
        CurrentIndex = 0;
    }
};

template <class TNode>
class TEntryList : public TNodeList<TNode> {
    using TBase = TNodeList<TNode>;
    struct TReadIndex {
        std::map<uint16_t, TNode*> ById;
        bool Built = false;  // ById holds every node
        bool Added = false;
    };

  public:
    using TBase::Count;
    using TBase::Current;
    using TBase::CurrentIndex;
    using TBase::First;
    using TBase::IndexOf;
    using TBase::Last;

    TNode* FindById(uint16_t Id) const {
        if (!Last || Id > Last->Id) return nullptr;
        for (TNode* P = First; P; P = P->Next) {
            if (P->Id == Id) return P;
            if (P->Id > Id) return nullptr;
        }
        return nullptr;
    }

    // The first node other than Except whose name is Name; for nodes that
    // have a name.
    TNode* FindByName(const std::string& Name, const TNode* Except) const {
        for (TNode* P = First; P; P = P->Next)
            if (P != Except && P->Name == Name) return P;
        return nullptr;
    }

    TNode* FindInsertPos(uint16_t Id) const {
        if (!Last || Id > Last->Id) return nullptr;
        for (TNode* P = First; P; P = P->Next) {
            if (P->Id == Id) return P;
            if (P->Id > Id) return P == First ? P : P->Prev;
        }
        return nullptr;
    }

    bool Delete(uint16_t Id) {
        TNode* P = FindById(Id);
        if (!P) return false;
        this->Remove(P);
        return true;
    }

    // Reading a section: for as long as the scope lives, ReadNode appends a
    // record beyond Last at once and places any other through an index of
    // the list's ids, made the first time one is needed. Current ends as the
    // last node read in, and CurrentIndex as its place.
    class TReadScope {
      public:
        explicit TReadScope(TEntryList& L) : L(L) {
            if (L.FRead) return;  // an outer scope is reading
            Own = std::make_unique<TReadIndex>();
            L.FRead = Own.get();
        }
        ~TReadScope() {
            if (!Own) return;
            L.FRead = nullptr;
            if (Own->Added) L.IndexOf(L.Current);
        }
        TReadScope(const TReadScope&) = delete;
        TReadScope& operator=(const TReadScope&) = delete;

      private:
        TEntryList& L;
        std::unique_ptr<TReadIndex> Own;
    };

  protected:
    // A record read from a file: linked at its place in id order unless its
    // id is taken, when the node read earlier stays. Takes ownership.
    bool ReadNode(TNode* Node) {
        if (!FRead) return InsertNode(Node);
        std::unique_ptr<TNode> Owned(Node);
        auto& ById = FRead->ById;
        if (!Last || Node->Id > Last->Id) {
            // In order, as a file written by Save is throughout.
            if (FRead->Built) ById.emplace_hint(ById.end(), Node->Id, Node);
            this->Append(Owned.release());
            FRead->Added = true;
            return true;
        }
        if (Node->Id == Last->Id) return false;
        if (!FRead->Built) {
            for (TNode* P = First; P; P = P->Next) ById.emplace_hint(ById.end(), P->Id, P);
            FRead->Built = true;
        }
        auto [It, Fresh] = ById.try_emplace(Node->Id, Node);
        if (!Fresh) return false;
        Owned.release();
        // A smaller id than Last's: a node follows it.
        TNode* Next = std::next(It)->second;
        Node->Next = Next;
        Node->Prev = Next->Prev;
        if (Next->Prev)
            Next->Prev->Next = Node;
        else
            First = Node;
        Next->Prev = Node;
        ++Count;
        Current = Node;
        FRead->Added = true;
        return true;
    }

    // Appends Node (whose Id is set) when no node has its id; takes ownership
    // either way.
    bool AddNode(TNode* Node) {
        if (FindById(Node->Id)) {
            delete Node;
            return false;
        }
        this->Append(Node);
        return true;
    }

    // Links Node at its place in id order when no node has its id; takes
    // ownership either way. Returns whether it was linked.
    bool InsertNode(TNode* Node) {
        if (Count == 0) return AddNode(Node);
        TNode* P = FindInsertPos(Node->Id);
        if (!P) return AddNode(Node);
        if (P->Id == Node->Id) {
            delete Node;
            return false;
        }
        if (P == First && Node->Id < P->Id) {
            Node->Prev = nullptr;
            Node->Next = First;
            First->Prev = Node;
            First = Node;
        } else {
            Node->Prev = P;
            Node->Next = P->Next;
            if (P->Next)
                P->Next->Prev = Node;
            else
                Last = Node;
            P->Next = Node;
        }
        ++Count;
        Current = Node;
        IndexOf(Node);
        return true;
    }

  private:
    TReadIndex* FRead = nullptr;
};
