// The host IDE's add-in interface: reference-counted services and the
// objects reached from them (main menu, menu item, module, editor, edit
// view, edit reader, edit writer), and the expert base class that the host
// registers. The host implements these classes; the add-in only calls them.
// Both sides are built by the same toolchain into one process, so
// std::string and virtual calls cross between them as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// A window handle of the host: the address of a window object in this
// process, or nil.
using HWND = void*;

// Reference-counted base of every host object. Count 1 at creation;
// Release frees at 0. Whoever fetches an object releases it once.
class TInterface {
  public:
    TInterface() = default;
    TInterface(const TInterface&) = delete;
    TInterface& operator=(const TInterface&) = delete;

    virtual int32_t AddRef() { return ++FRefCount; }
    virtual int32_t Release() {
        const int32_t n = --FRefCount;
        if (n == 0) delete this;
        return n;
    }
    virtual int32_t GetVersion() { return 1; }

  protected:
    virtual ~TInterface() = default;
    int32_t FRefCount = 1;
};

// Style and state of an expert. The add-in's experts are add-ins (3) and
// enabled (the set with byte value 1).
enum TExpertStyle : int32_t { esStandard = 0, esForm = 1, esProject = 2, esAddIn = 3 };
using TExpertState = uint8_t;
constexpr TExpertState esEnabled = 1;
constexpr TExpertState esChecked = 2;

// An add-in tool as the host sees it, slots in the host's order. The three
// slots between ExpertAuthor and ExpertStyle are left out by the add-in's
// experts; the host never calls them for an add-in expert.
class TIExpert : public TInterface {
  public:
    virtual std::string ExpertName() = 0;
    virtual std::string ExpertAuthor() = 0;
    virtual std::string ExpertComment() { throw std::logic_error("Abstract error"); }
    virtual std::string ExpertPage() { throw std::logic_error("Abstract error"); }
    virtual HWND ExpertGlyph() { throw std::logic_error("Abstract error"); }
    virtual TExpertStyle ExpertStyle() = 0;
    virtual TExpertState ExpertState() = 0;
    virtual std::string ExpertIdent() = 0;
    virtual std::string MenuCaption() = 0;
    virtual void LaunchExpert() = 0;
};

// An editor position: 16-bit column, two bytes of padding, 32-bit line;
// both 1-based.
struct IdeEditPos {
    int16_t Col = 1;
    uint16_t Padding = 0;
    int32_t Line = 1;
};
static_assert(sizeof(IdeEditPos) == 8);

class IdeMenuItem;

// Flags of an inserted menu item: an 8-bit set. The add-in passes 6
// (enabled and visible).
using TIMenuFlags = uint8_t;
constexpr TIMenuFlags mfInvisible = 1 << 0;
constexpr TIMenuFlags mfEnabled = 1 << 1;
constexpr TIMenuFlags mfVisible = 1 << 2;
constexpr TIMenuFlags mfChecked = 1 << 3;

// Click handler of an inserted item: a method bound to its object, called
// with the clicked item.
using TIMenuClickEvent = std::function<void(IdeMenuItem* Sender)>;

class IdeMenuItem : public TInterface {
  public:
    // Position in the parent's list of items, 0-based; -1 for a root.
    virtual int32_t GetIndex() = 0;
    // The item whose sub-menu holds this one, or nil.
    virtual IdeMenuItem* GetParent() = 0;
    // Inserts a child at Index and returns it (the caller owns the
    // returned object), or nil. Hint, ShortCut, Context and GroupIndex
    // are passed as 0 by the add-in.
    virtual IdeMenuItem* InsertItem(int32_t Index, const std::string& Caption, const std::string& Name,
                                    const char* Hint, int32_t ShortCut, int32_t Context, int32_t GroupIndex,
                                    TIMenuFlags Flags, TIMenuClickEvent OnClick) = 0;
};

class IdeMainMenu : public TInterface {
  public:
    // The menu bar's item list; only tested for nil by the add-in.
    virtual IdeMenuItem* GetMenuItems() = 0;
    // The item with that component name anywhere in the menu, or nil.
    virtual IdeMenuItem* FindMenuItem(const std::string& Name) = 0;
};

class IdeEditReader : public TInterface {
  public:
    // Copies up to Count characters from character Offset of the editor's
    // text into Buffer; returns how many were copied.
    virtual int32_t GetText(int32_t Offset, char* Buffer, int32_t Count) = 0;
};

class IdeEditWriter : public TInterface {
  public:
    // Keeps the original text before Offset (from where the last copy
    // stopped). Text not yet copied is kept when the writer is released.
    virtual bool CopyTo(int32_t Offset) = 0;
    // Inserts a NUL-terminated text at the current point.
    virtual bool Insert(const char* Text) = 0;
};

class IdeEditView : public TInterface {
  public:
    // Index 0: the cursor.
    virtual IdeEditPos GetPos(int32_t Index) = 0;
    // Index 0: the cursor; 1: the top line shown.
    virtual void SetPos(int32_t Index, IdeEditPos Pos) = 0;
};

class IdeEditor : public TInterface {
  public:
    virtual IdeEditReader* CreateReader() = 0;
    virtual IdeEditWriter* CreateWriter() = 0;
    virtual IdeEditView* GetView(int32_t Index) = 0;
};

class IdeModule : public TInterface {
  public:
    virtual IdeEditor* GetEditor() = 0;
    // Brings the module's source editor to the front.
    virtual bool ShowSource() = 0;
};

// Flags of CreateModule: a 16-bit set. The add-in passes 515: add an
// existing unit to the project and show it.
using TCreateModuleFlags = uint16_t;
constexpr TCreateModuleFlags cmAddToProject = 1 << 0;
constexpr TCreateModuleFlags cmShowSource = 1 << 1;
constexpr TCreateModuleFlags cmExisting = 1 << 9;

class IdeServices : public TInterface {
  public:
    // False when the project stayed open.
    virtual bool CloseProject() = 0;
    virtual bool OpenProject(const std::string& FileName) = 0;
    virtual bool CloseFile(const std::string& FileName) = 0;
    // True when the file is open in the editor afterwards.
    virtual bool OpenFile(const std::string& FileName) = 0;
    // Adds an existing unit to the current project and shows it (flags 515).
    virtual bool CreateModule(const std::string& FileName, void* Source, void* Form, TCreateModuleFlags Flags) = 0;
    virtual HWND GetParentHandle() = 0;
    // The project file's path, empty when there is none.
    virtual std::string GetProjectName() = 0;
    virtual int32_t GetUnitCount() = 0;
    virtual std::string GetUnitName(int32_t Index) = 0;
    virtual std::string GetCurrentFile() = 0;
    virtual bool IsFileOpen(const std::string& FileName) = 0;
    virtual IdeModule* GetModule(const std::string& FileName) = 0;
    virtual IdeMainMenu* GetMainMenu() = 0;
    virtual void ReportException(const std::string& Message) = 0;
};

// The host's register-expert callback; its result is not used.
using RegisterExpertProc = bool (*)(TIExpert* Expert);
// A library's terminate procedure, returned through INITEXPERT0016.
using TExpertTerminateProc = void (*)();
// The entry every add-in library exports.
using TExpertInitProc = bool (*)(IdeServices* Services, RegisterExpertProc RegisterProc,
                                 TExpertTerminateProc* Terminate);
