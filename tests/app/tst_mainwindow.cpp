/*
 * GUI tests for the main window and its content view: toolbar labels and shortcuts, the single
 * alert for service configuration errors, opening .ics files, date-navigation requests,
 * change-only state signals, the JavaScript texts sent to the calendar page, the message-box
 * presenter and the preferences inspector. TestEnvironment supplies service settings, or withholds
 * them with Service::none. ScriptedDialogs records the dialogs requested through it, and
 * ConsoleCapture gathers logged lines for comparison. initTestCase points web storage at a
 * temporary directory before any test builds a window. Real message boxes block in their own event
 * loop, so a polling timer answers them from inside that loop.
 */
#include "ConsoleCapture.h"
#include "ContentView.h"
#include "DesktopSeams.h"
#include "Dialogs.h"
#include "Kovela6App.h"
#include "MainWindow.h"
#include "PageScripts.h"
#include "PrefView.h"
#include "PrefWebView.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "WebView.h"
#include "WindowTesting.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <functional>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// A message box runs its own event loop: handle() sees the next one shown and must close it.
void onNextMessageBox(QTimer &poll, const std::function<void(QMessageBox *box)> &handle)
{
    // handle is copied into the lambda, but poll is captured by reference and used as the
    // connection's context, so the timer must outlive the blocking call it answers.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, handle] {
        // The check repeats on each tick because the box only becomes the active modal widget once
        // the tested call has entered its loop; other modal widgets are ignored.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stopping first means only the first box shown is handled, and handle cannot run
            // twice for it.
            poll.stop();
            handle(box);
        }
    });
    // Started before the blocking call, so its 20 ms ticks fire inside the message box's own event
    // loop.
    poll.start(20);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowAndToolbar();
    void configErrorsShownInOneAlert();
    void handleOpenURL_data();
    void handleOpenURL();
    void goToDate_data();
    void goToDate();
    void stateReactionsRunOnChangeOnly();
    void pageScriptTexts_data();
    void pageScriptTexts();
    void messageBoxPresenter_data();
    void messageBoxPresenter();
    void messageBoxShowsOutsideTextLiterally_data();
    void messageBoxShowsOutsideTextLiterally();
    void preferencesInspector();
    void newcomerWindowShowsTheWayForward();

private:
    // Holds the web engine's storage for this run; the directory is removed when the test object
    // is destroyed.
    QTemporaryDir m_webStorage;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    // Set once, before any test creates a window or web view.
    setWebStoragePathForTesting(m_webStorage.path());
}

void TestMainWindow::windowAndToolbar()
{
    TestEnvironment env(TestEnvironment::Service::none);
    MainWindow window;
    QCOMPARE(window.windowTitle(), u"Kovela"_s);
    QCOMPARE(window.objectName(), u"kovelaWindow"_s);

    // Each shown item says in French what it does, to the pointer and to assistive technology.
    QStringList shown;
    QToolBar *toolbar = window.contentView()->toolbar();
    // Hidden actions are skipped, so only the items a user can see are listed and checked.
    for (QAction *action : toolbar->actions()) {
        if (!action->isVisible())
            continue;
        // The accessible interface is queried from the toolbar's button widget, not the action,
        // because that widget is what assistive technology reads.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(toolbar->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Name), action->toolTip());
        shown.append(action->objectName() + u": "_s + action->toolTip());
    }
    QCOMPARE(shown, (QStringList{
                        u"list.dash.header.rectangle: Choisir le projet et l'activité de l'événement ouvert"_s,
                        u"calendar: Copier la feuille d'heures de la semaine affichée"_s,
                        u"video: Ouvrir le lien de la réunion de l'événement ouvert"_s,
                        u"line.3.horizontal: Afficher ou masquer les préférences"_s,
                    }));

    QStringList keys;
    for (QShortcut *shortcut : window.contentView()->findChildren<QShortcut *>()) {
        // Every shortcut must be window-wide so it fires whichever child widget has focus.
        QCOMPARE(shortcut->context(), Qt::WindowShortcut);
        keys.append(shortcut->key().toString(QKeySequence::PortableText));
    }
    // Sorted because findChildren returns the shortcuts in an order the test does not fix.
    keys.sort();
    QCOMPARE(keys,
             (QStringList{u"Ctrl+Down"_s, u"Ctrl+Left"_s, u"Ctrl+R"_s, u"Ctrl+Right"_s, u"Ctrl+T"_s, u"Ctrl+Up"_s}));
}

void TestMainWindow::configErrorsShownInOneAlert()
{
    test::ScriptedDialogs dialogs;
    {
        TestEnvironment env(TestEnvironment::Service::none);
        // With no service settings, all three missing settings must be named in one alert rather
        // than one alert each.
        reportServiceConfigErrors();
        QCOMPARE(dialogs.shown().size(), 1);
        const QString message = dialogs.shown().at(0).message;
        for (const char *setting : {"service/apiBaseUrl", "service/apiKey", "service/calendarPassword"})
            QVERIFY2(message.contains(QLatin1String(setting)), qPrintable(message));
    }
    // A default TestEnvironment carries valid settings, so this call must add no dialog; if it
    // does, the newest message is printed.
    TestEnvironment valid;
    reportServiceConfigErrors();
    QVERIFY2(dialogs.shown().size() == 1, qPrintable(dialogs.shown().last().message));
}

void TestMainWindow::handleOpenURL_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("line"); // empty: the import is not started

    // A lower-case .ics file URL starts the import, logged as OPEN ICS with the URL still
    // percent-encoded.
    QTest::newRow("ics file") << QUrl(u"file:///tmp/invitation%20lundi.ics"_s)
                              << u"OPEN ICS file:///tmp/invitation%20lundi.ics"_s;
    // The extension check is case-sensitive, so .ICS starts nothing.
    QTest::newRow("upper-case extension") << QUrl(u"file:///tmp/invitation.ICS"_s) << QString();
    // A URL that is not an .ics file is not imported.
    QTest::newRow("other URL") << QUrl(u"db-abc://2/token#code=1"_s) << QString();
}

void TestMainWindow::handleOpenURL()
{
    QFETCH(QUrl, url);
    QFETCH(QString, line);
    TestEnvironment env(TestEnvironment::Service::none);
    test::ScriptedDialogs dialogs;
    ContentView view;
    ConsoleCapture console;
    view.handleOpenURL(url);
    // Only OPEN ICS lines are kept, so other output from building the view does not affect the
    // comparison.
    const QStringList opened = console.lines().filter(QRegularExpression(u"^OPEN ICS"_s));
    QCOMPARE(opened, line.isEmpty() ? QStringList() : QStringList{line});
}

void TestMainWindow::goToDate_data()
{
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<bool>("fromRequestThread");
    QTest::addColumn<bool>("needReload");
    QTest::addColumn<QString>("dateToGo");
    QTest::addColumn<QStringList>("lines");

    // Without a stored calendar URL the request stays pending.
    QTest::newRow("no user URL") << QStringList{u"2024-03-05"_s} << false << true << u"2024-03-05"_s
                                 << QStringList{u"RELOAD Webview"_s};
    // Two requests before the web view updates cancel out; the later day waits for the next reload.
    QTest::newRow("two toggles") << QStringList{u"2024-03-05"_s, u"2024-03-06"_s} << false << false << u"2024-03-06"_s
                                 << QStringList{};
    // A request from another thread is handed to the GUI thread, so the view changes only after
    // its event loop runs.
    QTest::newRow("from a request's thread")
        << QStringList{u"2024-03-05"_s} << true << true << u"2024-03-05"_s << QStringList{u"RELOAD Webview"_s};
}

void TestMainWindow::goToDate()
{
    QFETCH(QStringList, days);
    QFETCH(bool, fromRequestThread);
    QFETCH(bool, needReload);
    QFETCH(QString, dateToGo);
    QFETCH(QStringList, lines);
    TestEnvironment env(TestEnvironment::Service::none);
    ContentView view;
    ConsoleCapture console;
    const auto go = [&view, days] {
        for (const QString &day : days)
            view.goToDate(day);
    };
    if (fromRequestThread) {
        // QThread::create runs go on a new thread; the unique_ptr deletes that thread object once
        // wait has returned.
        const std::unique_ptr<QThread> worker(QThread::create(go));
        worker->start();
        // Ten-second cap so a hang fails the row instead of blocking the run.
        QVERIFY(worker->wait(10000));
        // Left for the GUI thread's event loop.
        QCOMPARE(view.dateToGo(), QString());
        QCOMPARE(view.needReload(), false);
    } else {
        // On the GUI thread the calls change the view at once, checked before and again after the
        // loop is drained.
        go();
        QCOMPARE(view.dateToGo(), dateToGo);
        QCOMPARE(view.needReload(), needReload);
    }
    // Runs queued events, including those posted from the worker, so the checks below see the
    // final state and any reload line.
    test::drainEventLoop(&view);
    QCOMPARE(view.needReload(), needReload);
    QCOMPARE(view.dateToGo(), dateToGo);
    QCOMPARE(console.lines(), lines);
}

void TestMainWindow::stateReactionsRunOnChangeOnly()
{
    TestEnvironment env(TestEnvironment::Service::none);
    ContentView view;
    QStringList reactions;
    // Each half of the paste title has its own changed signal; tagging both shows which half
    // emitted and how often.
    connect(&view, &ContentView::pasteTitleFirstChanged, &view, [&](const QString &t) { reactions << u"1:"_s + t; });
    connect(&view, &ContentView::pasteTitleSecondChanged, &view, [&](const QString &t) { reactions << u"2:"_s + t; });
    view.setPasteTitle({u"Projet"_s, u"•• Etude"_s});
    // The same pair again: neither signal may fire.
    view.setPasteTitle({u"Projet"_s, u"•• Etude"_s});
    // Only the second half differs, so only the second signal fires.
    view.setPasteTitle({u"Projet"_s, u"•• Suivi"_s});
    QCOMPARE(reactions, (QStringList{u"1:Projet"_s, u"2:•• Etude"_s, u"2:•• Suivi"_s}));

    ConsoleCapture console;
    view.setIsLoading(false); // unchanged: no page reaction
    QVERIFY(console.lines().isEmpty());
    // A change from true to false triggers the page reaction, whose first logged line is
    // "finished".
    view.setIsLoading(true);
    view.setIsLoading(false);
    QCOMPARE(console.lines().value(0), u"finished"_s);
}

void TestMainWindow::pageScriptTexts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header") << hideCalendarHeaderScript()
                            << u"var style = document.createElement('style'); style.innerHTML = '.calendar-header "
                               u"{ display: none }'; document.head.appendChild(style);"_s;
    QTest::newRow("settings page") << settingsPageStyleScript()
                                   << u"var style = document.createElement('style'); style.innerHTML = "
                                      u"'.btn__state-green { display: none }'; document.head.appendChild(style);"_s;
    // The password goes inside a single-quoted JavaScript string, so its quote and its backslash
    // each get a backslash before them.
    QTest::newRow("password") << passwordScript(u"abc'd\\e"_s)
                              << u"document.getElementById('form_password').value = 'abc\\'d\\\\e';"_s;
    QTest::newRow("password button") << passwordButtonScript()
                                     << u"document.getElementsByClassName('btn__green-primary')[0].click();"_s;
    QTest::newRow("activity") << activityFieldScript(u"Etude"_s)
                              << u"document.getElementsByName('custom.activites')[0].value = 'Etude'"_s;
    // The newline and U+2028 become escapes too, since a raw line terminator would end the
    // JavaScript string literal.
    QTest::newRow("title, line break") << titleFieldScript(u"a\nb\u2028"_s)
                                       << u"document.getElementsByName('title')[0].value = 'a\\nb\\u2028'"_s;
    QTest::newRow("numero") << numeroFieldScript(u"QMX1234567"_s)
                            << u"document.getElementsByName('custom.numero')[0].value = 'QMX1234567'"_s;
    // These last two are expressions whose value is an element's HTML, to be read back from the
    // page rather than written to it.
    QTest::newRow("week header") << weekHeaderScript()
                                 << u"document.getElementsByClassName('calendar-picker-trigger')[0].innerHTML"_s;
    QTest::newRow("notes") << eventNotesScript() << u"document.getElementsByClassName('wysiwyg')[0].innerHTML"_s;
}

void TestMainWindow::pageScriptTexts()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QCOMPARE(script, expected);
}

void TestMainWindow::messageBoxPresenter_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("answer");

    // An alert has one button and answers true.
    QTest::newRow("alert") << false << 0 << QStringList{u"OK"_s} << true;
    QTest::newRow("confirm accepted") << true << 0 << QStringList{u"Supprimer"_s, u"Annuler"_s} << true;
    // pressed indexes the buttons column, so 1 presses the cancel label and the answer is false.
    QTest::newRow("confirm cancelled") << true << 1 << QStringList{u"Supprimer"_s, u"Annuler"_s} << false;
}

void TestMainWindow::messageBoxPresenter()
{
    QFETCH(bool, confirm);
    QFETCH(int, pressed);
    QFETCH(QStringList, buttons);
    QFETCH(bool, answer);

    QStringList shown;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    QTimer poll;
    // The box's state is read before any click, since the click closes it.
    onNextMessageBox(poll, [&](QMessageBox *box) {
        const QList<QAbstractButton *> boxButtons = box->buttons();
        for (QAbstractButton *button : boxButtons)
            shown.append(button->text());
        shown.sort(); // layout order depends on the platform's button roles
        informative = box->informativeText();
        icon = box->icon();
        modal = box->isModal();
        for (QAbstractButton *button : boxButtons) {
            // Buttons are matched by text because their screen order is not fixed.
            if (button->text() == buttons.at(pressed))
                button->click();
        }
    });

    MessageBoxPresenter presenter;
    // Only buttons.first(), the action label, is passed; the confirm box supplies its cancel
    // button itself, as the two expected labels show.
    const bool result = confirm ? presenter.confirm(u"Supprimer ?"_s, u"Réunion du lundi"_s, buttons.first())
                                : presenter.alert(u"Feuilles d'heures"_s, u"Copiées"_s, buttons.first());
    QCOMPARE(result, answer);
    // Sorted to compare with the sorted labels taken from the box.
    buttons.sort();
    QCOMPARE(shown, buttons);
    QCOMPARE(informative, confirm ? u"Réunion du lundi"_s : u"Copiées"_s);
    QCOMPARE(icon, QMessageBox::NoIcon); // the application's icon stands in for a caution sign
    // The box is modal, so the presenter's call blocks until a button is pressed; this is why the
    // timer answers it.
    QVERIFY(modal);
}

void TestMainWindow::messageBoxShowsOutsideTextLiterally_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shownTitle");

    // A link tag in the title must be shown as typed, not as a link that opens a file.
    const QString link = u"<a href=file:///etc/passwd>mot de passe</a>"_s;
    QTest::newRow("link") << link << u"Salle 2"_s << link;
    // An image tag in the message must stay text, with nothing loaded for it.
    QTest::newRow("image") << u"Réunion"_s << u"<img src=\"/dev/zero\">"_s << u"Réunion"_s;
    QTest::newRow("markup") << u"<b>Gras</b><span style=\"font-size:1px\">x</span>"_s << u"<i>i</i>\nligne"_s
                            << u"<b>Gras</b><span style=\"font-size:1px\">x</span>"_s;
    // A title this long must appear in the main text cut to its first 120 characters plus an
    // ellipsis.
    const QString summary = u"<img src=\"/dev/zero\">"_s.repeated(1 << 16); // 1 MB
    QTest::newRow("1 MB summary") << summary << summary << summary.left(120) + u"…"_s;
}

void TestMainWindow::messageBoxShowsOutsideTextLiterally()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, shownTitle);

    QString text;
    bool plain = true;
    bool linksOpen = false;
    QTimer poll;
    onNextMessageBox(poll, [&](QMessageBox *box) {
        text = box->text();
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            // Every label in the box, not just the main text, must be plain text and must not open
            // external links.
            plain = plain && label->textFormat() == Qt::PlainText;
            linksOpen = linksOpen || label->openExternalLinks();
        }
        // The first button is pressed whatever its role, since only what was shown is checked.
        box->buttons().constFirst()->click();
    });

    MessageBoxPresenter presenter;
    // showConfirm goes through the global presenter; the previous one is put back before any check
    // can return early.
    DialogPresenter *previous = dialogPresenter();
    setDialogPresenter(&presenter);
    QElapsedTimer clock;
    clock.start();
    showConfirm(title, message, u"Ajouter"_s);
    // The whole dialog, even with the longest title, must come and go within five seconds.
    const qint64 elapsed = clock.elapsed();
    setDialogPresenter(previous);
    QCOMPARE(text, shownTitle);
    QVERIFY(plain);
    QVERIFY(!linksOpen);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void TestMainWindow::preferencesInspector()
{
    TestEnvironment env;
    MainWindow window;
    ContentView *view = window.contentView();
    window.show();
    // Waiting until the window is exposed makes the isVisible checks below meaningful.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *item = window.findChild<QAction *>(u"line.3.horizontal"_s);
    QVERIFY(item);
    QVERIFY(!item->icon().isNull());
    // No user chosen yet: the preferences are open from the start.
    QVERIFY(view->showingDetail());
    // The first trigger closes the already open preferences: the inspector hides and its PrefView
    // is gone.
    item->trigger();
    QVERIFY(!view->inspector()->isVisible());
    QVERIFY(!view->prefView());

    // Reopening builds a PrefView that offers both entities, has the people list expanded and
    // starts outside the admin page.
    item->trigger();
    QVERIFY(view->showingDetail());
    QVERIFY(view->inspector()->isVisible());
    // The inspector's width is capped at 300 pixels.
    QCOMPARE(view->inspector()->maximumWidth(), 300);
    PrefView *prefs = view->prefView();
    QVERIFY(prefs);
    QCOMPARE(prefs->idAgence(), (QStringList{u"QMX"_s, u"BZK"_s}));
    QVERIFY(prefs->isExpandedPeople());
    QVERIFY(!prefs->GoToAdmin());
    // Set here so a later reopening can show that a new PrefView starts with an empty project
    // name.
    prefs->setProjectName(u"Alpha"_s);

    // The preferences follow the window's Dropbox state and write its reload request.
    view->setIsDropbox(true);
    // The Dropbox button's text follows the view's Dropbox state.
    QCOMPARE(prefs->findChild<QAbstractButton *>(u"dropbox"_s)->text(), u"Connection à Dropbox OK"_s);
    // Choosing a user makes the view ask for a reload of its page.
    prefs->userChanged(KovelaPeople{u"Alice"_s, 11, env.service().webBaseUrl() + u"ks1"_s, false});
    QVERIFY(view->needReload());

    // The third trigger closes the panel and drops its PrefView again.
    item->trigger();
    QVERIFY(!view->showingDetail());
    QVERIFY(!view->inspector()->isVisible());
    QVERIFY(!view->prefView());

    // Made anew each time it opens; closing the panel ends showingDetail.
    item->trigger();
    QVERIFY(view->prefView());
    QCOMPARE(view->prefView()->projectName(), QString());
    // The inspector's own close button has the same effect as the toolbar item.
    view->inspector()->findChild<QAbstractButton *>(u"closeInspector"_s)->click();
    QVERIFY(!view->showingDetail());
    QVERIFY(!view->inspector()->isVisible());
}

void TestMainWindow::newcomerWindowShowsTheWayForward()
{
    TestEnvironment env;
    test::ScriptedDialogs dialogs;
    ConsoleCapture console;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ContentView *view = window.contentView();
    // With no user chosen yet, the preferences are already open when the window first shows.
    QVERIFY(view->showingDetail());
    QVERIFY(view->inspector()->isVisible());
    QVERIFY(view->prefView() && view->prefView()->isVisible());

    // The buttons that need a calendar page do nothing, and say nothing, while none is loaded.
    console.clear();
    for (const char *name : {"calendar", "video"})
        window.findChild<QAction *>(QLatin1String(name))->trigger();
    // Scripts answer in order: once this one has, any earlier one has too.
    test::pageValue(u"true"_s);
    // Drained so any handlers queued by the triggers have run before the checks.
    test::drainEventLoop(view);
    // Neither item logs a line or raises a dialog.
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(dialogs.shown().isEmpty());
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs shared OpenGL contexts set before the QApplication is created, which is
    // why main is written out here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
