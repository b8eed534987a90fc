// The history editor and the main window's side of it (its opener and the
// History list's change handler). Entries are appended in the order they
// are made; a row's data is its node in the project's history.
#include "Histedit.h"
#include "MemoText.h"
#include "ReseScrn.h"

#include "DateTime.h"
#include "WindowEntry.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "vcl/Controls.h"
#include "vcl/EditLimit.h"
#include "vcl/Dialogs.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int AuthorMaxLength = 12;
constexpr size_t HistMaxLength = 254;

QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption, int Help) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    SetHelpContextOf(b, Help);
    return b;
}

}  // namespace

THistoryEditor::THistoryEditor(TResEditr* Main)
    : QDialog(Main, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FMain(Main) {
    setObjectName("HistoryEditor");
    setProperty("windowClass", QString::fromLatin1("THistoryEditor"));
    setWindowTitle("History Editor");
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* g = new QGridLayout(this);
    Author = new QLineEdit(this);
    Author->setObjectName("Author");
    // Holds typing only: an author of up to 20 characters from the settings
    // or a stored entry stays whole.
    new TEditLimit(Author, AuthorMaxLength);
    Hist = new QPlainTextEdit(this);
    Hist->setObjectName("Hist");
    Hist->setTabChangesFocus(true);  // a memo: Tab moves on, as it does to every other control
    Hist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetHelpContextOf(Hist, 30905);
    g->addWidget(new QLabel("Author", this), 0, 0);
    g->addWidget(Author, 0, 1);
    g->addWidget(new QLabel("Mod", this), 1, 0, Qt::AlignTop);
    g->addWidget(Hist, 1, 1);
    auto* buttons = new QVBoxLayout;
    AddHis = Button(this, "AddHis", "&Add", 30250);
    UpdHis = Button(this, "UpdHis", "&Update", 30245);
    DelHist = Button(this, "DelHist", "&Delete", 30255);
    CloseIt = Button(this, "CloseIt", "&Close", 30260);
    AddHis->setDefault(true);
    for (QPushButton* b : {AddHis, UpdHis, DelHist, CloseIt}) buttons->addWidget(b);
    buttons->addStretch();
    g->addLayout(buttons, 0, 2, 2, 1);
    setFixedSize(505, 144);

    // Like the other editors, a window over the main window, and its
    // commands wait while the main window runs one of its own.
    auto command = [this](QPushButton* b, void (THistoryEditor::*f)()) {
        connect(b, &QPushButton::clicked, this, [this, f] {
            if (FMain && !FMain->Busy()) GuardEntry([&] { (this->*f)(); });
        });
    };
    command(AddHis, &THistoryEditor::AddHisClick);
    command(UpdHis, &THistoryEditor::UpdHisClick);
    command(DelHist, &THistoryEditor::DelHistClick);
    connect(CloseIt, &QPushButton::clicked, this, [this] { CloseItClick(); });
    connect(Hist->document(), &QTextDocument::contentsChange, this, [this](int At, int, int Added) {
        FChangeAt = At;
        FChangeEnd = At + Added;
    });
    connect(Hist, &QPlainTextEdit::textChanged, this, [this] { LimitHist(); });
}

// Destruction says no editor is open any more; the window's reference to
// this editor is cleared by its opener and by FreeEditors.
THistoryEditor::~THistoryEditor() {
    if (FMain) FMain->FEditorOpen = false;
}

QTreeWidget* THistoryEditor::List() const { return FMain ? FMain->History : nullptr; }

std::string THistoryEditor::HistText() const { return MemoToAnsi(Hist->toPlainText()); }

void THistoryEditor::SetHistText(const std::string& Text) {
    FLoading = true;
    Hist->setPlainText(AnsiToMemo(Text));
    FLoading = false;
    FHistSize = HistText().size();
}

// The memo takes at most 254 characters by typing or pasting, a line break
// counting as two; a longer stored text stays as it is.
void THistoryEditor::LimitHist() {
    size_t size = HistText().size();
    const size_t allowed = std::max(HistMaxLength, FHistSize);
    if (!FLoading && size > allowed) {
        const QString all = Hist->toPlainText();
        const int end = std::min(FChangeEnd, int(all.size()));
        int from = end;
        for (size_t over = size - allowed; over > 0 && from > FChangeAt;) {
            --from;
            over -= std::min<size_t>(over, all[from] == QLatin1Char('\n') ? 2 : 1);
        }
        const QSignalBlocker block(Hist);
        QTextCursor c(Hist->document());
        c.setPosition(from);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        Hist->setTextCursor(c);
        size = HistText().size();
    }
    FHistSize = size;
}

void THistoryEditor::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!Event->spontaneous()) FormShow();
}

void THistoryEditor::FormShow() {
    if (FMain) setWindowIcon(FMain->windowIcon());
}

void THistoryEditor::closeEvent(QCloseEvent* Event) {
    FormClose();
    QDialog::closeEvent(Event);
}

void THistoryEditor::reject() {
    FormClose();
    QDialog::reject();
}

void THistoryEditor::FormClose() {
    if (FMain) FMain->FEditorOpen = false;
}

void THistoryEditor::CloseItClick() { close(); }

void THistoryEditor::LoadRow(const QTreeWidgetItem* Row) {
    Author->setText(Row->text(3));
    SetHistText(QStringToAnsi(Row->text(4)));
}

void THistoryEditor::ClearFields() {
    Author->setText(FMain ? AnsiToQString(FMain->Settings().HistoryAuthor) : QString());
    Hist->clear();
}

void THistoryEditor::AddHisClick() {
    if (!FMain) return;
    if (Hist->toPlainText().isEmpty()) {
        MessageDlg("No point in adding nothing", mtInformation, mbOK);
        return;
    }
    TResEditr& M = *FMain;
    struct Updating {
        TResEditr& m;
        explicit Updating(TResEditr& M) : m(M) { m.FListUpdating = true; }
        ~Updating() { m.FListUpdating = false; }
    } updating(M);
    auto packed = [&](int First) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | uint32_t(static_cast<QSpinBox*>(M.FVerControls[First + i])->value());
        return v;
    };
    const uint32_t fileVer = packed(0);
    const uint32_t prodVer = packed(4);
    const TDateTime date = static_cast<TDateTimeSpin*>(M.FVerControls[15])->GetDateTime();
    THistoryResource& H = M.Project()->History;
    H.Add(fileVer, prodVer, date, QStringToAnsi(Author->text()), HistText());
    THistoryNode* node = H.Last;
    auto* row = new QTreeWidgetItem(M.History);
    row->setText(0, AnsiToQString(THistoryResource::FormatPackedVersion(node->FileVer)));
    row->setText(1, AnsiToQString(THistoryResource::FormatPackedVersion(node->ProductVer)));
    row->setText(2, AnsiToQString(DateTimeToStr(node->Date)));
    row->setText(3, Author->text());
    row->setText(4, AnsiToQString(node->Text));
    SetRowNode(row, node);
    M.History->setCurrentItem(row);
    M.History->scrollToItem(row);
    M.SetModified(true);
}

// Update and Delete act on the selected row; with rows but none selected
// they do nothing.
void THistoryEditor::UpdHisClick() {
    if (!FMain) return;
    if (Hist->toPlainText().isEmpty()) {
        MessageDlg("No point in updating with nothing", mtInformation, mbOK);
        return;
    }
    QTreeWidgetItem* row = SelectedRow(List());
    auto* node = row ? RowNode<THistoryNode>(row) : nullptr;
    if (!node || !FMain->Project()->History.Contains(node)) return;
    node->Author = QStringToAnsi(Author->text());
    node->Text = HistText();
    row->setText(3, AnsiToQString(node->Author));
    row->setText(4, AnsiToQString(node->Text));
    FMain->SetModified(true);
}

void THistoryEditor::DelHistClick() {
    QTreeWidget* list = List();
    if (!list || list->topLevelItemCount() == 0) return;
    QTreeWidgetItem* row = SelectedRow(list);
    if (!row) return;
    TResEditr& M = *FMain;
    // Only the flag: the status text stays as it is.
    M.FModified = true;
    const int index = list->indexOfTopLevelItem(row);
    M.Project()->History.Delete(RowNode<THistoryNode>(row));
    delete row;
    const int count = list->topLevelItemCount();
    if (count == 0) {
        ClearFields();
        return;
    }
    QTreeWidgetItem* next = list->topLevelItem(index < count ? index : count - 1);
    list->setCurrentItem(next);
    list->scrollToItem(next);
}

// The main window's side.

void TResEditr::OpenHistoryEditor() {
    FreeEditor(FHistoryEditor);
    auto* e = new THistoryEditor(this);
    InstallEditor(FHistoryEditor, e);
    if (History->topLevelItemCount() == 0) {
        e->ClearFields();
        return;
    }
    if (QTreeWidgetItem* row = SelectedRow(History)) e->LoadRow(row);
}

void TResEditr::HistoryChange() {
    auto* e = static_cast<THistoryEditor*>(FHistoryEditor.data());
    if (FListUpdating || !e) return;
    if (QTreeWidgetItem* row = SelectedRow(History)) e->LoadRow(row);
}
