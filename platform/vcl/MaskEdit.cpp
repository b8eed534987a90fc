// The masked edit: the mask is parsed once into places; the text is kept
// with one character per place and every edit goes through Store, so the
// places never shift.
#include "vcl/MaskEdit.h"

#include "rtl/Ansi.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {
    // Without a mask, QLineEdit does the editing and this handler copies each change into FText.
    // Store sets FText and calls Change itself, so its own setText is skipped here. With a mask,
    // the field shows FBlank at empty places, which must not get into FText.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (FStoring || HasMask()) return;
        FText = QStringToAnsi(QLineEdit::text());
        Change();
    });
}

void TMaskEdit::SetEditMask(const std::string& mask) {
    FEditMask = mask;
    FPlaces.clear();
    FBlank = '_';
    std::string body = mask;
    // The two trailing fields; a ';' escaped with '\' belongs to the mask.
    std::vector<std::string> fields;
    std::string cur;
    for (size_t i = 0; i < body.size(); ++i) {
        // The backslash stays with its character, because the second pass over the mask needs it
        // to tell an escaped literal from a place.
        if (body[i] == '\\' && i + 1 < body.size()) {
            cur += body.substr(i, 2);
            ++i;
        } else if (body[i] == ';') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += body[i];
        }
    }
    fields.push_back(cur);
    // The default mask form "!99/99/9999 99:99;1;_" splits into three fields and gives 16 places.
    // The second field is not read: literals stay in FText whatever it says.
    if (fields.size() >= 3 && !fields[2].empty()) FBlank = fields[2][0];
    const std::string& m = fields[0];
    for (size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        switch (c) {
        case '!':
        case '>':
        case '<':
            continue;  // case and blank-trimming directives take no place
        case '\\':
            if (i + 1 < m.size()) FPlaces.push_back({0, m[++i]});
            continue;
        case '9':
        case '0':
        case '#':
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
            FPlaces.push_back({c, 0});
            continue;
        default:
            FPlaces.push_back({0, c});
        }
    }
    // The current text is laid over the new mask, so "12" under "99/99" becomes "12/" and two
    // blanks.
    Store(HasMask() ? Masked(FText) : FText, 0, 0);
}

bool TMaskEdit::Fits(const Place& p, char c) const {
    // Where char is signed, an accented code page 1252 letter such as 0xE9 is negative and would
    // fail the 0xC0 test without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    bool digit = u >= '0' && u <= '9';
    bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0;
    switch (p.Kind) {
    case '9':
    case '0':
        return digit;
    case '#':
        return digit || c == '+' || c == '-';
    case 'L':
    case 'l':
        return letter;
    case 'A':
    case 'a':
        return letter || digit;
    default:
        return u >= 0x20;
    }
}

// The result has exactly one character per place, as the indexing elsewhere relies on. Under
// "99/99", "1x/34" gives "1 /34": a misfit leaves a blank and shifts nothing.
std::string TMaskEdit::Masked(const std::string& text) const {
    std::string out(FPlaces.size(), ' ');
    for (size_t i = 0; i < FPlaces.size(); ++i) {
        const Place& p = FPlaces[i];
        if (!p.Kind)
            out[i] = p.Literal;
        else if (i < text.size() && text[i] != ' ' && Fits(p, text[i]))
            out[i] = text[i];
    }
    return out;
}

std::string TMaskEdit::BlankText() const { return Masked(std::string()); }

std::string TMaskEdit::Text() const { return FText; }

void TMaskEdit::SetText(const std::string& text) {
    std::string t = HasMask() ? Masked(text) : text;
    if (t == FText) return;
    Store(t, 0, 0);
}

// With a mask, text must hold MaskLength() characters, since it is indexed by place. Change runs
// last, when FText, display and caret agree and FStoring is off again.
void TMaskEdit::Store(const std::string& text, int caret, int selLength) {
    bool changed = text != FText;
    FText = text;
    std::string shown = text;
    if (HasMask())
        for (size_t i = 0; i < FPlaces.size(); ++i)
            if (FPlaces[i].Kind && shown[i] == ' ') shown[i] = FBlank;
    FStoring = true;
    setText(AnsiToQString(shown));
    if (selLength > 0)
        setSelection(caret, selLength);
    else
        setCursorPosition(caret);
    FStoring = false;
    if (changed) Change();
}

int TMaskEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TMaskEdit::SelLength() const { return hasSelectedText() ? selectionLength() : 0; }

void TMaskEdit::SetSelStart(int start) { setCursorPosition(start); }

// SetSelStart drops the selection, so a caller sets the start first and the length after it.
void TMaskEdit::SetSelLength(int length) {
    int s = SelStart();
    if (length > 0)
        setSelection(s, length);
    else
        setCursorPosition(s);
}

// Returns MaskLength() when no editable place is left; PrevEditable returns -1. Callers test for
// these before indexing.
int TMaskEdit::NextEditable(int from) const {
    int n = MaskLength();
    while (from < n && !FPlaces[from].Kind) ++from;
    return from;
}

int TMaskEdit::PrevEditable(int from) const {
    while (from >= 0 && !FPlaces[from].Kind) --from;
    return from;
}

// The range is clipped to the mask and literals are skipped, so callers may pass an end beyond the
// last place.
std::string TMaskEdit::Blanked(std::string text, int from, int to) const {
    for (int i = std::max(from, 0); i < to && i < MaskLength(); ++i)
        if (FPlaces[i].Kind) text[i] = ' ';
    return text;
}

void TMaskEdit::TypeText(const std::string& chars) {
    std::string t = FText;
    int caret = SelStart();
    if (SelLength() > 0) t = Blanked(t, caret, caret + SelLength());
    // Typing "1234" at the start of "99/99" gives "12/34". The first character that does not fit
    // ends the input, and those placed before it stay.
    for (char c : chars) {
        int at = NextEditable(caret);
        if (at >= MaskLength() || !Fits(FPlaces[at], c)) break;
        t[at] = c;
        caret = NextEditable(at + 1);
    }
    Store(t, std::min(caret, MaskLength()), 0);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
    if (!HasMask() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    int s = SelStart(), n = SelLength();
    if (event == QKeySequence::Paste) {
        TypeText(QStringToAnsi(QGuiApplication::clipboard()->text()));
    } else if (event == QKeySequence::Cut) {
        copy();
        Store(Blanked(FText, s, s + n), s, 0);
    } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        // The fixed places have no undo history.
    } else if (event->key() == Qt::Key_Backspace) {
        if (n > 0)
            Store(Blanked(FText, s, s + n), s, 0);
        else {
            // With the caret at 3 in "12/34", the search steps over the slash and blanks the 2,
            // leaving the caret at 1. At the start it yields -1 and nothing happens.
            int at = PrevEditable(s - 1);
            if (at >= 0) Store(Blanked(FText, at, at + 1), at, 0);
        }
    } else if (event->key() == Qt::Key_Delete) {
        // Without a selection, the next editable place is blanked and the caret stays: at 2 in
        // "12/34" the 3 goes.
        if (n > 0)
            Store(Blanked(FText, s, s + n), s, 0);
        else
            Store(Blanked(FText, s, NextEditable(s) + 1), s, 0);
    } else if (!event->text().isEmpty() && event->text()[0].isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TypeText(QStringToAnsi(event->text()));
    } else {
        QLineEdit::keyPressEvent(event);
        // A key the line edit itself edits with (a platform's word or line
        // deletion) must not move the places: its change is undone.
        const int caret = cursorPosition();
        std::string shown = FText;
        for (size_t i = 0; i < FPlaces.size(); ++i)
            if (FPlaces[i].Kind && shown[i] == ' ') shown[i] = FBlank;
        // FText still holds the text from before the key, as the textChanged handler ignores
        // masked edits. Storing only on a difference lets plain caret moves and Shift selections
        // stand.
        if (QLineEdit::text() != AnsiToQString(shown)) Store(FText, std::min(caret, MaskLength()), 0);
    }
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!HasMask()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text is entered, by the same path as typed keys. The base class is not
    // called, as it would insert characters and shift the places.
    if (!isReadOnly() && !event->commitString().isEmpty()) TypeText(QStringToAnsi(event->commitString()));
    event->accept();
}
