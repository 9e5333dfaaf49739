/*
 * Runs the whole main window against a test calendar service: TestEnvironment provides the
 * service, CalendarWebPages serves its pages and counts clicks and password answers, and
 * MainWindow shows them in the shared web view. initTestCase sets up storage, signs in and waits
 * until the calendar page has loaded. Each slot then reloads or changes that page through the
 * ContentView or pageValue, and checks the console lines a ConsoleCapture gathers, the requests
 * the service recorded, and what the recording clipboard, URL opener and scripted dialogs saw.
 * Slots share the one window and run in order, so several end by reloading the calendar for the
 * next one.
 */
#include "CalendarWebPages.h"
#include "ConsoleCapture.h"
#include "ContentView.h"
#include "Defaults.h"
#include "EntityData.h"
#include "MainWindow.h"
#include "PageScripts.h"
#include "RecordingClipboard.h"
#include "RecordingUrlOpener.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "TitleParser.h"
#include "WebView.h"
#include "WindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;
using test::pageTimeout;
using test::pageValue;

namespace {

const QString calendarTitle = u"Calendrier - Kovela"_s;

QString headerDisplay()
{
    // The page's own header, once loaded, is expected to read "none": even on the bare page of
    // passwordTypedOnlyUnderItsExactTitle, which gives it no style, so the hiding comes from the
    // style the window adds.
    return pageValue(u"getComputedStyle(document.getElementsByClassName('calendar-header')[0]).display"_s).toString();
}

QString weekHeader()
{
    // textContent, so the caret span adds nothing: "29 09 - 05 10 2025".
    return pageValue(u"document.getElementsByClassName('calendar-picker-trigger')[0].textContent"_s).toString();
}

} // namespace

class TestCalendarWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void passwordPageAnsweredAndCalendarShown();
    void reloadAtDay_data();
    void reloadAtDay();
    void shortcutClicksItsButton_data();
    void shortcutClicksItsButton();
    void timesheetFromWeekShownToClipboard();
    void timesheetRoadEnds_data();
    void timesheetRoadEnds();
    void meetingLink_data();
    void meetingLink();
    void hostileTitleReadsBackExactly();
    void failedLoadIsNotReported();
    void passwordTypedOnlyUnderItsExactTitle_data();
    void passwordTypedOnlyUnderItsExactTitle();
    void refusedPasswordIsAnsweredOncePerLoad();

private:
    ContentView *view() const { return m_window->contentView(); }
    void showCalendar(const std::function<void()> &reload);
    void triggerToolbar(const char *name);

    // Handed to setWebStoragePathForTesting, so the engine stores its data in a directory removed
    // with the test object.
    QTemporaryDir m_webStorage;
    std::unique_ptr<TestEnvironment> m_env;
    CalendarWebPages *m_pages = nullptr;
    // Collects the console from before the window is made until
    // passwordPageAnsweredAndCalendarShown reads and drops it.
    std::unique_ptr<ConsoleCapture> m_startConsole;
    std::unique_ptr<MainWindow> m_window;
};

void TestCalendarWindow::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    // Set before anything makes the shared web view, so the engine starts with this storage.
    setWebStoragePathForTesting(m_webStorage.path());
    m_env = std::make_unique<TestEnvironment>();
    // The pages and the sign-in exist before the window, whose start loads the calendar.
    m_pages = CalendarWebPages::install(m_env->service());
    m_env->signIn();
    setCurrentEntityData(std::make_shared<EntityData>(u"QMX"_s));

    // Started before the window exists, so its first lines are kept.
    m_startConsole = std::make_unique<ConsoleCapture>();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), pageTimeout));
    m_window->activateWindow(); // no window manager under Xvfb
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), pageTimeout));
    // Both: the title shows the calendar has arrived, and the view's own loading flag has cleared.
    QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->title(), calendarTitle, pageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isLoading(), pageTimeout);
}

void TestCalendarWindow::cleanupTestCase()
{
    // The window goes first, while the entity data and the environment it was made with still
    // exist.
    m_window.reset();
    setCurrentEntityData(nullptr);
    m_startConsole.reset();
    m_env.reset();
}

void TestCalendarWindow::passwordPageAnsweredAndCalendarShown()
{
    // lines.value gives an empty string for a missing line, so a short capture fails the
    // comparisons below instead of asserting.
    const QStringList lines = m_startConsole->lines();
    // Later slots make captures of their own.
    m_startConsole.reset();

    // The user's key is part of the calendar URL and never reaches the console.
    QCOMPARE(lines.value(0), u"MAKE Webview"_s);
    QVERIFY(lines.value(1).startsWith(m_env->service().webBaseUrl()));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(TestEnvironment::userKey()), qPrintable(line));

    // With nobody signed in to Dropbox, the check made when the window is shown stops after its first line.
    const QStringList expected{
        u"checking dropbox"_s,        u"didStartProvisionalNavigation"_s, u"didFinish"_s, u"finished"_s,
        u"title : Ouvrir - Kovela"_s, u"didStartProvisionalNavigation"_s, u"didFinish"_s, u"finished"_s,
        u"title : "_s + calendarTitle};
    // Two loads, each reported as start, didFinish, finished and title: the password page, which
    // the window answers, then the calendar.
    QCOMPARE(lines.mid(2), expected);
    QCOMPARE(headerDisplay(), u"none"_s);
    // A user is chosen: the calendar has the window to itself.
    QVERIFY(!view()->showingDetail());
}

void TestCalendarWindow::showCalendar(const std::function<void()> &reload)
{
    // Spy before the reload; only a finished load with its ok flag set counts, so a failed load
    // keeps the wait going. A failure in here returns from this helper only, which is why callers
    // check currentTestFailed after it.
    QSignalSpy finished(sharedWebView(), &QWebEngineView::loadFinished);
    reload();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().at(0).toBool(), pageTimeout);
    QCOMPARE(sharedWebView()->title(), calendarTitle);
    QVERIFY(!view()->isLoading());
}

void TestCalendarWindow::triggerToolbar(const char *name)
{
    const QList<QAction *> actions = view()->toolbar()->actions();
    // Looks the action up by objectName; trigger() runs it as a click on the toolbar button would.
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [name](QAction *action) { return action->objectName() == QLatin1String(name); });
    QVERIFY(found != actions.end());
    (*found)->trigger();
}

void TestCalendarWindow::reloadAtDay_data()
{
    QTest::addColumn<QString>("storedQuery");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("loadedQuery");
    QTest::addColumn<QString>("week");

    // 2024-03-05 is a Tuesday, so the week shown runs from Monday 04 to Sunday 10 March.
    QTest::newRow("day") << QString() << u"2024-03-05"_s << u"date=2024-03-05"_s << u"04 - 10 03 2024"_s;
    // The whole stored query is replaced: view=w does not survive.
    QTest::newRow("stored query replaced")
        << u"view=w&date=2000-01-01"_s << u"2025-09-29"_s << u"date=2025-09-29"_s << u"29 09 - 05 10 2025"_s;
    QTest::newRow("no day keeps the stored URL")
        << u"date=2025-12-31"_s << QString() << u"date=2025-12-31"_s << u"29 12 2025 - 04 01 2026"_s;
}

void TestCalendarWindow::reloadAtDay()
{
    QFETCH(QString, storedQuery);
    QFETCH(QString, day);
    QFETCH(QString, loadedQuery);
    QFETCH(QString, week);

    const QString base = m_env->service().userUrl(TestEnvironment::userKey());
    // Only the query differs from the row's stored URL; the base is put back before any check
    // below can end the slot, so later slots never load from an odd URL.
    setUserUrl(storedQuery.isEmpty() ? base : base + u'?' + storedQuery);
    ConsoleCapture console;
    showCalendar([&] {
        if (day.isEmpty())
            view()->setNeedReload(true);
        else
            view()->goToDate(day);
    });
    setUserUrl(base);
    if (QTest::currentTestFailed())
        return;

    QUrl loaded = sharedWebView()->url();
    // The query and the rest of the URL are compared apart, so the rest must be exactly the stored
    // base.
    QCOMPARE(loaded.query(), loadedQuery);
    loaded.setQuery(QString());
    QCOMPARE(loaded.toString(), base);
    // One request, one load: the reset runs before the navigation's own start is reported.
    QCOMPARE(console.lines(), (QStringList{u"RELOAD Webview"_s, u"must reload"_s, u"didStartProvisionalNavigation"_s,
                                           u"didFinish"_s, u"finished"_s, u"title : "_s + calendarTitle}));
    // Both pending requests are used up by the one load.
    QVERIFY(!view()->needReload());
    QCOMPARE(view()->dateToGo(), QString());
    QCOMPARE(headerDisplay(), u"none"_s);
    QCOMPARE(pageValue(u"document.head.getElementsByTagName('style').length"_s).toInt(), 2); // page's + ours
    QCOMPARE(weekHeader(), week);
}

void TestCalendarWindow::shortcutClicksItsButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("inField"); // the keyboard focus in a text field of the page

    // Six shortcuts, each added once with the focus out of any field and once in the page's title
    // field: twelve rows. Two keys lead to today and two to refresh.
    const struct
    {
        const char *name;
        Qt::Key key;
        const char *button;
    } shortcuts[] = {{"Ctrl+Left", Qt::Key_Left, "prev"},    {"Ctrl+Up", Qt::Key_Up, "today"},
                     {"Ctrl+T", Qt::Key_T, "today"},         {"Ctrl+Right", Qt::Key_Right, "next"},
                     {"Ctrl+Down", Qt::Key_Down, "refresh"}, {"Ctrl+R", Qt::Key_R, "refresh"}};
    for (bool inField : {false, true}) {
        for (const auto &shortcut : shortcuts) {
            // Row names such as "Ctrl+R in a text field".
            QTest::addRow("%s%s", shortcut.name, inField ? " in a text field" : "")
                << int(shortcut.key) << QString::fromLatin1(shortcut.button) << inField;
        }
    }
}

void TestCalendarWindow::shortcutClicksItsButton()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(bool, inField);

    // Shortcuts reach only the active window; the page holds the keyboard focus, as when the user works in the
    // calendar.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), pageTimeout));
    sharedWebView()->setFocus();
    // The focus may be on a widget inside the view, so a descendant counts as well as the view
    // itself.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                 (QApplication::focusWidget() == sharedWebView() ||
                                  sharedWebView()->isAncestorOf(QApplication::focusWidget())),
                             pageTimeout);

    const QString field = u"document.getElementsByName('title')[0]"_s;
    // The field is focused and confirmed active; otherwise whatever has the focus is blurred, the
    // script ending in true so it returns a value.
    if (inField)
        QCOMPARE(pageValue(field + u".focus(); document.activeElement === "_s + field).toBool(), true);
    else
        pageValue(u"document.activeElement.blur(); true"_s);

    // Counts add up over the whole run, so the check is against the count before this key.
    const int before = m_pages->clicks(button);
    // Sent to the window's handle, as the desktop's input arrives.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_pages->clicks(button), before + 1, pageTimeout);
}

void TestCalendarWindow::timesheetFromWeekShownToClipboard()
{
    // 2025-09-10 is a Wednesday, so the week shown runs 08 to 14 September.
    showCalendar([this] { view()->goToDate(u"2025-09-10"_s); });
    if (QTest::currentTestFailed())
        return;
    CalendarService &service = m_env->service();
    service.clearEvents();
    const auto event = [](const QString &start, const QString &end, const QString &title, bool allDay = false) {
        return QJsonObject{{u"subcalendar_ids"_s, QJsonArray{TestEnvironment::userSubcalendarId}},
                           {u"start_dt"_s, start},
                           {u"end_dt"_s, end},
                           {u"all_day"_s, allDay},
                           {u"title"_s, title}};
    };
    // Two events under the same title, Monday 09:00–11:30 (02:30) and Wednesday 14:00–15:00
    // (01:00), and an all-day event on Tuesday.
    service.addEvent(event(u"2025-09-08T09:00:00+02:00"_s, u"2025-09-08T11:30:00+02:00"_s,
                           u"QMX1234567 - Etude de sol •• Etude ••"_s));
    service.addEvent(event(u"2025-09-10T14:00:00+02:00"_s, u"2025-09-10T15:00:00+02:00"_s,
                           u"QMX1234567 - Etude de sol •• Etude ••"_s));
    service.addEvent(event(u"2025-09-09T00:00:00+02:00"_s, u"2025-09-10T00:00:00+02:00"_s, u"Congé"_s, true));

    test::RecordingClipboard clipboard;
    test::ScriptedDialogs dialogs;
    ConsoleCapture console;
    // The service records requests over the whole run; only those from here on are checked.
    const qsizetype requestsBefore = service.requests().size();
    triggerToolbar("calendar");

    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown().size(), 1, pageTimeout);
    QCOMPARE(dialogs.shown().at(0).title, u"Feuilles d'heures"_s);
    QCOMPARE(dialogs.shown().at(0).message, u"Les heures sont copiées dans le presse-papier"_s);
    // One line for the title: its parts, then seven day columns from Monday: 02:30, Tuesday empty,
    // 01:00, and four empty days. The all-day event gives no line.
    QCOMPARE(clipboard.writes(), QStringList{u"QMX1234567\t Etude de sol \tEtude\t02:30\t\t01:00\t\t\t\t"_s});

    // The dates read from the week header, Monday and Sunday; they are the range of the one events
    // request below, for the user's subcalendar only.
    QVERIFY(console.lines().contains(u"DATES [\"2025-09-08\", \"2025-09-14\"]"_s));
    const QList<RecordedRequest> requests = service.requests().mid(requestsBefore);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).resource(), u"events"_s);
    QCOMPARE(requests.at(0).queryValues(u"startDate"_s), QStringList{u"2025-09-08"_s});
    QCOMPARE(requests.at(0).queryValues(u"endDate"_s), QStringList{u"2025-09-14"_s});
    QCOMPARE(requests.at(0).queryValues(u"subcalendarId[]"_s), QStringList{u"42"_s});
}

void TestCalendarWindow::timesheetRoadEnds_data()
{
    QTest::addColumn<QString>("pageChange");
    QTest::addColumn<QString>("line");

    // Two ways the week header cannot give a week: a single date, or no header at all.
    QTest::newRow("one date") << u"document.getElementsByClassName('calendar-picker-trigger')[0].innerHTML = "
                                 u"'08 09 2025<span class=\"caret\"></span>'"_s
                              << u"Invalid weekDate format."_s;
    QTest::newRow("no week header") << u"document.getElementsByClassName('calendar-picker-trigger')[0].remove()"_s
                                    << u"JavaScript evaluation error: "_s;
}

void TestCalendarWindow::timesheetRoadEnds()
{
    QFETCH(QString, pageChange);
    QFETCH(QString, line);
    // A fresh load, so earlier slots' changes to the page are gone before this row changes it.
    showCalendar([this] { view()->setNeedReload(true); });
    if (QTest::currentTestFailed())
        return;
    pageValue(pageChange);

    test::RecordingClipboard clipboard;
    ConsoleCapture console;
    const qsizetype requestsBefore = m_env->service().requests().size();
    triggerToolbar("calendar");
    QTRY_VERIFY_WITH_TIMEOUT(!console.lines().filter(line).isEmpty(), pageTimeout);
    // The run stops at that line: nothing is logged after it, no request reaches the service and
    // nothing is copied.
    QVERIFY(console.lines().last().startsWith(line));
    QCOMPARE(m_env->service().requests().size(), requestsBefore);
    QVERIFY(clipboard.writes().isEmpty());
}

void TestCalendarWindow::meetingLink_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("opened"); // empty: nothing opens

    // The first link in the notes matches nothing; of the two that match, the zoom one comes first
    // and opens, with &amp; read as &.
    QTest::newRow("first matching link") << u"<p><a href=\"https://docs.sorbel.fr/ordre\">Ordre du jour</a></p>"
                                            u"<p>Rejoindre : https://zoom.us/j/42?pwd=a&amp;b=1 ou "
                                            u"https://teams.microsoft.com/l/1</p>"_s
                                         << u"https://zoom.us/j/42?pwd=a&b=1"_s;
    // Capital letters in the host match nothing, so nothing opens and the console says why.
    QTest::newRow("keywords are case-sensitive") << u"<p>https://ZOOM.us/j/1 et www.Teams.fr</p>"_s << QString();
}

void TestCalendarWindow::meetingLink()
{
    QFETCH(QString, notes);
    QFETCH(QString, opened);
    // The notes go into the page's first wysiwyg element, through jsStringContent so they fit
    // inside the double-quoted string.
    pageValue(u"document.getElementsByClassName('wysiwyg')[0].innerHTML = \""_s + jsStringContent(notes) + u'"');

    test::RecordingUrlOpener opener;
    ConsoleCapture console;
    triggerToolbar("video");
    // Either the one line and nothing opened, or exactly one URL opened and nothing logged.
    if (opened.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(console.lines(), QStringList{u"No matching URL found."_s}, pageTimeout);
        QVERIFY(opener.opened.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QList<QUrl>{QUrl(opened)}, pageTimeout);
        QVERIFY(console.lines().isEmpty());
    }
}

void TestCalendarWindow::hostileTitleReadsBackExactly()
{
    showCalendar([this] { view()->setNeedReload(true); });
    if (QTest::currentTestFailed())
        return;
    // A text input drops line breaks by itself; a text area keeps the value as typed.
    pageValue(u"(function () { var old = document.getElementsByName('title')[0];"
              u" var area = document.createElement('textarea'); area.name = 'title';"
              u" old.parentNode.replaceChild(area, old); return true; })()"_s);

    // Quotes, backslashes, a line break, U+2028, closing and opening script tags and a quote
    // followed by a statement, then the title's own parts.
    const QString hostile = u"QMX1234567 - L'été \"chantier\" \\ C:\\temp\nligne 2\u2028</script>"
                            u"<script>window.hacked = 1</script>');window.hacked = 2;//' •• Visite ••"_s;
    const ParsedTitle parts = parseTitle(hostile);
    // Only holds if the parsed title keeps the line break, which is why the field was made a text
    // area.
    QVERIFY(parts.title.contains(u'\n'));
    view()->setPasteTitle({hostile, QString()});

    // Each field must read back exactly as parseTitle split the text, and window.hacked staying
    // undefined shows none of it ran as script.
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(u"document.getElementsByName('title')[0].value"_s).toString(), parts.title,
                              pageTimeout);
    QCOMPARE(pageValue(u"document.getElementsByName('custom.numero')[0].value"_s).toString(), parts.numero);
    QCOMPARE(pageValue(u"document.getElementsByName('custom.activites')[0].value"_s).toString(), parts.activite);
    QCOMPARE(pageValue(u"typeof window.hacked"_s).toString(), u"undefined"_s);
}

void TestCalendarWindow::failedLoadIsNotReported()
{
    const QString base = m_env->service().userUrl(TestEnvironment::userKey());
    // The load fails at once, which is what this slot needs; the base is restored before any check
    // can end the slot.
    setUserUrl(u"http://127.0.0.1:1/"_s + TestEnvironment::userKey()); // nothing listens there
    ConsoleCapture console;
    QSignalSpy finished(sharedWebView(), &QWebEngineView::loadFinished);
    view()->setNeedReload(true);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), pageTimeout);
    setUserUrl(base);
    // The failed load is reported to the spy but, in the console, only by its start, and the view
    // stays loading.
    QCOMPARE(finished.last().at(0).toBool(), false);
    QVERIFY(console.lines().contains(u"didStartProvisionalNavigation"_s));
    QVERIFY(!console.lines().contains(u"didFinish"_s));
    QVERIFY(view()->isLoading());

    // The next finished load ends the loading state.
    showCalendar([this] { view()->setNeedReload(true); });
}

void TestCalendarWindow::passwordTypedOnlyUnderItsExactTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("answered");
    // Only the exact title is answered: other spacing or other case is left alone.
    QTest::newRow("other spacing") << u"Ouvrir -Kovela"_s << false;
    QTest::newRow("other case") << u"ouvrir - Kovela"_s << false;
    QTest::newRow("exact") << u"Ouvrir - Kovela"_s << true;
}

void TestCalendarWindow::passwordTypedOnlyUnderItsExactTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, answered);
    ConsoleCapture console;
    // The page's button does not submit, so the field keeps what was typed.
    sharedWebView()->setHtml(u"<html><head><title>%1</title></head><body><div class=\"calendar-header\">h</div>"
                             u"<input id=\"form_password\"><button type=\"button\" class=\"btn__green-primary\" "
                             u"onclick=\"document.title = 'clicked'\">Ouvrir</button></body></html>"_s.arg(title),
                             QUrl(m_env->service().webBaseUrl()));
    // Waits until the window has handled the page: its title is logged and the header hidden.
    QTRY_VERIFY_WITH_TIMEOUT(console.lines().contains(u"title : "_s + title), pageTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(headerDisplay(), u"none"_s, pageTimeout);
    if (answered)
        QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->title(), u"clicked"_s, pageTimeout);
    else
        QTest::qWait(300);
    QCOMPARE(pageValue(u"document.getElementById('form_password').value"_s).toString(),
             answered ? m_env->config().calendarPassword : QString());
    QCOMPARE(sharedWebView()->title() == u"clicked"_s, answered);

    // Back to the calendar for the slots that follow.
    showCalendar([this] { view()->setNeedReload(true); });
}

void TestCalendarWindow::refusedPasswordIsAnsweredOncePerLoad()
{
    test::ScriptedDialogs dialogs;
    const int before = m_pages->passwordAnswers();
    // Ended sessions make the service ask for the password again at the next load.
    m_pages->endSessions();
    m_pages->setRefusingPassword(true);

    // The answer comes back refused: one alert, and the page stays as the service shows it.
    for (int load = 1; load <= 2; ++load) {
        view()->setNeedReload(true);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown().size(), load, pageTimeout);
        QCOMPARE(dialogs.shown().last().title, u"Mot de passe du calendrier refusé"_s);
        QVERIFY(dialogs.shown().last().message.contains(u"administrateur"_s));
        QCOMPARE(m_pages->passwordAnswers(), before + load);
        // Long enough for another answer and its page to come back, had one been sent.
        QTest::qWait(1500);
        QCOMPARE(m_pages->passwordAnswers(), before + load);
        QCOMPARE(dialogs.shown().size(), load);
        QCOMPARE(sharedWebView()->title(), u"Ouvrir - Kovela"_s);
        // The page keeps the service's one error message.
        QCOMPARE(pageValue(u"document.getElementsByClassName('error').length"_s).toInt(), 1);
    }

    // Accepted again: every time the service asks, one answer signs in.
    m_pages->setRefusingPassword(false);
    // Counts expected answers: two refused ones have already been made, so the next two are before
    // + 3 and before + 4.
    for (int answers = before + 3; answers <= before + 4; ++answers) {
        m_pages->endSessions();
        view()->setNeedReload(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_pages->passwordAnswers(), answers, pageTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->title(), calendarTitle, pageTimeout);
    }
    QCOMPARE(m_pages->passwordAnswers(), before + 4);
    QCOMPARE(dialogs.shown().size(), 2);
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs this attribute set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestCalendarWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_calendarwindow.moc"
