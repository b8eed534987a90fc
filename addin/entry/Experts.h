// The five experts that the add-in registers with the host. Each inserts one
// item into the host's main menu after an anchor item, and a click on the
// item opens the expert's tool through LaunchExpert.
#pragma once

#include "IdeIntf.h"

#include <QPointer>

class TSplash;

// What the five experts share: the author, style, state, the inserted menu
// item and the click handler.
class TQvExpert : public TIExpert {
  public:
    std::string ExpertAuthor() override;
    TExpertStyle ExpertStyle() override { return esAddIn; }
    TExpertState ExpertState() override;
    // Ignores Sender.
    void MenuItemClick(IdeMenuItem* Sender);

    IdeMenuItem* FMenuItem = nullptr;  // owned; nil when no item was inserted

  protected:
    TQvExpert() = default;
    ~TQvExpert() override;
    // The constructor's menu steps: find Anchor in the host's main menu and
    // insert the item ItemName after it. A nil at any step leaves the expert
    // without an item; what was fetched is released on every path.
    void InsertMenuItem(const char* Anchor, const char* ItemName);
};

class TProjectExpert : public TQvExpert {
  public:
    TProjectExpert();
    std::string ExpertName() override;
    std::string ExpertIdent() override;
    std::string MenuCaption() override { return "Projects ..."; }
    void LaunchExpert() override;
};

class TGrepExpert : public TQvExpert {
  public:
    TGrepExpert();
    std::string ExpertName() override;
    std::string ExpertIdent() override;
    std::string MenuCaption() override { return "&Grep ..."; }
    void LaunchExpert() override;
};

class TResourceExpert : public TQvExpert {
  public:
    TResourceExpert();
    std::string ExpertName() override;
    std::string ExpertIdent() override;
    std::string MenuCaption() override;
    void LaunchExpert() override;

    // The progress box, created on the first launch and owned by the
    // application object.
    static QPointer<TSplash> FProgressBox;
};

class TExpertExpert : public TQvExpert {
  public:
    TExpertExpert();
    std::string ExpertName() override;
    std::string ExpertIdent() override;
    std::string MenuCaption() override { return "Experts..."; }
    void LaunchExpert() override;
};

class TDebugWin : public TQvExpert {
  public:
    TDebugWin();
    std::string ExpertName() override;
    std::string ExpertIdent() override;
    std::string MenuCaption() override { return "Debug Window..."; }
    void LaunchExpert() override;
};
