// TImageList: a vector of pictures of the list's size.
#include "vcl/ImageList.h"

// Keeps the pictures at one size and in one 32-bit format: Add and Replace, in which the masked
// forms end, store only what Fit returns. Masking comes after fitting and compares whole pixels.
QImage TImageList::Fit(const QImage& Image) const {
    QImage out = Image.convertToFormat(QImage::Format_ARGB32);
    // Fast scaling copies source pixels unblended. Smoothing would mix the key colour into its
    // neighbours, and MaskColor matches exact values only.
    if (out.width() != FWidth || out.height() != FHeight)
        out = out.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return out;
}

int TImageList::Add(const QImage& Image) {
    FImages.push_back(Fit(Image));
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& Image, QRgb Transparent) { return Add(MaskColor(Fit(Image), Transparent)); }

void TImageList::Replace(int Index, const QImage& Image) {
    if (Index >= 0 && Index < Count()) FImages[size_t(Index)] = Fit(Image);
}

void TImageList::ReplaceMasked(int Index, const QImage& Image, QRgb Transparent) {
    Replace(Index, MaskColor(Fit(Image), Transparent));
}

void TImageList::Delete(int Index) {
    if (Index >= 0 && Index < Count()) FImages.erase(FImages.begin() + Index);
}

QImage TImageList::Image(int Index) const { return Index >= 0 && Index < Count() ? FImages[size_t(Index)] : QImage(); }

QImage MaskColor(const QImage& Image, QRgb Transparent) {
    QImage out = Image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is cut from both sides, so a key of 0xFFFF00FF also matches the pixel 0x80FF00FF.
    const QRgb key = Transparent & 0x00FFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == key) line[x] = 0;
    }
    return out;
}
