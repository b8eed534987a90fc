// The masked edit: places stay fixed while typing, deleting, cutting and
// pasting; literals are skipped; characters that do not fit are refused;
// a text laid over the mask keeps its literals; changes are reported once.
#include "vcl/MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct Edit : TMaskEdit {
    int changes = 0;
    void Change() override { ++changes; }
};

TEST(MaskEdit, PlacesStayFixed) {
    Edit e;
    e.SetEditMask("!99/99/9999 99:99;1;_");
    EXPECT_EQ(e.MaskLength(), 16);
    EXPECT_EQ(e.Text(), "  /  /       :  ");
    EXPECT_EQ(e.displayText(), "__/__/____ __:__");
    e.changes = 0;

    // Typing overwrites and jumps over literals; a letter is refused.
    e.SetSelStart(1);
    QTest::keyClicks(&e, "234x5");
    EXPECT_EQ(e.Text(), " 2/34/5      :  ");
    EXPECT_EQ(e.SelStart(), 7);
    EXPECT_EQ(e.changes, 4);

    // Backspace blanks the place before the caret, across a literal.
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.Text(), " 2/34/       :  ");
    EXPECT_EQ(e.SelStart(), 6);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.Text(), " 2/3 /       :  ");
    EXPECT_EQ(e.SelStart(), 4);
    // Delete blanks the place at the caret.
    e.SetSelStart(1);
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.Text(), "  /3 /       :  ");
    // A selection is blanked before the typed character goes in.
    e.SetText("12/31/1997 23:59");
    e.SetSelStart(6);
    e.SetSelLength(4);
    QTest::keyClicks(&e, "8");
    EXPECT_EQ(e.Text(), "12/31/8    23:59");
    // Cut blanks, paste types.
    e.SetSelStart(0);
    e.SetSelLength(2);
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e.Text(), "  /31/8    23:59");
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    QApplication::clipboard()->setText("0704");
    e.SetSelStart(0);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.Text(), "07/04/8    23:59");
    // Read-only refuses typing.
    e.SetReadOnly(true);
    e.SetSelStart(0);
    QTest::keyClicks(&e, "9");
    EXPECT_EQ(e.Text(), "07/04/8    23:59");
}

TEST(MaskEdit, SetTextLaysTheTextOverTheMask) {
    Edit e;
    e.SetEditMask("!9999-99-99 99:99;1;_");
    e.changes = 0;
    e.SetText("1997/02/03 04.05");  // other separators: the mask's stay
    EXPECT_EQ(e.Text(), "1997-02-03 04:05");
    EXPECT_EQ(e.changes, 1);
    e.SetText("1997-02-03 04:05");  // the same text: no change
    EXPECT_EQ(e.changes, 1);
    e.SetText("19a7");
    EXPECT_EQ(e.Text(), "19 7-  -     :  ");
    // An escaped mask character is a literal; the text stays over a new mask.
    e.SetEditMask("99\\9;1;_");
    EXPECT_EQ(e.MaskLength(), 3);
    EXPECT_EQ(e.Text(), "199");
    e.SetText("");
    EXPECT_EQ(e.Text(), "  9");
    // No mask: a plain edit.
    e.SetEditMask("");
    e.SetText("free text");
    e.SetSelStart(9);
    QTest::keyClicks(&e, "!");
    EXPECT_EQ(e.Text(), "free text!");
}

}  // namespace
