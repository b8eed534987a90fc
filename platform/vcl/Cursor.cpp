// The screen cursor lives in Qt's override-cursor stack, which the whole
// process shares, so the host and the add-in see one cursor as on Windows.
// At most one override is kept: setting the default clears them all.
#include "vcl/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

TCursor ScreenCursor() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor ? crHourGlass : crDefault;
}

void SetScreenCursor(TCursor Cursor) {
    if (Cursor == crDefault) {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

THourGlass::THourGlass() : FSaved(ScreenCursor()) { SetScreenCursor(crHourGlass); }

THourGlass::~THourGlass() { SetScreenCursor(FSaved); }
