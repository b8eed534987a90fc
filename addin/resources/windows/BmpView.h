// TBitmapView: a plain window that shows one bitmap, for the bitmap editor
// when no outside image editor can run. The picture keeps its own size: a
// window smaller than the picture grows to it, a larger one centres it.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

class TBitmapView : public QDialog {
  public:
    explicit TBitmapView(QWidget* Owner);

    // The picture of the image Bmp, which takes its size.
    void SetPicture(const QImage& Picture);
    QLabel* Bmp;

  protected:
    void showEvent(QShowEvent* Event) override;

  private:
    void FormShow();
};

// Shows Picture in a new TBitmapView, modally, and frees the view.
void ShowBitmapView(QWidget* Owner, const QImage& Picture);
