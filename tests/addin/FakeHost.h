// An in-process fake of the host IDE for the add-in's tests: a main menu
// tree, services that record every call, and a ledger of every host object
// handed out with how often it was released. Objects are kept until the
// fake goes, so a test can still read their ledger after the last release.
#pragma once

#include "IdeIntf.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fake {

// One menu entry and, through Children, the owner of everything below it; Parent is a plain back
// pointer that is null only for a node with no owner above it. Each node is allocated on its own,
// so the raw pointers held by menu items stay good when a Children vector grows or shifts.
struct MenuNode {
    std::string Name;
    std::string Caption;
    MenuNode* Parent = nullptr;
    std::vector<std::unique_ptr<MenuNode>> Children;
    // Inserted by the add-in:
    TIMenuFlags Flags = 0;
    // Holds ShortCut, Context and GroupIndex, in that order and with whatever values InsertItem
    // was given; it stays empty for nodes made with Add.
    std::vector<int32_t> Zeros;
    bool HintNil = true;
    TIMenuClickEvent OnClick;

    // The new node goes last, and an omitted caption falls back to the name. The pointer is read
    // back from Children because n is empty after the move.
    MenuNode* Add(const std::string& name, const std::string& caption = "") {
        auto n = std::make_unique<MenuNode>();
        n->Name = name;
        n->Caption = caption.empty() ? name : caption;
        n->Parent = this;
        Children.push_back(std::move(n));
        return Children.back().get();
    }
    // Compares addresses, not names, so siblings with equal names still get their own positions.
    // The place is worked out afresh on each call: EditObjectItem is 1 in the starting Edit menu
    // and 2 once something is inserted before it.
    int Index() const {
        if (!Parent) return -1;
        for (size_t i = 0; i < Parent->Children.size(); ++i)
            if (Parent->Children[i].get() == this) return static_cast<int>(i);
        return -1;
    }
    // Searches depth first, starting with this node itself, so among equal names the one met first
    // in menu order wins.
    MenuNode* Find(const std::string& name) {
        if (Name == name) return this;
        for (auto& c : Children)
            if (MenuNode* f = c->Find(name)) return f;
        return nullptr;
    }
    std::vector<std::string> ChildNames() const {
        std::vector<std::string> v;
        for (auto& c : Children) v.push_back(c->Name);
        return v;
    }
};

// The item and menu classes hold a Host pointer while Host creates them, so the bodies that use
// Host come after its definition.
class Host;

// Every host object the fake hands out: counts its releases.
struct Ledger {
    std::string What;  // "menu", "items", "item:<name>", "inserted:<name>"
    int Releases = 0;
};

// A handle on a node, owning neither the node, the ledger nor the host. Several handles may refer
// to one node, each with its own ledger.
class FakeMenuItem : public IdeMenuItem {
  public:
    FakeMenuItem(Host* h, MenuNode* n, Ledger* l) : FHost(h), FNode(n), FLedger(l) {}
    int32_t Release() override;
    int32_t GetIndex() override;
    IdeMenuItem* GetParent() override;
    IdeMenuItem* InsertItem(int32_t Index, const std::string& Caption, const std::string& Name, const char* Hint,
                            int32_t ShortCut, int32_t Context, int32_t GroupIndex, TIMenuFlags Flags,
                            TIMenuClickEvent OnClick) override;
    MenuNode* Node() const { return FNode; }
    ~FakeMenuItem() override = default;
    // Deletes whatever the reference count says; the host's destructor calls it, while Release
    // only counts.
    void Free() { delete this; }

  private:
    Host* FHost;
    MenuNode* FNode;
    Ledger* FLedger;
};

class FakeMainMenu : public IdeMainMenu {
  public:
    FakeMainMenu(Host* h, Ledger* l) : FHost(h), FLedger(l) {}
    int32_t Release() override;
    IdeMenuItem* GetMenuItems() override;
    IdeMenuItem* FindMenuItem(const std::string& Name) override;
    ~FakeMainMenu() override = default;
    void Free() { delete this; }

  private:
    Host* FHost;
    Ledger* FLedger;
};

class Host : public IdeServices {
  public:
    Host() {
        // The IDE's menus, as far as the add-in cares.
        MenuNode* file = Root.Add("FileMenu", "&File");
        file->Add("FileNewItem");
        file->Add("FileOpenItem");
        file->Add("FileSaveItem");
        MenuNode* edit = Root.Add("EditMenu", "&Edit");
        edit->Add("EditUndoItem");
        edit->Add("EditObjectItem");
        edit->Add("EditLockItem");
        MenuNode* search = Root.Add("SearchMenu", "&Search");
        search->Add("SearchFindItem");
        search->Add("SearchReplaceItem");
        MenuNode* view = Root.Add("ViewMenu", "&View");
        view->Add("ViewCallStackItem");
        view->Add("ViewThreadsItem");
        view->Add("ViewWatchItem");
    }
    // Items and Menus hold raw owning pointers, so each object is freed here exactly once.
    // Pointers a test kept to items, menus, nodes or ledgers are dead afterwards.
    ~Host() override {
        for (auto* i : Items) i->Free();
        for (auto* m : Menus) m->Free();
    }

    // What the add-in did.
    std::vector<std::string> Calls;
    std::vector<std::string> Reports;
    std::vector<TIExpert*> Registered;
    // Held by pointer so that a ledger's address stays fixed while the list grows; the handed-out
    // objects keep that address.
    std::vector<std::unique_ptr<Ledger>> Ledgers;
    std::vector<FakeMenuItem*> Items;
    std::vector<FakeMainMenu*> Menus;
    MenuNode Root;
    HWND ParentHandle = nullptr;
    bool MainMenuNil = false;
    std::string ThrowOnGetIndexOf;  // anchor whose GetIndex throws

    Ledger* NewLedger(const std::string& what) {
        Ledgers.push_back(std::make_unique<Ledger>(Ledger{what, 0}));
        return Ledgers.back().get();
    }
    // Makes a new object on every call, even for a node already wrapped, so each fetch has to be
    // matched by its own release in the ledgers.
    IdeMenuItem* Wrap(MenuNode* n, const std::string& what) {
        auto* i = new FakeMenuItem(this, n, NewLedger(what));
        Items.push_back(i);
        return i;
    }

    // The comma operator records the call first and then yields the fixed answer.
    bool CloseProject() override { return Call("CloseProject"), true; }
    bool OpenProject(const std::string& f) override { return Call("OpenProject " + f), true; }
    bool CloseFile(const std::string& f) override { return Call("CloseFile " + f), true; }
    bool OpenFile(const std::string& f) override { return Call("OpenFile " + f), true; }
    bool CreateModule(const std::string& f, void*, void*, TCreateModuleFlags) override {
        return Call("CreateModule " + f), true;
    }
    HWND GetParentHandle() override { return Call("GetParentHandle"), ParentHandle; }
    std::string GetProjectName() override { return Call("GetProjectName"), std::string(); }
    int32_t GetUnitCount() override { return Call("GetUnitCount"), 0; }
    std::string GetUnitName(int32_t) override { return Call("GetUnitName"), std::string(); }
    std::string GetCurrentFile() override { return Call("GetCurrentFile"), std::string(); }
    bool IsFileOpen(const std::string& f) override { return Call("IsFileOpen " + f), false; }
    IdeModule* GetModule(const std::string& f) override { return Call("GetModule " + f), nullptr; }
    IdeMainMenu* GetMainMenu() override {
        Call("GetMainMenu");
        // The call is already recorded here, but no menu or ledger is created.
        if (MainMenuNil) return nullptr;
        auto* m = new FakeMainMenu(this, NewLedger("menu"));
        Menus.push_back(m);
        return m;
    }
    // Goes to Reports alone, so a reported exception leaves no entry in Calls.
    void ReportException(const std::string& Message) override { Reports.push_back(Message); }

    void Call(const std::string& what) { Calls.push_back(what); }

    // Ledgers of the objects fetched for the add-in (all but inserted items).
    std::vector<Ledger*> Fetched() const {
        // rfind with position 0 can match only at the start, so it acts as a prefix test:
        // "inserted:X" gives 0 and is left out, "item:X" gives npos and is kept.
        std::vector<Ledger*> v;
        for (auto& l : Ledgers)
            if (l->What.rfind("inserted:", 0) != 0) v.push_back(l.get());
        return v;
    }
    std::vector<Ledger*> Inserted() const {
        std::vector<Ledger*> v;
        for (auto& l : Ledgers)
            if (l->What.rfind("inserted:", 0) == 0) v.push_back(l.get());
        return v;
    }
};

// Objects are freed with the fake host, so a test can read their ledger.
inline int32_t FakeMenuItem::Release() {
    FHost->Call("Release " + FLedger->What);
    ++FLedger->Releases;
    // Reaching zero deletes nothing, and a further release is still counted, so a double release
    // shows as Releases of 2.
    return --FRefCount;
}

inline int32_t FakeMainMenu::Release() {
    FHost->Call("Release " + FLedger->What);
    ++FLedger->Releases;
    return --FRefCount;
}

inline int32_t FakeMenuItem::GetIndex() {
    FHost->Call("GetIndex " + FNode->Name);
    // Thrown after the call is recorded, so a test can see in Calls how far the add-in got.
    if (FNode->Name == FHost->ThrowOnGetIndexOf) throw std::runtime_error("menu index failed");
    return FNode->Index();
}

inline IdeMenuItem* FakeMenuItem::GetParent() {
    FHost->Call("GetParent " + FNode->Name);
    // The parent comes as a new object with its own ledger: from EditObjectItem it is
    // "item:EditMenu". The root has no parent and gives null.
    return FNode->Parent ? FHost->Wrap(FNode->Parent, "item:" + FNode->Parent->Name) : nullptr;
}

inline IdeMenuItem* FakeMenuItem::InsertItem(int32_t Index, const std::string& Caption, const std::string& Name,
                                             const char* Hint, int32_t ShortCut, int32_t Context, int32_t GroupIndex,
                                             TIMenuFlags Flags, TIMenuClickEvent OnClick) {
    FHost->Call("InsertItem " + Name);
    auto n = std::make_unique<MenuNode>();
    n->Name = Name;
    n->Caption = Caption;
    n->Parent = FNode;
    n->Flags = Flags;
    n->Zeros = {ShortCut, Context, GroupIndex};
    n->HintNil = Hint == nullptr;
    n->OnClick = std::move(OnClick);
    // Taken before the move below empties n; Wrap needs the node's address.
    MenuNode* raw = n.get();
    auto& ch = FNode->Children;
    // An index past the end appends: with three children, 1 inserts before the second and 9
    // becomes 3. A negative index turns into a huge unsigned value and so appends as well.
    ch.insert(ch.begin() + std::min<size_t>(static_cast<size_t>(Index), ch.size()), std::move(n));
    return FHost->Wrap(raw, "inserted:" + Name);
}

inline IdeMenuItem* FakeMainMenu::GetMenuItems() {
    FHost->Call("GetMenuItems");
    return FHost->Wrap(&FHost->Root, "items");
}

inline IdeMenuItem* FakeMainMenu::FindMenuItem(const std::string& Name) {
    FHost->Call("FindMenuItem " + Name);
    MenuNode* n = FHost->Root.Find(Name);
    // The search covers the whole tree, earlier insertions included. A miss gives null and adds no
    // ledger.
    return n ? FHost->Wrap(n, "item:" + Name) : nullptr;
}

}  // namespace fake
