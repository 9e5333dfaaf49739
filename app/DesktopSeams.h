#pragma once

#include "Clipboard.h"
#include "DialogPresenter.h"
#include "UrlOpener.h"

namespace kovela {

// Modal warning boxes in plain text; the window title is the message title and the text is repeated as
// informative text.
class MessageBoxPresenter : public DialogPresenter
{
public:
    bool alert(const QString &title, const QString &message, const QString &button) override;
    bool confirm(const QString &title, const QString &message, const QString &button) override;
};

class SystemClipboardWriter : public ClipboardWriter
{
public:
    void setText(const QString &text) override;
};

class DesktopUrlOpener : public UrlOpener
{
public:
    void open(const QUrl &url) override;
};

// Installs the three desktop implementations above for the whole process.
void installDesktopSeams();

} // namespace kovela
