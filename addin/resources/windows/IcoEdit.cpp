// The icon editor and the main window's icon-kind members: its opener,
// loader and change body.
#include "IcoEdit.h"
#include "ReseImg.h"

#include <QTreeWidget>

namespace {
// The Delete button's help number is the form's own.
const TImageKind IconKind{
    "IconEditor", "Icon Editor", "Icon Files (*.ico)|*.ico", 5015, 5066, QSize(49, 49), QSize(32, 32), true,
    true,         32055};
}  // namespace

TIconEditor::TIconEditor(TResEditr* Main) : TThumbEditor(Main, IconKind) {}

TImageResource& TIconEditor::KindList() const { return *Main()->Project()->Icons; }
QTreeWidget* TIconEditor::MainList() const { return Main()->Icos; }
std::string TIconEditor::NamePrefix() const { return Settings().IconPrefix; }

void TIconEditor::LoadPreview(const std::string& Path) { SetPicture(LoadIconPicture(Path, 32)); }

// The main window's icon-kind members.

void TResEditr::OpenIconEditor() {
    FreeEditor(FIconEditor);
    auto* E = new TIconEditor(this);
    InstallEditor(FIconEditor, E);
    if (Icos->topLevelItemCount() > 0)
        LoadIconEditor();
    else
        E->SetBlank();
}

void TResEditr::LoadIconEditor() {
    auto* E = static_cast<TIconEditor*>(FIconEditor.data());
    QTreeWidgetItem* row = SelectedRow(Icos);
    if (E && row) E->LoadRow(row);
}

void TResEditr::IcosChange() { LoadIconEditor(); }
