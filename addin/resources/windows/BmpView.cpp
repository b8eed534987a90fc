// TBitmapView; see BmpView.h.
#include "BmpView.h"
#include "ReseScrn.h"

#include "WindowEntry.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>

// Shows one picture in a label whose size drives the layout. SetPicture has to run before the view
// is shown, since FormShow reads the label's size to grow the window or centre the picture.
TBitmapView::TBitmapView(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("BitmapView");
    setWindowTitle("Bitmap View");
    resize(200, 200);
    Bmp = new QLabel(this);
    Bmp->setObjectName("Bmp");
}

void TBitmapView::SetPicture(const QImage& Picture) {
    Bmp->setPixmap(QPixmap::fromImage(Picture));
    Bmp->resize(Picture.size());
}

void TBitmapView::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not lay the window out again.
    if (!Event->spontaneous()) GuardEntry([&] { FormShow(); });
}

void TBitmapView::FormShow() {
    if (TResEditr* main = ResourceEditorInstance()) setWindowIcon(main->windowIcon());
    const QSize picture = Bmp->size();
    QSize client = size();
    int x, y;
    if (client.width() < picture.width()) {
        client.setWidth(picture.width());
        x = 0;
    } else {
        // In a window 200 wide, a picture 120 wide stands at x = 40.
        x = (client.width() - picture.width()) / 2;
    }
    if (client.height() < picture.height()) {
        client.setHeight(picture.height());
        y = 0;
    } else {
        y = (client.height() - picture.height()) / 2;
    }
    resize(client);
    Bmp->move(x, y);
}

void ShowBitmapView(QWidget* Owner, const QImage& Picture) {
    // The owner may destroy the view while exec runs; the pointer is then null and the delete does
    // nothing.
    QPointer<TBitmapView> view = new TBitmapView(Owner);
    view->SetPicture(Picture);
    view->exec();
    delete view.data();
}
