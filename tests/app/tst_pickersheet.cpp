/*
 * GUI tests for the picker sheet opened from the main window's toolbar. The sheet lists folders
 * served by a local DropboxService from test data and history titles from the calendar service.
 * initTestCase builds one window, one Dropbox service and one entity-settings object that every
 * test shares. init resets the per-test state: entity, recorded requests and events, clipboard and
 * console. cleanup closes the sheet and restores the clock, the Dropbox client and the service's
 * silence. Tests open the sheet with openSheet, switch segments by button text and pick rows with
 * real clicks. They then check the list_folder requests, clipboard writes, the view's paste title,
 * logged lines and the page's form fields, read back with pageValue.
 */
#include "CalendarWebPages.h"
#include "Clock.h"
#include "ConsoleCapture.h"
#include "ContentView.h"
#include "Defaults.h"
#include "DropboxAccount.h"
#include "DropboxService.h"
#include "EntityData.h"
#include "FolderView.h"
#include "KovelaApi.h"
#include "MainWindow.h"
#include "RecordingClipboard.h"
#include "TestEnvironment.h"
#include "WebView.h"
#include "WindowTesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;
using test::drainEventLoop;
using test::pageTimeout;
using test::pageValue;

namespace {

// The Dropbox folder the sheet lists first for each entity, and the prefix of every deeper path it
// requests.
const QString quarvixRoot = u"/ESPACE MISSIONS/QMX - PROJETS"_s;
const QString orlenzaRoot = u"/ESPACE MISSIONS/BZK - PROJETS"_s;
// The Orlenza projects in the service's order (byte order of the names) and as the sheet shows them.
const QStringList orlenzaServed{u"Alpha"_s, u"Formation"_s, u"Gamma"_s, u"Zèbre"_s,
                                u"alpha"_s, u"beta"_s,      u"etude"_s, u"Étude"_s};
// Letters are compared without regard to case or accents first, so alpha sits beside Alpha and
// etude beside Étude.
const QStringList orlenzaShown{u"Alpha"_s, u"alpha"_s,     u"beta"_s,  u"etude"_s,
                               u"Étude"_s, u"Formation"_s, u"Gamma"_s, u"Zèbre"_s};
const QStringList quarvixShown{u"qmx2400001 - Halle"_s, u"QMX2400002 - Musée"_s, u"QMX2400003 - École"_s};

// Runs JavaScript in the calendar page and returns the value of the first element carrying that
// name.
QString formField(const QString &name)
{
    return pageValue(u"document.getElementsByName('"_s + name + u"')[0].value"_s).toString();
}

QListWidget *listOf(FolderView *sheet)
{
    // Both lookups use object names, so renaming the sheet's widgets breaks these helpers.
    return sheet->findChild<QListWidget *>(u"directoryContents"_s);
}

QStringList rows(FolderView *sheet)
{
    QStringList texts;
    QListWidget *list = listOf(sheet);
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

QComboBox *activitiesOf(FolderView *sheet)
{
    return sheet->findChild<QComboBox *>(u"directoryActivities"_s);
}

QAbstractButton *segmentButton(FolderView *sheet, const QString &title)
{
    // Segment buttons are found by their visible title; nullptr means no button has it.
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

class TestPickerSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void toolbarOpensSheet();
    void opensOnUserEntity_data();
    void opensOnUserEntity();
    void orlenzaDrillsDown();
    void historyPickFillsForm_data();
    void historyPickFillsForm();
    void itemPickClosesSheet_data();
    void itemPickClosesSheet();
    void activityPickFillsFormAndCloses_data();
    void activityPickFillsFormAndCloses();
    void lateAnswerKeepsLatestList();
    void signedOutSendsNothing();

private:
    ContentView *view() const { return m_window->contentView(); }
    // Opens the sheet from the toolbar and waits for its first listing when one is sent.
    FolderView *openSheet(bool expectListing = true);
    // Makes a client of the local Dropbox service the signed-in one, as a successful account check does.
    void useLocalDropboxClient();
    // Returns the path argument of each files/list_folder call the Dropbox service received, in
    // arrival order.
    QStringList listedPaths() const;
    // Clicks the row whose text matches name exactly; the test fails, naming the row, if none
    // does.
    void pick(FolderView *sheet, const QString &name);
    void addHistoryEvent(const QString &title, const std::optional<QString> &numero,
                         const std::optional<QString> &activite);

    // Shared by every test: built in initTestCase and torn down in cleanupTestCase in an order
    // chosen there.
    QTemporaryDir m_webStorage;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DropboxService> m_dropbox;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Loaded once, then given again to setCurrentEntityData before each test, which may clear it.
    std::shared_ptr<EntityData> m_settings;
    std::unique_ptr<MainWindow> m_window;
    // Rebuilt in init so each test sees only its own clipboard writes and log lines.
    std::unique_ptr<test::RecordingClipboard> m_clipboard;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestPickerSheet::initTestCase()
{
    QVERIFY(m_webStorage.isValid());
    setWebStoragePathForTesting(m_webStorage.path());
    m_env = std::make_unique<TestEnvironment>();
    // The calendar pages are installed on the service before sign-in and before the window loads
    // any page.
    CalendarWebPages::install(m_env->service());
    m_env->signIn();

    // KOVELA_TEST_DATA is a build-time path; the picker folder holds the tree the tests list.
    m_dropbox = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/picker"));
    QVERIFY(m_dropbox->start());
    m_manager = std::make_unique<QNetworkAccessManager>();
    useLocalDropboxClient();
    // Settings for BZK, the source of the two activities the sheet offers.
    m_settings = std::make_shared<EntityData>(u"BZK"_s);
    QSignalSpy loaded(m_settings.get(), &EntityData::loaded);
    {
        // This scoped capture collects and drops the load's output.
        ConsoleCapture quiet;
        m_settings->load();
        QVERIFY(loaded.wait(pageTimeout));
    }

    ConsoleCapture quiet;
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), pageTimeout));
    m_window->activateWindow(); // no window manager under Xvfb
    // Waits for the calendar page's title and for loading to end, so every test starts on a loaded
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(sharedWebView()->title(), u"Calendrier - Kovela"_s, pageTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isLoading(), pageTimeout);
    // The window's Dropbox check, with nobody signed in, left no client: the tests give theirs again.
    useLocalDropboxClient();
}

void TestPickerSheet::cleanupTestCase()
{
    // The window goes first, then the shared Dropbox client, the Dropbox service and the
    // environment.
    m_window.reset();
    resetDropboxAccountClient();
    m_dropbox.reset();
    m_env.reset();
}

void TestPickerSheet::init()
{
    // Each test starts with the loaded settings and BZK as user entity; some tests change either
    // one.
    setCurrentEntityData(m_settings);
    setUserEntity(u"BZK"_s);
    // Cleared so each test sees only its own Dropbox requests and calendar events.
    m_dropbox->clearRequests();
    m_env->service().clearEvents();
    m_clipboard = std::make_unique<test::RecordingClipboard>();
    m_console = std::make_unique<ConsoleCapture>();
}

void TestPickerSheet::cleanup()
{
    // Closes any sheet left open, so the next openSheet shows a new one.
    view()->setShowingFolders(false);
    m_console.reset();
    view()->setPasteTitle({});
    m_clipboard.reset();
    // std::nullopt returns Clock to real time after the tests that fixed it.
    Clock::setNowForTesting(std::nullopt);
    // Puts the client back for tests that cleared it.
    useLocalDropboxClient();
    // Undoes setSilent, so later requests are answered again.
    m_env->service().setSilent(false);
}

void TestPickerSheet::useLocalDropboxClient()
{
    // The client points at the local service's API and content URLs, uses its token and sends
    // through the test's own network manager.
    const DropboxClient client(m_dropbox->accessToken(), DropboxHosts{m_dropbox->apiUrl(), m_dropbox->contentUrl()},
                               m_manager.get());
    // withPathRoot gives the client the service's root namespace id before it becomes the
    // signed-in account client.
    setDropboxAccountClient(client.withPathRoot(m_dropbox->rootNamespaceId()));
}

FolderView *TestPickerSheet::openSheet(bool expectListing)
{
    const QList<QAction *> actions = view()->toolbar()->actions();
    // The toolbar item is found by object name; an empty result tells the caller the sheet did not
    // open.
    const auto item = std::find_if(actions.begin(), actions.end(), [](QAction *action) {
        return action->objectName() == u"list.dash.header.rectangle"_s;
    });
    if (item == actions.end())
        return nullptr;
    (*item)->trigger();
    FolderView *sheet = view()->folderView();
    // Gives up, returning nullptr, if no sheet appears or it is not exposed within pageTimeout.
    if (!sheet || !QTest::qWaitForWindowExposed(sheet, pageTimeout))
        return nullptr;
    // When a listing is expected, waits for the first row; a signed-out test passes false because
    // no rows ever arrive.
    if (expectListing && !QTest::qWaitFor([&] { return listOf(sheet)->count() > 0; }, pageTimeout))
        return nullptr;
    return sheet;
}

QStringList TestPickerSheet::listedPaths() const
{
    QStringList paths;
    for (const DropboxService::Request &request : m_dropbox->requests()) {
        if (request.route == u"files/list_folder"_s)
            paths.append(request.arguments.value(u"path"_s).toString());
    }
    return paths;
}

void TestPickerSheet::pick(FolderView *sheet, const QString &name)
{
    QListWidget *list = listOf(sheet);
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    // Scrolled first so the row's rectangle lies inside the viewport, where the click must land.
    list->scrollToItem(found.first());
    // A real mouse click on the viewport, so the sheet's own click handling runs as it would for a
    // user.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void TestPickerSheet::addHistoryEvent(const QString &title, const std::optional<QString> &numero,
                                      const std::optional<QString> &activite)
{
    // numero and activites are inserted only when given, so an event can lack either field.
    QJsonObject custom;
    if (numero)
        custom.insert(u"numero"_s, *numero);
    if (activite)
        custom.insert(u"activites"_s, *activite);
    // A one-hour event in the user's subcalendar; the tests that read history fix the clock so
    // this event falls inside the window they ask for.
    m_env->service().addEvent({{u"subcalendar_ids"_s, QJsonArray{TestEnvironment::userSubcalendarId}},
                               {u"start_dt"_s, u"2025-03-18T09:00:00+01:00"_s},
                               {u"end_dt"_s, u"2025-03-18T10:00:00+01:00"_s},
                               {u"all_day"_s, false},
                               {u"title"_s, title},
                               {u"custom"_s, custom}});
}

void TestPickerSheet::toolbarOpensSheet()
{
    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    // The sheet is window-modal and parented to the main window.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->parentWidget(), m_window.get());
    QVERIFY(view()->showingFolders());

    // Escape closes it; the next showing is a new sheet back at its initial values.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing goes through events, so the checks wait for them.
    QTRY_VERIFY(!view()->showingFolders());
    QVERIFY(!view()->folderView());
    // The QPointer goes null only when the object is deleted, showing the sheet is destroyed
    // rather than just hidden.
    QPointer<FolderView> closed(sheet);
    QTRY_VERIFY(!closed);

    sheet = openSheet();
    QVERIFY(sheet);
    // The new sheet starts back at the BZK root with nothing selected.
    QCOMPARE(sheet->directoryTemp(), orlenzaRoot);
    QVERIFY(!sheet->selectItem());
    auto *close = sheet->findChild<QAbstractButton *>(u"xmark"_s);
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), u"Fermer"_s);
    close->click();
    QTRY_VERIFY(!view()->showingFolders());
}

void TestPickerSheet::opensOnUserEntity_data()
{
    QTest::addColumn<QString>("entity"); // empty: none stored
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("QMX") << u"QMX"_s << u"Quarvix"_s << quarvixRoot << quarvixShown;
    QTest::newRow("BZK") << u"BZK"_s << u"Orlenza"_s << orlenzaRoot << orlenzaShown;
    // With no entity stored, the sheet opens on the Orlenza segment.
    QTest::newRow("none stored") << QString() << u"Orlenza"_s << orlenzaRoot << orlenzaShown;
}

void TestPickerSheet::opensOnUserEntity()
{
    QFETCH(QString, entity);
    QFETCH(QString, segment);
    QFETCH(QString, path);
    QFETCH(QStringList, shown);
    // Removing the key stands for a user who never chose an entity.
    if (entity.isEmpty())
        defaults().remove(u"userEntity"_s);
    else
        setUserEntity(entity);

    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->selectAgence(), segment);
    QVERIFY(segmentButton(sheet, segment)->isChecked());
    QCOMPARE(rows(sheet), shown);
    // Opening logs these three lines in order, each naming the chosen segment.
    QCOMPARE(m_console->lines(),
             (QStringList{u"loading agency "_s + segment, u"new agency "_s + segment, u"segment "_s + segment}));

    // Exactly one list_folder call, non-recursive and with a limit of 1000 entries.
    QCOMPARE(m_dropbox->requests().size(), 1);
    const DropboxService::Request &request = m_dropbox->requests().at(0);
    QCOMPARE(request.route, u"files/list_folder"_s);
    QCOMPARE(request.arguments, (QJsonObject{{u"path"_s, path},
                                             {u"recursive"_s, false},
                                             {u"include_media_info"_s, false},
                                             {u"include_deleted"_s, false},
                                             {u"include_has_explicit_shared_members"_s, false},
                                             {u"include_mounted_folders"_s, false},
                                             {u"limit"_s, 1000},
                                             {u"include_non_downloadable_files"_s, false}}));
    // Activities come from the entity settings, none shown as chosen.
    QCOMPARE(activitiesOf(sheet)->isEnabled(), true);
    // Two activities come from the BZK settings; index -1 means none is shown as chosen.
    QCOMPARE(activitiesOf(sheet)->count(), 2);
    QCOMPARE(activitiesOf(sheet)->currentIndex(), -1);
    // Opening the sheet alone leaves the paste title untouched.
    QCOMPARE(view()->pasteTitle(), ContentView::PasteTitle());
}

void TestPickerSheet::orlenzaDrillsDown()
{
    FolderView *sheet = openSheet();
    QVERIFY(sheet);

    // Picking a folder lists its contents and writes its name to the clipboard.
    pick(sheet, u"Formation"_s);
    // The server's order: not sorted.
    QTRY_COMPARE(rows(sheet), (QStringList{u"C-devis.txt"_s, u"a-suivi"_s, u"b-plans"_s}));
    // Return picks the current row; arrow keys alone pick nothing.
    QListWidget *list = listOf(sheet);
    list->setFocus();
    // Starting with no current row, three presses of Down land on the third row, b-plans.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Moving the current row writes nothing; only Formation is there so far.
    QCOMPARE(m_clipboard->writes(), QStringList{u"Formation"_s});
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(rows(sheet), (QStringList{u"Lot 1.txt"_s, u"Lot 2.txt"_s}));

    // Three list_folder calls: the root, Formation, then its b-plans subfolder.
    QCOMPARE(listedPaths(),
             (QStringList{orlenzaRoot, orlenzaRoot + u"/Formation"_s, orlenzaRoot + u"/Formation/b-plans"_s}));
    QCOMPARE(m_clipboard->writes(), (QStringList{u"Formation"_s, u"b-plans"_s}));
    // The paste title follows the last folder picked, and drilling down leaves the sheet open.
    QCOMPARE(view()->pasteTitle().first, u"b-plans"_s);
    QVERIFY(view()->showingFolders());
    QVERIFY(sheet->isVisible());
    QVERIFY(m_console->lines().contains(u"ITEM Formation"_s));

    // Away and back lists the deepest folder opened.
    segmentButton(sheet, u"Quarvix"_s)->click();
    QTRY_COMPARE(rows(sheet), quarvixShown);
    segmentButton(sheet, u"Orlenza"_s)->click();
    QTRY_COMPARE(rows(sheet), (QStringList{u"Lot 1.txt"_s, u"Lot 2.txt"_s}));
    // That return sends a fresh list_folder for the deepest path.
    QCOMPARE(listedPaths().last(), orlenzaRoot + u"/Formation/b-plans"_s);
}

void TestPickerSheet::historyPickFillsForm_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("activite");

    // The pasted text joins title, number and "•• " plus the activity with no spaces between them.
    QTest::newRow("number and activity") << u"Étude"_s << u"ÉtudeBZK2500001•• Suivi"_s << u"Étude"_s << u"BZK2500001"_s
                                         << u"Suivi"_s;
    QTest::newRow("title alone") << u"Zèbre"_s << u"Zèbre"_s << u"Zèbre"_s << QString() << QString();
}

void TestPickerSheet::historyPickFillsForm()
{
    QFETCH(QString, picked);
    QFETCH(QString, pasted);
    QFETCH(QString, title);
    QFETCH(QString, numero);
    QFETCH(QString, activite);

    // Late in the evening before the change to summer time: two weeks on is still 3 April.
    Clock::setNowForTesting(QDateTime(QDate(2025, 3, 20), QTime(23, 30), QTimeZone("Europe/Paris")));
    addHistoryEvent(u"Formation"_s, std::nullopt, u"Création"_s);
    addHistoryEvent(u"Étude"_s, u"BZK2500001"_s, u"Suivi"_s);
    addHistoryEvent(u"etude"_s, std::nullopt, std::nullopt);
    addHistoryEvent(u"Étude"_s, u"BZK2500009"_s, u"Création"_s); // same title: the first one stands
    addHistoryEvent(u"Zèbre"_s, std::nullopt, std::nullopt);
    // Fills the three form fields with "avant", so the test shows that a pick overwrites each one,
    // clearing those the event lacks.
    pageValue(u"['title', 'custom.numero', 'custom.activites'].forEach(function (n) {"
              u" document.getElementsByName(n)[0].value = 'avant'; })"_s);

    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    // Requests are counted from here, so only the history fetch is checked.
    const qsizetype before = m_env->service().requests().size();
    segmentButton(sheet, u"Historique"_s)->click();
    // Titles appear once each, the later Étude dropped, in the same case- and accent-blind order
    // as the projects.
    QTRY_COMPARE(rows(sheet), (QStringList{u"etude"_s, u"Étude"_s, u"Formation"_s, u"Zèbre"_s}));
    const QList<RecordedRequest> requests = m_env->service().requests().mid(before);
    QCOMPARE(requests.size(), 1);
    // One request whose start and end dates lie 14 days before and after the fixed day, sent as
    // dates with no time.
    QCOMPARE(requests.at(0).queryValues(u"startDate"_s), QStringList{u"2025-03-06"_s});
    QCOMPARE(requests.at(0).queryValues(u"endDate"_s), QStringList{u"2025-04-03"_s});

    pick(sheet, picked);
    QTRY_VERIFY(!view()->showingFolders());
    // The clipboard receives only the picked title, while the paste title carries number and
    // activity too.
    QCOMPARE(m_clipboard->writes(), QStringList{picked});
    QCOMPARE(view()->pasteTitle().first, pasted);
    QVERIFY(m_console->lines().contains(u"ITEM "_s + pasted));

    // The page's form is filled asynchronously, so the title is polled before the other fields are
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(formField(u"title"_s), title, pageTimeout);
    QCOMPARE(formField(u"custom.numero"_s), numero);
    QCOMPARE(formField(u"custom.activites"_s), activite);
}

void TestPickerSheet::itemPickClosesSheet_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("numero");

    // "Divers": the entity's items in file order, what is not text left out.
    QTest::newRow("Divers") << u"Divers"_s << QStringList{u"Formation interne"_s, u"Congés"_s, u"Administratif"_s}
                            << u"Congés"_s << u"Congés"_s << QString();
    // A QMX row splits at " - ": the number goes to custom.numero and the rest to the title.
    QTest::newRow("Quarvix") << u"Quarvix"_s << quarvixShown << u"QMX2400002 - Musée"_s << u"Musée"_s
                             << u"QMX2400002"_s;
}

void TestPickerSheet::itemPickClosesSheet()
{
    QFETCH(QString, segment);
    QFETCH(QStringList, shown);
    QFETCH(QString, picked);
    QFETCH(QString, title);
    QFETCH(QString, numero);

    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    segmentButton(sheet, segment)->click();
    QTRY_COMPARE(rows(sheet), shown);
    pick(sheet, picked);
    // Picking an item, unlike a folder, closes the sheet.
    QTRY_VERIFY(!view()->showingFolders());
    QCOMPARE(m_clipboard->writes(), QStringList{picked});
    QCOMPARE(view()->pasteTitle().first, picked);
    QTRY_COMPARE_WITH_TIMEOUT(formField(u"title"_s), title, pageTimeout);
    QCOMPARE(formField(u"custom.numero"_s), numero);
}

void TestPickerSheet::activityPickFillsFormAndCloses_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("activity");
    QTest::newRow("first") << 0 << u"Création"_s;
    QTest::newRow("second") << 1 << u"Suivi"_s;
}

void TestPickerSheet::activityPickFillsFormAndCloses()
{
    QFETCH(int, position);
    QFETCH(QString, activity);
    // A project is set but no activity yet.
    view()->setPasteTitle({u"Projet"_s, QString()});
    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    QComboBox *activities = activitiesOf(sheet);
    QCOMPARE(activities->count(), 2);
    // As the pop-up does when an entry is clicked.
    activities->setCurrentIndex(position);
    Q_EMIT activities->activated(position);

    QTRY_VERIFY(!view()->showingFolders());
    // The second half becomes "•• " plus the activity, and the clipboard is left alone.
    QCOMPARE(view()->pasteTitle(), (ContentView::PasteTitle{u"Projet"_s, u"•• "_s + activity}));
    // Exactly one CHANGE ACTIVITY line, so one pick acts once.
    QCOMPARE(m_console->lines().count(u"CHANGE ACTIVITY"_s), 1);
    QVERIFY(m_clipboard->writes().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(formField(u"custom.activites"_s), activity, pageTimeout);
}

void TestPickerSheet::lateAnswerKeepsLatestList()
{
    Clock::setNowForTesting(QDateTime(QDate(2025, 3, 20), QTime(12, 0), QTimeZone("Europe/Paris")));
    addHistoryEvent(u"Réunion"_s, std::nullopt, std::nullopt);
    FolderView *sheet = openSheet();
    QVERIFY(sheet);
    // From here the calendar service holds its answers, so the history request stays pending.
    m_env->service().setSilent(true);
    segmentButton(sheet, u"Historique"_s)->click();
    // The switch happens before any history answer arrives.
    segmentButton(sheet, u"Quarvix"_s)->click();
    QTRY_COMPARE(rows(sheet), quarvixShown);

    // Watching the shared manager's finished signal shows when the held reply has been delivered.
    QSignalSpy answered(&sharedNetworkManager(), &QNetworkAccessManager::finished);
    m_env->service().answerUnanswered();
    QVERIFY(answered.wait(pageTimeout));
    drainEventLoop(sheet);
    // The late history answer must not replace the rows of the segment now shown.
    QCOMPARE(rows(sheet), quarvixShown);
}

void TestPickerSheet::signedOutSendsNothing()
{
    // No Dropbox client and no entity settings, as when nobody is signed in.
    resetDropboxAccountClient();
    setCurrentEntityData(nullptr);
    // false because no listing will ever arrive.
    FolderView *sheet = openSheet(false);
    QVERIFY(sheet);
    segmentButton(sheet, u"Quarvix"_s)->click();
    segmentButton(sheet, u"Divers"_s)->click(); // nothing listed yet: stays empty
    segmentButton(sheet, u"Orlenza"_s)->click();
    drainEventLoop(sheet);
    // Not one Dropbox request was sent for any segment.
    QVERIFY(m_dropbox->requests().isEmpty());
    QCOMPARE(rows(sheet), QStringList());
    QVERIFY(!sheet->directoryContents());
    // Divers still logs DIVERS even with nothing to list.
    QVERIFY(m_console->lines().contains(u"DIVERS"_s));
    // No entity settings: no activity to offer.
    QCOMPARE(activitiesOf(sheet)->count(), 0);
    QVERIFY(!activitiesOf(sheet)->isEnabled());

    // Orlenza keeps the history titles it cannot replace; a pick there opens a folder on paper only.
    Clock::setNowForTesting(QDateTime(QDate(2025, 3, 20), QTime(12, 0), QTimeZone("Europe/Paris")));
    addHistoryEvent(u"Réunion"_s, u"BZK2500001"_s, std::nullopt);
    segmentButton(sheet, u"Historique"_s)->click();
    // History still works, since it comes from the calendar service rather than Dropbox.
    QTRY_COMPARE(rows(sheet), QStringList{u"Réunion"_s});
    // Orlenza keeps the history rows because it cannot list its own.
    segmentButton(sheet, u"Orlenza"_s)->click();
    pick(sheet, u"Réunion"_s);
    drainEventLoop(sheet);
    QCOMPARE(rows(sheet), QStringList{u"Réunion"_s});
    // The pick sets the folder path to the root plus "/" and the title, though nothing is listed
    // there.
    QCOMPARE(sheet->directoryTemp(), orlenzaRoot + u"/Réunion"_s);
    QCOMPARE(m_clipboard->writes(), QStringList{u"Réunion"_s});
    QCOMPARE(view()->pasteTitle().first, u"Réunion"_s);
    QVERIFY(m_dropbox->requests().isEmpty());
    // The sheet stays open, because a pick in Orlenza counts as opening a folder.
    QVERIFY(view()->showingFolders());
}

int main(int argc, char *argv[])
{
    // Set before QApplication exists, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPickerSheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pickersheet.moc"
