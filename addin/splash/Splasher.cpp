// TSplash and the About command; see Splasher.h.
#include "Splasher.h"

#include "AddinKey.h"
#include "Ccube.h"
#include "Mobipanl.h"
#include "T3DLabel.h"
#include "TEditc.h"

#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "winapi/VersionInfo.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A panel that shows its caption centred, under its children.
class CaptionPanel : public QFrame {
  public:
    CaptionPanel(const QString& caption, QWidget* parent) : QFrame(parent), FCaption(caption) {}

  protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.drawText(contentsRect(), Qt::AlignCenter, FCaption);
    }

  private:
    QString FCaption;
};

// The picture: an egg in its cup, in the product's colours.
QPixmap EggPicture() {
    QPixmap pm(162, 151);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 151);
    sky.setColorAt(0, QColor(16, 32, 96));
    sky.setColorAt(1, QColor(0, 0, 24));
    p.fillRect(pm.rect(), sky);
    QRadialGradient shell(QPointF(70, 45), 60);
    shell.setColorAt(0, QColor(255, 250, 230));
    shell.setColorAt(1, QColor(214, 196, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(shell);
    QPainterPath egg;
    // The shell starts and ends at (81, 14) and is cut flat at y 96; the cup, painted later,
    // starts at y 88 and hides that cut.
    egg.moveTo(81, 14);
    egg.cubicTo(118, 14, 124, 76, 118, 96);
    egg.lineTo(44, 96);
    egg.cubicTo(38, 76, 44, 14, 81, 14);
    p.drawPath(egg);
    QLinearGradient cup(40, 0, 122, 0);
    cup.setColorAt(0, QColor(120, 0, 0));
    cup.setColorAt(0.4, QColor(220, 40, 40));
    cup.setColorAt(1, QColor(100, 0, 0));
    p.setBrush(cup);
    QPainterPath body;
    body.moveTo(38, 88);
    body.lineTo(124, 88);
    body.cubicTo(120, 118, 96, 124, 81, 124);
    body.cubicTo(66, 124, 42, 118, 38, 88);
    p.drawPath(body);
    p.drawRect(70, 122, 22, 8);
    p.drawRoundedRect(52, 130, 58, 8, 3, 3);
    QFont f("Arial");
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(90, 60, 20));
    p.drawText(QRect(44, 30, 74, 50), Qt::AlignCenter, "Q");
    return pm;
}

QStringList CreditsLines() {
    return {"Quorvane Delphi Experts",
            "",
            "Resource Editor",
            "Grep Expert",
            "Project Manager",
            "Expert Manager",
            "Debug Window",
            "",
            "Search engine",
            "Sievex",
            "",
            "Resource explorer",
            "Lanterix",
            "",
            "Written by",
            "the Zorv team",
            "",
            "Thanks for looking!"};
}

// The fields of an MS-DOS packed date and time, when they form a real one.
bool ValidFileDate(uint32_t packed) {
    // The high half holds the date: years since 1980 in the top 7 bits, then 4 bits of month and 5
    // of day. The low half holds hour, minute and halved seconds: 0x6C2F gives hour 13, minute 33
    // and 15 * 2 = 30 seconds.
    uint16_t date = static_cast<uint16_t>(packed >> 16), time = static_cast<uint16_t>(packed);
    TDateTime d, t;
    // The bit fields can hold impossible values, such as month 15 or second 62, which the two Try
    // calls refuse; the encoded d and t themselves are not used.
    return TryEncodeDate(static_cast<uint16_t>(1980 + (date >> 9)), (date >> 5) & 15, date & 31, d) &&
           TryEncodeTime(time >> 11, (time >> 5) & 63, static_cast<uint16_t>((time & 31) * 2), 0, t);
}

std::string VersionText(uint32_t ms, uint32_t ls) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d.%.2d", int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16),
                  int(ls & 0xFFFF));
    return buf;
}

}  // namespace

TSplash::TSplash(QWidget* owner) : QDialog(owner) {
    setObjectName("Splash");
    setWindowTitle("Quorvane Delphi Experts");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(592, 177);
    QFont form("MS Sans Serif");
    form.setPixelSize(13);
    setFont(form);

    Title = new TLabel3D(this);
    Title->setObjectName("Title");
    Title->setGeometry(191, 16, 311, 32);
    Title->SetCaption("Resource Editor");
    QFont tf("Arial");
    tf.setPixelSize(27);
    tf.setBold(true);
    Title->setFont(tf);
    Title->SetFontColour(QColor(192, 192, 192));
    Title->SetHiliteColour(QColor(128, 128, 128));
    Title->SetShadowColour(Qt::white);
    // As high as the font's lines with their descenders, which the fonts on
    // hand draw taller than the design's 32 px.
    Title->resize(Title->width(), std::max(Title->height(), Title->sizeHint().height()));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(8, 8, 168, 156);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    P = new CaptionPanel("P", this);
    P->setObjectName("P");
    P->setGeometry(191, 56, 394, 113);
    P->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // These positions are relative to P, the parent of the labels and edits, not to the dialog.
    auto label = [this](const char* name, const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, P);
        l->setObjectName(name);
        l->setGeometry(x, y, w, h);
        return l;
    };
    Label1 = label("Label1", "Versions", 9, 16, 72, 17);
    Label2 = label("Label2", "Release", 9, 48, 72, 17);
    ProgLab = label("ProgLab", "Progress", 9, 80, 80, 17);

    auto edit = [this](const char* name, int y) {
        auto* e = new TZvEdit(P);
        e->setObjectName(name);
        e->setFocusPolicy(Qt::ClickFocus);  // no tab stop
        e->setGeometry(97, y, 288, 24);
        e->SetReadOnly(true);
        e->Editor()->setFocusPolicy(Qt::ClickFocus);
        return e;
    };
    Version = edit("Version", 12);
    Release = edit("Release", 44);
    Progress = edit("Progress", 76);

    EggCup = new TMobilePanel(this);
    EggCup->setObjectName("EggCup");
    EggCup->setGeometry(9, 9, 166, 154);
    EggCup->Fixed = false;
    EggCup->SetRubberBand(false);
    EggCup->SetAutoSize(false);
    EggCup->SetWordWrap(false);
    // eventFilter watches the cup for size changes and, below, the picture for mouse presses.
    EggCup->installEventFilter(this);

    Egg = new QLabel(EggCup);
    Egg->setObjectName("Egg");
    Egg->setGeometry(2, 2, 162, 151);
    Egg->setPixmap(EggPicture());
    Egg->installEventFilter(this);

    Cs = new TCubeSpin(EggCup);
    Cs->setObjectName("Cs");
    Cs->setGeometry(1, 500, 153, 150);
    Cs->hide();  // out of the cup's view until the gesture brings it in
    Cs->SetColor(Qt::black);
    Cs->SetFontColor(Qt::white);
    Cs->SetSpins(0, 0, 0);
    Cs->SetOptions(TCubeSpin::AllButAuto);
    Cs->SpinInc = 5;
    Cs->YSpinOn = false;
    Cs->TextOffset = -100;
    Cs->Credits = CreditsLines();

    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setGeometry(512, 16, 75, 25);
    connect(Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TSplash::SetSplashStatusLabel(const std::string& Text) {
    ProgLab->setText(AnsiToQString(Text));
    ProgLab->repaint();
}

void TSplash::SetSplashStatusText(const std::string& Text) {
    Progress->SetText(AnsiToQString(Text));
    // The inner editor draws the text, so it is repainted rather than the TZvEdit around it.
    Progress->Editor()->repaint();
}

namespace {

// Ends a wait once the watched window is on the screen.
class TExposeWait : public QObject {
  public:
    TExposeWait(QWindow* Window, QEventLoop* Loop) : FWindow(Window), FLoop(Loop) { Window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Quitting is queued, so the expose event first reaches the window and the loop ends only
        // afterwards.
        if (o == FWindow && e->type() == QEvent::Expose && FWindow->isExposed())
            QMetaObject::invokeMethod(FLoop, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }

  private:
    QWindow* FWindow;
    QEventLoop* FLoop;
};

}  // namespace

void TSplash::ShowAtOnce() {
    // The nested loop below runs other events, and one of them may delete this dialog; the
    // QPointer then turns null and the method leaves without touching a member.
    QPointer<TSplash> self(this);
    show();
    raise();
    // The window system maps a new window in its own time: wait for it, a
    // bounded while, letting no user input through meanwhile.
    if (QWindow* window = windowHandle(); window && !window->isExposed()) {
        // Local objects die in reverse order, so the timer and the filter are gone before the loop
        // that they point to.
        QEventLoop loop;
        TExposeWait wait(window, &loop);
        // A timer of our own, not a single shot: that one outlives the wait
        // and may outlive the library.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // If no expose comes within 2000 ms, the timer ends the loop and the method goes on to
        // paint anyway.
        limit.start(2000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!self) return;
    repaint();
}

void TSplash::ReadVersionStrings(const std::string& FileName, std::string& ProductVersion,
                                 std::string& FileVersionDated) {
    // Both results are assigned only at the end, when every check has passed, so an early return
    // leaves the caller's texts as they were.
    uint32_t size = winapi::GetFileVersionInfoSize(FileName);
    if (size == 0) return;
    std::vector<uint8_t> buffer(size);
    if (!winapi::GetFileVersionInfo(FileName, size, buffer.data())) return;
    auto fixed = winapi::VerQueryFixed(buffer.data(), size);
    if (!fixed) return;
    // The resource editor keeps the version date in the upper half of the
    // file date, packed as an MS-DOS date and time; 0 stands for now.
    uint32_t packed = fixed->dwFileDateMS;
    // Stays empty for a nonzero value that is not a real date; the text then ends with the word
    // Dated and no date.
    std::string dated;
    if (packed == 0)
        dated = DateTimeToStr(Now());
    else if (ValidFileDate(packed))
        dated = DateTimeToStr(FileDateToDateTime(packed));
    FileVersionDated = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + " Dated " + dated;
    ProductVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
}

void TSplash::FormShow() {
    // The texts start empty, so when ReadVersionStrings finds nothing the two fields are cleared
    // instead of keeping those of an earlier show.
    std::string product, dated;
    ReadVersionStrings(VersionFile, product, dated);
    Version->SetText(AnsiToQString(product));
    Release->SetText(AnsiToQString(dated));
    Cs->TextOffset = 20;
}

void TSplash::CancelClick() {
    // Stopping the animation also makes Continuous() false, which lets the gesture in EggMouseDown
    // work again when the box is next shown.
    Cs->SetContinuous(false);
    // Without this, a later resize of the cup would lay the hidden cube over the cup's area again.
    FCsFillsCup = false;
    Cs->move(5000, Cs->y());
    Cs->hide();
    reject();
}

void TSplash::EggMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift) {
    // Shift, Ctrl and Alt must all be down with the left button; the mask drops other modifiers,
    // so Meta held as well does not matter. While the cube is already running the gesture is
    // ignored.
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (Button != Qt::LeftButton || (Shift & all) != all || Cs->Continuous()) return;
    Cs->SetContinuous(true);
    FCsFillsCup = true;
    // contentsRect leaves out the cup's frame, so its border stays visible around the cube.
    Cs->setGeometry(EggCup->contentsRect());
    Cs->show();
    // The picture is a sibling covering nearly the same area, so the cube must lie above it.
    Cs->raise();
}

void TSplash::showEvent(QShowEvent* e) {
    // Centres the box on the screen's available area: rect().center() of a 592 by 177 box is (295,
    // 88), so with a 1920 by 1040 area, whose centre is (959, 519), the box goes to (664, 431).
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    // Fills the version fields before the box is painted; VersionFile has to be set by then.
    FormShow();
    QDialog::showEvent(e);
}

bool TSplash::eventFilter(QObject* o, QEvent* e) {
    if (o == Egg && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        EggMouseDown(m->button(), m->modifiers());
        return true;
    }
    // By the time a resize event arrives the cup has its new size, so contentsRect is current; the
    // cube follows only while it fills the cup.
    if (o == EggCup && e->type() == QEvent::Resize && FCsFillsCup) Cs->setGeometry(EggCup->contentsRect());
    return QDialog::eventFilter(o, e);
}

std::unique_ptr<TSplash> CreateAboutBox(const std::string& Title, const std::string& StatusText, QWidget* owner) {
    auto box = std::make_unique<TSplash>(owner);
    box->Title->SetCaption(AnsiToQString(Title));
    box->SetSplashStatusLabel("Status");
    box->SetSplashStatusText(StatusText);
    {
        // The inner block destroys the registry object as soon as the value is read, before the
        // box is returned.
        TRegIniFile reg(kAddinParentKey);
        box->VersionFile = reg.ReadString(kAddinSection, "Dll", "");
    }
    return box;
}

void ShowAboutBox(const std::string& Title, const std::string& StatusText, QWidget* owner) {
    std::unique_ptr<TSplash> box = CreateAboutBox(Title, StatusText, owner);
    box->exec();
}
