// The popup help editor and the main window's side of it (opener, loader,
// change handler). The text box takes the window's spare width, so the
// window's size sets the width that an entry stores. A stored width wider
// than the screen's work area is kept while the box, as wide as the screen
// allows, scrolls its lines.
#include "PopUpEd.h"

#include "PopHelp.h"
#include "PopHelpW.h"
#include "MemoText.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Placement.h"
#include "vcl/SpinEdit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

TPopUpEditor::TPopUpEditor(TResEditr* Main) : TKindEditor(Main, "PopUpEditor", "Pop Up Help editor", ipSizeable) {
    setProperty("windowClass", QString::fromLatin1("TPopUpEditor"));
    NewResId->SetValue(1);
    auto* label = new QLabel("String", this);
    HelpText = new QPlainTextEdit(this);
    HelpText->setObjectName("HelpText");
    HelpText->setTabChangesFocus(true);  // a memo: Tab moves on, as it does to every other control
    HelpText->setMinimumSize(1, 1);
    HelpText->installEventFilter(this);
    label->setBuddy(HelpText);
    SetHelpContextOf(HelpText, 30805);
    FormLayout()->addWidget(label, 2, 0, 1, 3);
    FormLayout()->addWidget(HelpText, 3, 0, 1, 3);
    FormLayout()->setRowStretch(3, 1);
    // The controls above the text box keep their room: the window is never
    // narrower than they need, and an entry narrower than the box is then
    // kept as a pinned width (SetHelpWidth).
    TestHelp = AddButton("TestHelp", "&Test", 30820);
    // Close stays the last button of the column.
    for (QBoxLayout* l : findChildren<QBoxLayout*>())
        if (l->indexOf(CloseIt) >= 0) {
            l->removeWidget(CloseIt);
            l->addWidget(CloseIt);
            l->addStretch();
        }
    connect(TestHelp, &QPushButton::clicked, this, [this] { Guarded([&] { TestHelpClick(); }); });

    Hw = new TPopupHelp(this);
    Hw->WindowColour = 15269887;
    QFont font("MS Sans Serif");
    font.setPixelSize(13);
    Hw->Font = font;
    Hw->MaxWidth = 300;
    Hw->Language = 0;
    Hw->Messages = false;
    resize(465, 203);
    // As every item editor, its frame at (100, 100); but an entry's width may
    // make it as wide as the work area, which its frame then stays inside.
    PlaceWindow(this, [](const QSize& Frame, const QRect& Area) {
        auto inside = [](int At, int Size, int Lo, int Extent) {
            return std::max(Lo, std::min(At, Lo + Extent - Size));
        };
        return QPoint(inside(100, Frame.width(), Area.left(), Area.width()),
                      inside(100, Frame.height(), Area.top(), Area.height()));
    });
}

TPopUpResource& TPopUpEditor::KindList() const { return *Main()->Project()->PopUp; }

QTreeWidget* TPopUpEditor::MainList() const { return Main()->HelpPopUps; }

std::string TPopUpEditor::Text() const { return MemoToAnsi(HelpText->toPlainText()); }

void TPopUpEditor::SetText(const std::string& Text) { HelpText->setPlainText(AnsiToMemo(Text)); }

uint16_t TPopUpEditor::TextWidth() const { return uint16_t(Pinned() ? FPinnedWidth : HelpText->width()); }

bool TPopUpEditor::Pinned() const { return FPinnedWidth && HelpText->width() == FPinnedBox; }

std::string TPopUpEditor::ThirdText() const { return Text(); }

void TPopUpEditor::ClearFields() {
    NewResId->SetValue(1);
    ClearKindFields();
}

void TPopUpEditor::ClearKindFields() { HelpText->clear(); }

// The layout gives the text box every pixel the window gains, so the window
// grows by what the box lacks, up to the work area less the frame, and
// shrinks to no less than its controls need. The frame is the window
// manager's once it is known; before that, another framed window's stands
// in for it (or a margin), since a new editor is sized before it is framed.
void TPopUpEditor::SetHelpWidth(int Width) {
    if (Width == 0) Width = 300;
    Unpin();
    layout()->activate();
    int want = width() + Width - HelpText->width();
    QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect();
    QWindow* handle = isWindow() ? windowHandle() : nullptr;
    QMargins frame = handle && isVisible() ? handle->frameMargins() : QMargins();
    if (frame.isNull()) frame = GuessedFrameMargins(this);
    if (frame.isNull()) frame = QMargins(8, 8, 8, 8);
    const int frameWidth = frame.left() + frame.right();
    const QPoint framePos = pos();
    if (s) want = std::min(want, area.width() - frameWidth);
    resize(std::max(want, minimumSizeHint().width()), height());
    layout()->activate();
    // A box of another width than the entry's keeps the entry's width for
    // the entry; one narrower scrolls its unwrapped lines.
    if (HelpText->width() != Width) {
        FPinnedWidth = Width;
        FPinnedBox = HelpText->width();
        if (HelpText->width() < Width) HelpText->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    if (!s || !isWindow()) return;
    // Grown to the right, the frame stays inside the work area, the window
    // manager's border included. Moved as a widget, a window not yet framed
    // would put its inside there, so its frame is put there as well.
    const int right = area.x() + area.width() - (width() + frameWidth);
    const QPoint to(std::max(area.left(), std::min(framePos.x(), right)), framePos.y());
    move(to);
    if (handle) handle->setFramePosition(to);
}

void TPopUpEditor::Unpin() {
    FPinnedWidth = 0;
    FPinnedBox = -1;
    HelpText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

// The window system may pass a new window through its old size on the way,
// so a box of another width only suspends the kept width: the box then
// wraps its lines as any other, and the width it has counts.
bool TPopUpEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == HelpText && Event->type() == QEvent::Resize && FPinnedWidth)
        HelpText->setLineWrapMode(Pinned() && FPinnedBox < FPinnedWidth ? QPlainTextEdit::NoWrap
                                                                        : QPlainTextEdit::WidgetWidth);
    return TKindEditor::eventFilter(Watched, Event);
}

void TPopUpEditor::InsertEntry(uint16_t Id) { KindList().Insert(Id, TextWidth(), Text()); }

void TPopUpEditor::FillRow(QTreeWidgetItem* Row, const void* Entry) {
    const auto* P = static_cast<const TPopUpNode*>(Entry);
    Row->setText(0, AnsiToQString(IntToStr(int64_t(P->Id))));
    Row->setText(1, AnsiToQString(IntToStr(int64_t(P->Width))));
    Row->setText(2, AnsiToQString(P->Text));
}

void TPopUpEditor::UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) {
    auto* P = const_cast<TPopUpNode*>(static_cast<const TPopUpNode*>(Entry));
    KindList().Update(P->Id, P->Id, TextWidth(), Text());
    Row->setText(1, AnsiToQString(IntToStr(int64_t(P->Width))));
    Row->setText(2, AnsiToQString(P->Text));
}

void TPopUpEditor::UpdateEntry(uint16_t OldId, uint16_t NewId) { KindList().Update(OldId, NewId, TextWidth(), Text()); }

void TPopUpEditor::TestHelpClick() {
    if (HelpText->toPlainText().isEmpty()) return;
    Hw->MaxWidth = TextWidth();
    Hw->Lines.SetText(Text());
    QPointer<TPopUpEditor> self(this);
    Hw->ShowForActiveControl();
    // The box runs its own event loop; the editor may be gone after it.
    if (self) Hw->Lines.Clear();
}

// The main window's side.

void TResEditr::OpenPopUpEditor() {
    FreeEditor(FPopUpEditor);
    auto* e = new TPopUpEditor(this);
    InstallEditor(FPopUpEditor, e);
    if (HelpPopUps->topLevelItemCount() == 0) {
        e->NewResId->SetValue(FSettings.BumpResId);
        e->HelpText->clear();
        return;
    }
    LoadPopUpEditor();
}

void TResEditr::LoadPopUpEditor() {
    auto* e = static_cast<TPopUpEditor*>(FPopUpEditor.data());
    QTreeWidgetItem* row = SelectedRow(HelpPopUps);
    if (!e || !row) return;
    e->NewResId->SetText(QStringToAnsi(row->text(0)));
    const int width = StrToIntDef(QStringToAnsi(row->text(1)), 0);
    if (width != 0) e->SetHelpWidth(width);
    e->SetText(QStringToAnsi(row->text(2)));
}

void TResEditr::HelpPopUpsChange() {
    if (!FListUpdating) LoadPopUpEditor();
}
