// The clipboard behind a replaceable service, so tests read what a window
// copied without touching the system's clipboard.
#pragma once

#include <QImage>
#include <string>

class TClipboardService {
  public:
    virtual ~TClipboardService() = default;
    virtual void SetText(const std::string& Text) = 0;  // code page 1252
    virtual void SetImage(const QImage& Image) = 0;
    // Whether the clipboard holds text, and the text (code page 1252).
    // A service that only records what was copied holds none.
    virtual bool HasText() { return false; }
    virtual std::string GetText() { return {}; }
};

// Replaces the service; nil restores the default (Qt's clipboard). Returns
// the previous one.
TClipboardService* SetClipboardService(TClipboardService* Service);
TClipboardService& Clipboard();
