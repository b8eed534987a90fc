// The bitmap editor and the main window's bitmap-kind members: its opener,
// loader and change body.
#include "BmpEdit.h"
#include "BmpView.h"

#include <QTreeWidget>

namespace {
// Supplies the shared image editor with what is particular to bitmaps: the constants of the kind,
// the project's and main window's lists, and the ID prefix. The main window replaces any open
// editor, then loads the selected row or blanks the editor when the list is empty.
const TImageKind BitmapKind{"BitmapEditor",
                            "Bitmap Editor",
                            "Bitmap Files (*.BMP)|*.bmp",
                            5014,
                            5065,
                            QSize(145, 81),
                            QSize(145, 81),
                            false,
                            true,
                            30255};
}  // namespace

TBitmapEditor::TBitmapEditor(TResEditr* Main) : TImageEditor(Main, BitmapKind) {}

TImageResource& TBitmapEditor::KindList() const { return *Main()->Project()->Bitmaps; }
QTreeWidget* TBitmapEditor::MainList() const { return Main()->Bmps; }
std::string TBitmapEditor::NamePrefix() const { return Settings().BitmapPrefix; }

void TBitmapEditor::NoOutsideEditor() { ShowBitmapView(this, Picture()); }

// The main window's bitmap-kind members.

void TResEditr::OpenBitmapEditor() {
    FreeEditor(FBitmapEditor);
    auto* E = new TBitmapEditor(this);
    // Comes before the load, because LoadBitmapEditor finds its editor through FBitmapEditor.
    InstallEditor(FBitmapEditor, E);
    if (Bmps->topLevelItemCount() > 0)
        LoadBitmapEditor();
    else
        E->SetBlank();
}

void TResEditr::LoadBitmapEditor() {
    auto* E = static_cast<TBitmapEditor*>(FBitmapEditor.data());
    QTreeWidgetItem* row = SelectedRow(Bmps);
    // Without an editor or a selected row nothing is loaded, so BmpsChange may also run while no
    // editor is open.
    if (E && row) E->LoadRow(row);
}

void TResEditr::BmpsChange() { LoadBitmapEditor(); }
