// TZvEdit: an edit control that filters typed characters by a style (text,
// digits, integer, float or a set of its own), can hand Enter to a button,
// and can be multi-line. The inner editor is a QLineEdit, or a
// QPlainTextEdit when multi-line; switching recreates it, as changing the
// window style does on the original platform.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

enum class TEditStyle { edText, edWord, edInteger, edFloat, edValidate };

class TZvEdit : public QWidget {
  public:
    explicit TZvEdit(QWidget* parent = nullptr);

    TEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TEditStyle s) { FEditStyle = s; }
    QString ValidString() const { return FValidString; }
    // Takes effect only while the style is edValidate.
    void SetValidString(const QString& s);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool on);
    QPointer<QWidget> SendEnterTo;
    bool AutoSize = true;

    QString Text() const;
    void SetText(const QString& t);
    void SetReadOnly(bool on);
    bool ReadOnly() const { return FReadOnly; }
    // The widget that shows the text (for painting and keyboard tests).
    QWidget* Editor() const;

    // Whether a typed character passes the style's filter.
    bool Accepts(QChar c) const;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    void CreateEditor();

    TEditStyle FEditStyle = TEditStyle::edText;
    QString FValidString;
    bool FMultiLine = false;
    bool FReadOnly = false;
    QLineEdit* FLine = nullptr;
    QPlainTextEdit* FMemo = nullptr;
};
