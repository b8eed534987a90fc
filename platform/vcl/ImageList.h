// TImageList: pictures of one size kept by index, as the class library's
// image list holds the thumbnails of a list view. A picture added with a
// transparent colour loses every pixel of that colour, the way a masked
// image list draws it. Indexes shift down when one is deleted.
#pragma once

#include <QImage>

#include <vector>

class TImageList {
  public:
    TImageList(int Width, int Height) : FWidth(Width), FHeight(Height) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }

    // The picture is stretched to the list's size; returns its index.
    int Add(const QImage& Image);
    int AddMasked(const QImage& Image, QRgb Transparent);
    // An index outside the list changes nothing.
    void Replace(int Index, const QImage& Image);
    void ReplaceMasked(int Index, const QImage& Image, QRgb Transparent);
    void Delete(int Index);
    void Clear() { FImages.clear(); }

    // A null image for an index outside the list.
    QImage Image(int Index) const;

  private:
    QImage Fit(const QImage& Image) const;

    int FWidth, FHeight;
    std::vector<QImage> FImages;
};

// Image with every pixel of the colour Transparent (alpha ignored) made
// fully transparent.
QImage MaskColor(const QImage& Image, QRgb Transparent);
