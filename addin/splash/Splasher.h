// TSplash: the add-in's about box and the resource editor's progress box.
// It shows a tool's title, the product and file versions read from a
// library's version resource, a status label and text, and a picture that
// hides the spinning credits cube (Ccube.h) behind a mouse gesture.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class TCubeSpin;
class TLabel3D;
class TMobilePanel;
class TZvEdit;

class TSplash : public QDialog {
  public:
    explicit TSplash(QWidget* owner = nullptr);

    // The file whose version resource the box shows; set before showing.
    std::string VersionFile;

    // Show the text at once, without waiting for the event loop.
    void SetSplashStatusLabel(const std::string& Text);
    void SetSplashStatusText(const std::string& Text);
    // Shows the box and returns once the window system has put it on the
    // screen and it is painted, so that a long start that follows (the
    // event loop is not running then) never leaves the user without it.
    void ShowAtOnce();

    // Reads the product version and the dated file version of a file's
    // version resource; leaves both texts untouched when there is none.
    static void ReadVersionStrings(const std::string& FileName, std::string& ProductVersion,
                                   std::string& FileVersionDated);

    void FormShow();
    void CancelClick();
    void EggMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift);

    TLabel3D* Title;
    QFrame* Bevel1;
    QFrame* P;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* ProgLab;
    TZvEdit* Version;
    TZvEdit* Release;
    TZvEdit* Progress;
    TMobilePanel* EggCup;
    QLabel* Egg;
    TCubeSpin* Cs;
    QPushButton* Cancel;

  protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    bool FCsFillsCup = false;
};

// The About command of a tool: a box with the tool's title, the status label
// "Status" and `StatusText`, showing the versions of the add-in library that
// the registry names ("Dll" under \Software\Zorv\Quorvane), shown modally
// and freed afterwards. CreateAboutBox makes the box without showing it.
std::unique_ptr<TSplash> CreateAboutBox(const std::string& Title, const std::string& StatusText,
                                        QWidget* owner = nullptr);
void ShowAboutBox(const std::string& Title, const std::string& StatusText, QWidget* owner = nullptr);
