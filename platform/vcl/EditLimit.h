// The class library's MaxLength of an edit, which Qt's maxLength does not
// match: it holds what the user types or pastes, never the text the program
// sets, so a loaded value longer than the limit is shown and kept whole.
// What goes over the limit is cut from the end of the typed or pasted piece;
// an edit that already holds more than the limit takes no more, but can
// still be shortened.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

class TEditLimit : public QObject {
  public:
    // Fold, when given, turns every text the edit takes into its stored
    // form (e.g. upper case); it must keep the length.
    TEditLimit(QLineEdit* Edit, int Max, std::function<QString(const QString&)> Fold = {});

    // 0: no limit.
    int Max;

  private:
    void Changed(const QString& Text);

    QLineEdit* FEdit;
    std::function<QString(const QString&)> FFold;
    QString FPrev;
    bool FEdited = false;
};
