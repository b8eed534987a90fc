// The bitmap editor: an entry names a ".BMP" file, shown unscaled; after
// the outside image editor ran the picture is read again, and without one
// a double click shows the picture in the bitmap view.
#pragma once

#include "ImgEdit.h"

class TBitmapEditor : public TImageEditor {
  public:
    explicit TBitmapEditor(TResEditr* Main);

  protected:
    TImageResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string NamePrefix() const override;
    void AfterOutsideEditor(const std::string& File) override { LoadPreview(File); }
    void NoOutsideEditor() override;
};
