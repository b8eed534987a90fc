// The spin edit: a line edit that takes the keys the class library's spin
// edit takes (digits, signs, the decimal separator, control keys) and a
// spin button that steps the value within its limits.
#include "vcl/SpinEdit.h"

#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/EditLimit.h"
#include "vcl/Spin.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace {

// Filters typed characters; pasted or set text is taken as it is.
class TSpinField : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* Event) override {
        const QString t = Event->text();
        if (t.size() == 1 && t[0].unicode() >= 32) {
            const QChar c = t[0];
            const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                            c == QChar::fromLatin1(FormatSettings().DecimalSeparator);
            if (!ok) {
                Event->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(Event);
    }
};

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    FEdit = new TSpinField(this);
    FEdit->setObjectName("Edit");
    FLimit = new TEditLimit(FEdit, 0);
    FButton = new TSpinButton(this);
    FButton->setObjectName("Button");
    FButton->setFixedWidth(16);
    FButton->SetFocusControl(FEdit);
    l->addWidget(FEdit, 1);
    l->addWidget(FButton);
    setFocusProxy(FEdit);
    // As high as its edit field, like an edit: a taller row in a form would
    // otherwise stretch the arrows apart from the field.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stepped in 64 bits, so a large increment cannot wrap around.
    auto step = [this](int64_t By) {
        int64_t v = int64_t(Value()) + By;
        v = std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        SetValue(int(v));
    };
    FButton->OnUpClick = [step, this] { step(Increment); };
    FButton->OnDownClick = [step, this] { step(-int64_t(Increment)); };
}

std::string TSpinEdit::Text() const { return QStringToAnsi(FEdit->text()); }

void TSpinEdit::SetText(const std::string& Text) { FEdit->setText(AnsiToQString(Text)); }

int TSpinEdit::CheckValue(int Value) const {
    if (MaxValue == MinValue) return Value;
    if (Value < MinValue) return MinValue;
    if (Value > MaxValue) return MaxValue;
    return Value;
}

int TSpinEdit::Value() const {
    int v;
    if (!TryStrToInt(Text(), v)) v = MinValue;
    return CheckValue(v);
}

void TSpinEdit::SetValue(int Value) { SetText(IntToStr(int64_t(CheckValue(Value)))); }

void TSpinEdit::SetMaxLength(int Length) { FLimit->Max = Length > 0 ? Length : 0; }
