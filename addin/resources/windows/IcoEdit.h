// The icon editor: an entry names an ".ICO" file, shown at 32 by 32
// pixels; its row's thumbnails follow the file.
#pragma once

#include "ImgEdit.h"

class TIconEditor : public TThumbEditor {
  public:
    explicit TIconEditor(TResEditr* Main);
    void LoadPreview(const std::string& Path) override;

  protected:
    TImageResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string NamePrefix() const override;
    void LoadThumbnail(const std::string& Path, QTreeWidgetItem* Row, bool AddNew) override {
        Main()->LoadIconImage(Path, Row, AddNew);
    }
};
