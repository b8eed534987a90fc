// The typed-length limit of an edit; see EditLimit.h.
#include "vcl/EditLimit.h"

#include <QLineEdit>

#include <utility>

TEditLimit::TEditLimit(QLineEdit* Edit, int Max_, std::function<QString(const QString&)> Fold)
    : QObject(Edit), Max(Max_), FEdit(Edit), FFold(std::move(Fold)), FPrev(Edit->text()) {
    // textEdited comes only from the user, just before textChanged.
    connect(Edit, &QLineEdit::textEdited, this, [this] { FEdited = true; });
    connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) { Changed(Text); });
}

// Runs on every text change. The flag is cleared at once, so the change that setText causes below
// counts as the program's and is not cut.
void TEditLimit::Changed(const QString& Text) {
    const bool typed = std::exchange(FEdited, false);
    QString kept = Text;
    int at = FEdit->cursorPosition();
    if (typed && Max > 0) {
        const qsizetype allowed = std::max<qsizetype>(Max, FPrev.size());
        if (kept.size() > allowed) {
            const qsizetype over = kept.size() - allowed;
            if (at >= over) {
                // With Max 5, "xyz" pasted into "abcd" after "ab" gives "abxyzcd", 2 over with the
                // cursor at 5; removing 2 from position 3 leaves "abxcd".
                kept.remove(at - over, over);
                at -= int(over);
            } else {
                kept = FPrev;
                at = int(kept.size());
            }
        }
    }
    if (FFold) kept = FFold(kept);
    FPrev = kept;
    // Ends the recursion through setText, provided Fold leaves folded text unchanged.
    if (kept == Text) return;
    FEdit->setText(kept);
    FEdit->setCursorPosition(at);
}
