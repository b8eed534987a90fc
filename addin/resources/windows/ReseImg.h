// The pictures of the image editors and of the Icon and Cursor pages, read
// from the files that image entries name: bitmaps, icons and cursors. Each
// file is read whole but only up to a cap, and an icon or cursor file's
// directory is checked before a decoder sees it, so a missing, cut or lying
// file gives a null picture.
#pragma once

#include <QImage>

#include <string>

// Cap of an image file read for a picture.
constexpr uint64_t MaxPictureFileSize = 16u << 20;

// The picture of a ".BMP" file.
QImage LoadBitmapPicture(const std::string& Path);
// The image of an ".ICO" file that an icon of Size by Size pixels shows.
QImage LoadIconPicture(const std::string& Path, int Size = 32);
// The first image of a ".CUR" file as the cursor preview draws it (one bit
// per pixel, at most 32 by 32 pixels; else null).
QImage LoadCursorPreviewPicture(const std::string& Path);
// A cursor as the system's cursor loader gives it: the monochrome preview
// when there is one, else the image nearest to Size by Size pixels.
QImage LoadCursorPicture(const std::string& Path, int Size = 32);

// True when Path names an existing regular file.
bool ImageFileExists(const std::string& Path);
