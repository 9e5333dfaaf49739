#include "DesktopSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kovela {

namespace {

// Shows one modal box in plain text; answers true when it was closed through the first button.
bool runMessageBox(const QString &title, const QString &message, const QStringList &buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(title);
    // Texts often come from outside (an imported event): never read as markup, never a link to follow.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    QPushButton *first = nullptr;
    for (const QString &text : buttons) {
        const auto role = first ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton *button = box.addButton(text, role);
        if (!first)
            first = button;
    }
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}

} // namespace

bool MessageBoxPresenter::alert(const QString &title, const QString &message, const QString &button)
{
    return runMessageBox(title, message, {button});
}

bool MessageBoxPresenter::confirm(const QString &title, const QString &message, const QString &button)
{
    return runMessageBox(title, message, {button, QStringLiteral("Annuler")});
}

void SystemClipboardWriter::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void DesktopUrlOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void installDesktopSeams()
{
    static MessageBoxPresenter presenter;
    static SystemClipboardWriter clipboard;
    static DesktopUrlOpener opener;
    setDialogPresenter(&presenter);
    setClipboardWriter(&clipboard);
    setUrlOpener(&opener);
}

} // namespace kovela
