// The about box of the explorer program.
#include "Splasher.h"

#include "bytes/ByteSource.h"
#include "rtl/Ansi.h"
#include "winapi/MemoryStatus.h"
#include "winapi/VersionInfo.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <vector>

namespace lanterix {

void GetProgramVersion(const std::string& FileName, std::string& VersionText, std::string& ReleaseText) {
    const uint32_t size = winapi::GetFileVersionInfoSize(FileName);
    if (size == 0) return;
    std::vector<uint8_t> data(size);
    if (!winapi::GetFileVersionInfo(FileName, size, data.data())) return;
    const auto fixed = winapi::VerQueryFixed(data.data(), size);
    if (!fixed) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, " %02d.%02d.%02d.%02d", int(fixed->dwFileVersionMS >> 16),
                  int(fixed->dwFileVersionMS & 0xFFFF), int(fixed->dwFileVersionLS >> 16),
                  int(fixed->dwFileVersionLS & 0xFFFF));
    VersionText = buf;
    uint16_t lang = 1033, codePage = 0;
    const void* value = nullptr;
    uint32_t len = 0;
    if (winapi::VerQueryValue(data.data(), size, "\\\\VarFileInfo\\\\Translation", &value, &len) && len >= 4) {
        bytes::TByteCursor pairs(std::span(static_cast<const uint8_t*>(value), len));
        while (pairs.Holds(4)) {
            lang = pairs.U16();
            codePage = pairs.U16();
            if (lang == 1033) break;
        }
    }
    std::snprintf(buf, sizeof buf, "%.4X%.4X", lang, codePage);
    const auto release =
        winapi::VerQueryString(data.data(), size, std::string("\\\\StringFileInfo\\\\") + buf + "\\ProductVersion");
    ReleaseText = release ? " " + *release : std::string();
}

namespace {

// The picture of the box, drawn: a lantern's light over a dark field.
class Picture : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(20, 24, 48));
        QRadialGradient g(rect().center(), width() / 2.0);
        g.setColorAt(0, QColor(255, 230, 140));
        g.setColorAt(1, QColor(20, 24, 48));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect().center(), width() / 2 - 4, height() / 2 - 4);
    }
};

}  // namespace

TSplash::TSplash(QWidget* parent) : QDialog(parent) {
    setObjectName("Splash");
    setWindowTitle("Lanterix Explorer");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(512, 177);
    VersionFile = QStringToFileName(QCoreApplication::applicationFilePath());

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 8, 170, 158);
    auto* image = new Picture(bevel);
    image->setGeometry(2, 2, 166, 154);

    auto* motto = new QLabel("Seek and ye shall find", this);
    QFont f("Arial");
    f.setPointSize(20);
    f.setBold(true);
    f.setItalic(true);
    motto->setObjectName("Motto");
    motto->setGeometry(188, 8, 316, 40);
    // Arial is seldom installed; its stand-in may be wider, and the motto
    // must show whole: the size steps down until it fits (the slant of the
    // last letter included).
    for (; f.pointSize() > 8; f.setPointSize(f.pointSize() - 1)) {
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(motto->text()) + fm.averageCharWidth() / 2 <= motto->contentsRect().width() &&
            fm.height() <= motto->height())
            break;
    }
    motto->setFont(f);

    auto* panel = new QFrame(this);
    panel->setObjectName("P");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(188, 52, 316, 86);
    const char* const labels[3] = {"Memory", "Versions", "Release"};
    const char* const names[3] = {"Mem", "Version", "Release"};
    QLineEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(labels[i], panel);
        l->setGeometry(8, 8 + 26 * i, 64, 22);
        edits[i] = new QLineEdit(panel);
        edits[i]->setObjectName(names[i]);
        edits[i]->setReadOnly(true);
        edits[i]->setFocusPolicy(Qt::NoFocus);
        edits[i]->setGeometry(76, 8 + 26 * i, 232, 22);
    }
    Mem = edits[0];
    Version = edits[1];
    Release = edits[2];

    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("Cancel");
    cancel->setGeometry(429, 144, 75, 25);
    cancel->setDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    // Centred on the screen, not on the window that opens it; a position
    // set before the first show is kept.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // The box's own frame is not known before it is shown; the opening
        // window's frame is as good a guess as Qt itself makes.
        QSize frame(0, 0);
        if (parent && parent->window()->isVisible())
            frame = parent->window()->frameGeometry().size() - parent->window()->size();
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width() - frame.width()) / 2,
             area.y() + (area.height() - height() - frame.height()) / 2);
    }
}

void NameProgram() {
    // Only the name: a display name would make the window system append it
    // to every window title.
    QCoreApplication::setApplicationName("Lanterix Explorer");
}

void TSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TSplash::FormShow() {
    std::string version, release;
    GetProgramVersion(VersionFile, version, release);
    const winapi::MEMORYSTATUS ms = winapi::GlobalMemoryStatus();
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d %% Free", 100 - int(ms.dwMemoryLoad));
    Mem->setText(buf);
    Version->setText(AnsiToQString(version));
    Release->setText(AnsiToQString(release));
}

void TSplash::CancelClick() { reject(); }

}  // namespace lanterix
