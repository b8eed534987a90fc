// Popup help: choosing the text and running the box. The box runs in a
// local event loop that ends when the box's showing flag clears; the loop
// blocks while no events come instead of polling.
#include "PopHelp.h"

#include "PopHelpW.h"

#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "winapi/ModuleResources.h"

#include <QApplication>
#include <QEventLoop>

TPopupHelp::TPopupHelp(QObject* owner)
    : QObject(owner), Font(QApplication::font()), FModule(winapi::ThisModuleFile()) {}

void TPopupHelp::SetControl(QWidget* Control, int AnchorX, int AnchorY) {
    FControl = Control;
    FAnchorX = AnchorX;
    FAnchorY = AnchorY;
}

void TPopupHelp::ShowForActiveControl() {
    QWidget* control = QApplication::focusWidget();
    if (!control) return;
    // Under the middle of the control's bottom edge.
    const QPoint anchor = control->mapToGlobal(QPoint(control->width() / 2, control->height()));
    SetControl(control, anchor.x(), anchor.y());
    ShowForControl();
}

void TPopupHelp::ShowForControl() {
    QWidget* control = FControl.data();
    FNumber = !control ? 0 : IsGraphicControl(control) ? TagOf(control) : HelpContextOf(control);
    if (FNumber == 0) return;
    ShowHelpWindow();
}

void TPopupHelp::MessageText(uint32_t Id, std::string& Text) const {
    Text = winapi::FormatModuleMessage(FModule, Id, Language).value_or(std::string());
}

bool TPopupHelp::ChooseText(int Number, std::string& Text, int& Width) const {
    if (Lines.Count() > 0) {
        Text = Lines.Text();
        Width = MaxWidth;
    } else if (Number > 39999 && Messages) {
        MessageText(static_cast<uint32_t>(Number), Text);
        Width = MaxWidth;
    } else {
        // Resource ids are 16-bit; no other number names a resource.
        if (Number <= 0 || Number > 0xFFFF) return false;
        auto data = winapi::LoadResourceData(FModule, PopupType, static_cast<uint16_t>(Number));
        if (!data) return false;
        std::string all(data->begin(), data->end());
        all = all.substr(0, all.find('\0'));
        Width = StrToInt(all.substr(0, 4));
        Text = all.size() > 4 ? all.substr(4) : std::string();
    }
    if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0) Text.resize(Text.size() - 2);
    return true;
}

void TPopupHelp::ShowHelpWindow() {
    if (FWindow) return;  // one box at a time
    std::string text;
    int width = 0;
    if (!ChooseText(FNumber, text, width)) return;

    QPointer<THelpWindow> box = new THelpWindow(nullptr);
    Application().Own(box);
    struct FreeBox {
        QPointer<THelpWindow>& box;
        ~FreeBox() { delete box.data(); }
    } freeBox{box};
    FWindow = box;
    box->setFont(Font);
    box->SetColour(WindowColour);
    box->SetText(text);
    box->SetWrapWidth(width);
    box->SetAnchor(FAnchorX, FAnchorY);

    QEventLoop loop;
    box->OnDone = [&loop] { loop.quit(); };
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    if (box && box->Showing()) loop.exec();
    if (box) box->OnDone = nullptr;
}
