// What the bitmap, icon and cursor editors share: an image entry names a
// file, and the editor shows the file's picture, copies a load call for the
// entry, and runs the outside image editor of the settings on the file when
// the picture is double-clicked. The three differ only in the table of
// TImageKind and in how the preview reads the file.
#pragma once

#include "ItemEdit.h"
#include "ResImage.h"

#include <QImage>

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;

struct TImageKind {
    const char* ObjectName;
    const char* Caption;
    const char* Filter;        // the open dialog's
    int LoadById, LoadByName;  // string-table numbers of the load calls
    QSize Panel, Preview;      // BmpPan and BmpImg
    bool Stretch;              // the picture is stretched to BmpImg
    bool ClearResetsByName;
    int DeleteHelp;
};

class TImageEditor : public TKindEditor<TImageResource> {
  public:
    TImageEditor(TResEditr* Main, const TImageKind& Kind);

    QLineEdit* BmpFile;
    QPushButton* GetFileName;
    QFrame* BmpPan;
    QLabel* BmpImg;
    QCheckBox *ByName, *Dmd;
    QRadioButton *Dlp, *Dlo, *Dmf, *Dmm;
    QPushButton* ClipStr;

    void Button1Click();
    void GetFileNameClick();
    void BmpImgDblClick();
    std::string OptionLetters() const;
    // The option controls from a row's letters.
    void SetOptionLetters(const std::string& Letters);
    // The preview from a file; a file that does not exist or holds no
    // picture clears it.
    virtual void LoadPreview(const std::string& Path);
    void SetPicture(const QImage& Picture);
    // What the main window's opener puts into an editor of an empty list:
    // id 1, no file, the kind's prefix with the caret after it, not by name.
    void SetBlank();
    // What its loader puts in from a row: name, id, options, by name, file
    // and the file's picture.
    void LoadRow(const QTreeWidgetItem* Row);
    const QImage& Picture() const { return FPicture; }

  protected:
    std::string ThirdText() const override;
    void ClearKindFields() override;
    void InsertEntry(uint16_t Id) override;
    void FillRow(QTreeWidgetItem* Row, const void* Entry) override;
    void UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) override;
    void UpdateEntry(uint16_t OldId, uint16_t NewId) override;
    void AutoClipCopy() override { Button1Click(); }
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // Thumbnails of the row (icons and cursors); nothing for bitmaps.
    virtual void LoadThumbnail(const std::string&, QTreeWidgetItem*, bool) {}
    // After the outside editor ran on File (bitmaps load it again).
    virtual void AfterOutsideEditor(const std::string&) {}
    // A double click when the outside editor cannot run (bitmaps: the view).
    virtual void NoOutsideEditor() {}

    std::string FileText() const;
    // The file that Stored names, or empty when there is none.
    std::string FoundFile(const std::string& Stored) const;

  private:
    const TImageKind& FKind;
    QImage FPicture;
    bool FOutsideRunning = false;  // one outside editor at a time
    // A changed id moves the entry: its row is made again and keeps the
    // former row's thumbnail.
    struct TMoved {
        bool Pending = false;
        int ImageIndex = -1;
        std::string FormerFile;
    } FMoved;
};

// Icons and cursors: their rows have thumbnails in the main window's image
// lists, which Delete keeps in step.
class TThumbEditor : public TImageEditor {
  public:
    using TImageEditor::TImageEditor;
    void ResDelClick() override;

  protected:
    void DeleteEntry(const void* Entry) override;

  private:
    int FDeletedImage = -1;
};
