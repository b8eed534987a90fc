// The cursor editor: an entry names a ".CUR" file, whose first image the
// preview draws from the file's own masks (LoadCursorPreview); its row's
// thumbnails follow the file. Clear leaves By Name as it was.
#pragma once

#include "ImgEdit.h"

class TCursorEditor : public TThumbEditor {
  public:
    explicit TCursorEditor(TResEditr* Main);
    void LoadPreview(const std::string& Path) override { LoadCursorPreview(Path); }
    // Nothing for a file that does not exist; a cursor whose first image it
    // cannot draw (more than 32 by 32 pixels, or more than two colours, or a
    // cut file) clears the preview.
    void LoadCursorPreview(const std::string& Path);

  protected:
    TImageResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string NamePrefix() const override;
    void LoadThumbnail(const std::string& Path, QTreeWidgetItem* Row, bool AddNew) override {
        Main()->LoadCursorImage(Path, Row, AddNew);
    }
};
