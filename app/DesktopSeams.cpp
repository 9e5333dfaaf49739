#include "DesktopSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>

// The icon is compiled into the static application library; its resource must be registered by hand.
static void registerApplicationIcon()
{
    Q_INIT_RESOURCE(kovela);
}

namespace kovela {

namespace {

QPixmap applicationIconPixmap(const QStyle *style)
{
    static const bool registered = (registerApplicationIcon(), true);
    Q_UNUSED(registered);
    // Twice the style's warning-icon size: the application's icon stands alone, as on a macOS alert.
    const int size = 2 * style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return QIcon(QStringLiteral(":/kovela/kovela.svg")).pixmap(size, size);
}

// QMessageBox lays its first label out on one line whenever that line fits its width limit, and otherwise wraps it
// at word boundaries only, so a line can still run past the box's edge. Once the box has chosen its width (each
// time it is shown or relaid out), the label is made to wrap at that width, within a word when the word alone is
// wider than the box, and the box takes the height the wrapped title needs.
class AlertBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) && isVisible())
            wrapTitle();
        return handled;
    }

private:
    void wrapTitle()
    {
        auto *title = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!title || !layout())
            return;
        title->setWordWrap(true);
        // Lays the text out as the label wraps it, so that the looser wrap mode set next is the one kept.
        title->heightForWidth(width());
        if (auto *document = title->findChild<QTextDocument *>()) {
            QTextOption option = document->defaultTextOption();
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            document->setDefaultTextOption(option);
        }
        layout()->activate();
        setFixedSize(width(), layout()->totalHeightForWidth(width()));
        // The changes above ask for a new layout, which would undo them.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

// Answers true when the box was closed through its first button, the default one.
bool runMessageBox(const QString &title, const QString &message, const QStringList &buttons)
{
    const std::unique_ptr<QMessageBox> box = makeMessageBox(title, message, buttons, QApplication::activeWindow());
    box->exec();
    return box->clickedButton() == box->defaultButton();
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const QString &title, const QString &message, const QStringList &buttons,
                                            QWidget *parent)
{
    auto box = std::make_unique<AlertBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    // As a macOS alert: the window bar names the application, the title is the bold first line inside.
    box->setWindowTitle(QStringLiteral("Kovela"));
    box->setIconPixmap(applicationIconPixmap(box->style()));
    // Texts often come from outside (an imported event): never read as markup, never a link to follow.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    if (QLabel *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
        // A short title would otherwise make the box as narrow as itself and break the message every few words. Set
        // on the message: on the title it would stand for the title's own width, and a longer title be cut at it.
        if (QLabel *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setMinimumWidth(40 * text->fontMetrics().averageCharWidth());
    }
    QPushButton *first = nullptr;
    for (const QString &text : buttons) {
        QPushButton *button = box->addButton(text, first ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (!first)
            first = button;
    }
    box->setDefaultButton(first);
    return box;
}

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
