// The cursor editor and the main window's cursor-kind members: its opener,
// loader and change body.
#include "CurEdit.h"
#include "ReseImg.h"

#include <QTreeWidget>

namespace {
// Supplies the shared thumbnail editor with what is particular to cursors: the constants of the
// kind, the lists, the ID prefix and a preview read from the cursor file. The main window replaces
// any open editor, then loads the selected row or blanks the editor when the list is empty.
const TImageKind CursorKind{"CursorEditor",
                            "Cursor Editor",
                            "Cursor Files (*.cur)|*.cur",
                            5020,
                            5067,
                            QSize(57, 57),
                            QSize(40, 40),
                            true,
                            false,
                            30255};
}  // namespace

TCursorEditor::TCursorEditor(TResEditr* Main) : TThumbEditor(Main, CursorKind) {}

TImageResource& TCursorEditor::KindList() const { return *Main()->Project()->Cursors; }
QTreeWidget* TCursorEditor::MainList() const { return Main()->Curs; }
std::string TCursorEditor::NamePrefix() const { return Settings().CursorPrefix; }

void TCursorEditor::LoadCursorPreview(const std::string& Path) {
    // Returning here leaves the earlier preview on show, whereas a file that exists always reaches
    // SetPicture.
    if (!ImageFileExists(Path)) return;
    SetPicture(LoadCursorPreviewPicture(Path));
}

// The main window's cursor-kind members.

void TResEditr::OpenCursorEditor() {
    FreeEditor(FCursorEditor);
    auto* E = new TCursorEditor(this);
    // Comes before the load, because LoadCursorEditor finds its editor through FCursorEditor.
    InstallEditor(FCursorEditor, E);
    if (Curs->topLevelItemCount() > 0)
        LoadCursorEditor();
    else
        E->SetBlank();
}

void TResEditr::LoadCursorEditor() {
    auto* E = static_cast<TCursorEditor*>(FCursorEditor.data());
    QTreeWidgetItem* row = SelectedRow(Curs);
    // With no editor open or no row selected, a list change has no effect here.
    if (E && row) E->LoadRow(row);
}

void TResEditr::CursChange() { LoadCursorEditor(); }
