#pragma once

#include "Clipboard.h"
#include "DialogPresenter.h"
#include "UrlOpener.h"

#include <QMessageBox>

#include <memory>

namespace kovela {

// The modal box shown for title and message: "Kovela" in the window bar, the application's icon, the title in
// bold above the message, both in plain text with their line breaks, and one push button per text, the first
// being the default.
std::unique_ptr<QMessageBox> makeMessageBox(const QString &title, const QString &message, const QStringList &buttons,
                                            QWidget *parent = nullptr);

// Shows makeMessageBox() boxes.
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
