/*
 * Drives a PrefView, built by Host, against a TestEnvironment seeded with sample data, and checks
 * what the panel writes to the stored preferences (userEntity, userId, userUrl), which EntityData
 * it makes current, when it fires the reload binding, how its sections expand, how it creates
 * projects and how its Dropbox and update buttons react. Before each test, init makes a fresh
 * environment and a fresh Host. After each test, cleanup clears the process-wide state that tests
 * set: the Dropbox client, the current entity data and the updater controller. Most tests get
 * their view from shown(), which returns only once the seeded two-person list has arrived.
 */
#include "ColorSwatchView.h"
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "DropboxAccount.h"
#include "DropboxService.h"
#include "EntityData.h"
#include "PrefView.h"
#include "PrefWebView.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "Updater.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Sub-calendar ids the tests expect for the seeded users: clicking row 1 stores bruno, and storing
// alice makes the view select a person with that id.
constexpr qint64 alice = 11;
constexpr qint64 bruno = 12;

// The main view's side of the bindings.
struct Host
{
    // Read and written through the reload binding; the setter increments reloads on every write,
    // so reloads counts writes, not changes of value.
    bool needReload = false;
    int reloads = 0;
    // Read through the Dropbox binding, whose setter ignores writes, so only the test changes it.
    bool isDropbox = false;

    // The bindings capture this, so every view must not outlive its Host; m_host is a member that
    // init reassigns in place, which keeps its address stable for the view.
    std::unique_ptr<PrefView> make()
    {
        return std::make_unique<PrefView>(QList<KovelaPeople>{}, QStringList{u"QMX"_s, u"BZK"_s},
                                          Binding<bool>{[this] { return needReload; },
                                                        [this](const bool &value) {
                                                            needReload = value;
                                                            // Counted even when the same value is written again,
                                                            // so tests that expect 0 or 1 also prove there were
                                                            // no redundant writes.
                                                            ++reloads;
                                                        }},
                                          Binding<bool>{[this] { return isDropbox; }, [](const bool &) {}}, false,
                                          QString(), QString(), true);
    }
};

// Looks a child up by objectName; the warning names the missing child in the log before the caller
// uses the null result.
template <typename T = QWidget> T *child(QWidget *view, const char *name)
{
    T *found = view->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

bool userSectionOpen(PrefView *view)
{
    // The user section counts as open only when the user list shows and the project name field
    // does not, so the two sections are checked as exclusive; isVisibleTo works relative to the
    // view, even for hidden ancestors.
    return child(view, "userList")->isVisibleTo(view) && !child(view, "projectName")->isVisibleTo(view);
}

// Keeps, in recorded order, only the POSTs to the subcalendars resource, which is the request that
// creating a project sends.
QList<RecordedRequest> subcalendarPosts(CalendarService &service)
{
    QList<RecordedRequest> posts;
    for (const RecordedRequest &request : service.requests()) {
        if (request.method == u"POST" && request.resource() == u"subcalendars")
            posts.append(request);
    }
    return posts;
}

} // namespace

class TestPrefView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstRun();
    // Qt Test pairs each name_data slot with the slot of the same name and runs that slot once per
    // row.
    void storedEntity_data();
    void storedEntity();
    void collapseRule_data();
    void collapseRule();
    void sectionsOpenOneAtATime();
    void storedUserSelectedAgain();
    void storedUserSelectedWithoutReload();
    void clearingSelectionRemovesUserIdOnly();
    void createProject_data();
    void createProject();
    void projectNameAsShown_data();
    void projectNameAsShown();
    void settingsSheetClosesWithEscape();
    void dropboxButton_data();
    void dropboxButton();
    void updateButtonFollowsController();

private:
    // Shows the view and waits for the user list.
    std::unique_ptr<PrefView> shown();

    // Recreated in init and destroyed last in cleanup, after the global clients that may point
    // into it are reset.
    std::unique_ptr<TestEnvironment> m_env;
    Host m_host;
};

void TestPrefView::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->service().seedSampleData();
    // Resets the flags and the reload count while keeping the address the bindings capture.
    m_host = Host();
    // No test inherits the entity settings that an earlier test made current.
    setCurrentEntityData(nullptr);
}

void TestPrefView::cleanup()
{
    resetDropboxAccountClient();
    setCurrentEntityData(nullptr);
    // updateButtonFollowsController registers a controller that lives on its stack; clearing the
    // pointer keeps later tests from reaching it.
    setUpdaterController(nullptr);
    m_env.reset();
}

std::unique_ptr<PrefView> TestPrefView::shown()
{
    auto view = m_host.make();
    view->show();
    // Warnings rather than QVERIFY, because QVERIFY returns from the enclosing function and cannot
    // be used in one that returns a value.
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning("preferences not shown");
    // The people list arrives asynchronously; two is the seeded count, so tests that add a person
    // wait on their own count instead.
    if (!QTest::qWaitFor([&] { return view->teamPeople().size() == 2; }))
        qWarning("users did not arrive");
    return view;
}

void TestPrefView::firstRun()
{
    // Signed in to Dropbox already, as after a sign-in from this panel.
    DropboxService dropbox(QStringLiteral(KOVELA_SOURCE_DIR "/tools/dropbox-service/sample"));
    // The service must be running before its token and URLs are read below.
    QVERIFY(dropbox.start());
    QNetworkAccessManager manager;
    // The client is global; cleanup resets it so that no other test sees this service.
    setDropboxAccountClient(
        DropboxClient(dropbox.accessToken(), DropboxHosts{dropbox.apiUrl(), dropbox.contentUrl()}, &manager)
            .withPathRoot(dropbox.rootNamespaceId()));

    // Created before the view so that the log line written while the view loads is captured.
    ConsoleCapture console;
    const auto view = shown();
    QCOMPARE(view->teamPeople().size(), 2);
    QVERIFY(console.lines().contains(u"loading agency QMX"_s));
    QVERIFY(child<QAbstractButton>(view.get(), "agence_QMX")->isChecked());
    QVERIFY(!child<QAbstractButton>(view.get(), "agence_BZK")->isChecked());
    QVERIFY(userSectionOpen(view.get()));
    QVERIFY(!view->selectPeople());
    auto *list = child<QListWidget>(view.get(), "userList");
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(list->width() >= 200 && list->height() >= 360);
    // The entity shown is the one in force: stored, its settings made current and loaded.
    QCOMPARE(userEntity(), std::optional(u"QMX"_s));
    const std::shared_ptr<EntityData> settings = currentEntityData();
    QVERIFY(settings);
    QCOMPARE(settings->entity, u"QMX"_s);
    // The activities fill in after the settings load, hence the retrying check.
    QTRY_VERIFY(!settings->activites.isEmpty());
    QCOMPARE(m_host.reloads, 0);

    // The item rectangle is in viewport coordinates, so the click goes to the viewport at the
    // centre of row 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(userId(), std::optional<qint64>(bruno));
    QCOMPARE(userUrl(), view->teamPeople().at(1).url);
    QVERIFY(userUrl()->startsWith(m_env->service().webBaseUrl()));
    QCOMPARE(m_host.reloads, 1);
    QVERIFY(m_host.needReload);
    QCOMPARE(userEntity(), std::optional(u"QMX"_s));
    // Same pointer: choosing a user leaves the entity's settings object as it was and does not
    // reload it.
    QCOMPARE(currentEntityData(), settings);
}

void TestPrefView::storedEntity_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("changes");

    QTest::newRow("BZK: the picker moves from QMX") << u"BZK"_s << true;
    QTest::newRow("QMX: the picker keeps its value") << u"QMX"_s << false;
}

void TestPrefView::storedEntity()
{
    QFETCH(QString, stored);
    QFETCH(bool, changes);
    setUserEntity(stored);
    // A QMX settings object made current beforehand: if QMX is stored, the view keeps this very
    // object; otherwise it replaces it.
    const auto before = std::make_shared<EntityData>(u"QMX"_s);
    setCurrentEntityData(before);

    const auto view = shown();
    QCOMPARE(view->selectAgence(), stored);
    QVERIFY(child<QAbstractButton>(view.get(), qPrintable(u"agence_"_s + stored))->isChecked());
    QCOMPARE(userEntity(), std::optional(stored));
    // Compares pointer identity, so "changes" means that a new EntityData was made current.
    QCOMPARE(currentEntityData() != before, changes);
    QCOMPARE(currentEntityData()->entity, stored);
    QVERIFY(currentEntityData()->divers.isEmpty());

    // The user picks the other entity: stored, and made current at once.
    const QString other = stored == u"BZK" ? u"QMX"_s : u"BZK"_s;
    child<QAbstractButton>(view.get(), qPrintable(u"agence_"_s + other))->click();
    QCOMPARE(userEntity(), std::optional(other));
    QCOMPARE(currentEntityData()->entity, other);
}

void TestPrefView::collapseRule_data()
{
    QTest::addColumn<QString>("entity"); // empty: not stored
    QTest::addColumn<qint64>("id");      // 0: not stored
    QTest::addColumn<bool>("userOpen");

    // The user section starts closed only when both an entity and a user id are stored; either one
    // alone leaves it open.
    QTest::newRow("nothing stored") << QString() << qint64(0) << true;
    QTest::newRow("entity and user") << u"QMX"_s << alice << false;
    QTest::newRow("user without entity") << QString() << alice << true;
    QTest::newRow("entity without user") << u"BZK"_s << qint64(0) << true;
}

void TestPrefView::collapseRule()
{
    QFETCH(QString, entity);
    QFETCH(qint64, id);
    QFETCH(bool, userOpen);
    // An empty entity or an id of 0 means the value is left unset.
    if (!entity.isEmpty())
        setUserEntity(entity);
    if (id != 0)
        setUserId(id);
    const auto view = shown();
    QCOMPARE(view->isExpandedPeople(), userOpen);
    QCOMPARE(userSectionOpen(view.get()), userOpen);
}

void TestPrefView::sectionsOpenOneAtATime()
{
    const auto view = shown();
    auto *users = child<QAbstractButton>(view.get(), "userSection");
    auto *project = child<QAbstractButton>(view.get(), "projectSection");
    // The preferences header is not a toggle, so only the user and project sections take part in
    // the one-open rule.
    QVERIFY(!child<QAbstractButton>(view.get(), "preferencesSection")->isCheckable());

    project->click(); // opening "NOUVEAU PROJET" closes "UTILISATEUR"
    QVERIFY(!userSectionOpen(view.get()));
    QVERIFY(child(view.get(), "colorSwatches")->isVisibleTo(view.get()));
    project->click(); // closing it opens "UTILISATEUR"
    QVERIFY(userSectionOpen(view.get()));
    // Clicking the header of the open user section closes it, and isExpandedPeople reports the
    // same state.
    users->click();
    QVERIFY(!userSectionOpen(view.get()));
    QVERIFY(!view->isExpandedPeople());
}

void TestPrefView::storedUserSelectedAgain()
{
    // A third key whose name Alice's sub-calendar contains as well: the first user in list order wins.
    QJsonArray keys = m_env->service().keys();
    keys.append(
        QJsonObject{{u"id"_s, 4}, {u"name"_s, u"Martin"_s}, {u"key"_s, u"ks77aa77aa77aa77aa"_s}, {u"active"_s, true}});
    m_env->service().setKeys(keys);
    setUserId(alice);
    setUserUrl(u"https://ancien.example.com/ks0"_s);

    auto view = m_host.make();
    view->show();
    // shown() waits for exactly two people, so this test shows the view itself and waits for the
    // three people that the extra key yields.
    QTRY_COMPARE(view->teamPeople().size(), 3);
    // Row 2 carries alice's id as well, yet row 0 is the one selected, as the first match in list
    // order.
    QCOMPARE(view->teamPeople().at(2).id, alice);
    QVERIFY(view->selectPeople());
    QCOMPARE(view->selectPeople()->name, u"Alice Martin"_s);
    QCOMPARE(child<QListWidget>(view.get(), "userList")->currentRow(), 0);
    // The stored URL is not this user's: both are written again, and the calendar reloads.
    QCOMPARE(userUrl(), view->teamPeople().at(0).url);
    QCOMPARE(userId(), std::optional<qint64>(alice));
    // One reload, because the stored URL did not match the selected person and both values were
    // written again.
    QCOMPARE(m_host.reloads, 1);
}

void TestPrefView::storedUserSelectedWithoutReload()
{
    // The URL the service gives for the first key, so the stored id and URL match the person the
    // view will select.
    const QString aliceUrl = m_env->service().userUrl(m_env->service().keys().at(0)[u"key"_s].toString());
    setUserId(alice);
    setUserUrl(aliceUrl);

    // Showing the panel selects the stored user: nothing to write, nothing to reload.
    const auto view = shown();
    QTRY_VERIFY(view->selectPeople());
    QCOMPARE(view->selectPeople()->id, alice);
    // Stored values that already match produce neither writes nor a reload.
    QCOMPARE(m_host.reloads, 0);
    QCOMPARE(userId(), std::optional<qint64>(alice));
    QCOMPARE(userUrl(), std::optional(aliceUrl));

    // Another user is a real change.
    auto *list = child<QListWidget>(view.get(), "userList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(userId(), std::optional<qint64>(bruno));
    QCOMPARE(m_host.reloads, 1);
}

void TestPrefView::clearingSelectionRemovesUserIdOnly()
{
    setUserId(alice);
    const auto view = shown();
    QTRY_VERIFY(view->selectPeople());
    const QString url = *userUrl();
    // Only the id was stored, so showing the panel wrote the URL, and that write caused the single
    // reload.
    QCOMPARE(m_host.reloads, 1);

    auto *list = child<QListWidget>(view.get(), "userList");
    // A Ctrl-click on the selected row deselects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(!view->selectPeople());
    QVERIFY(!userId());
    // The key is removed from the defaults rather than kept with an empty value.
    QVERIFY(!defaults().contains(u"userId"_s));
    QCOMPARE(userUrl(), url);
    // Clearing the selection does not fire the reload binding again.
    QCOMPARE(m_host.reloads, 1);
}

void TestPrefView::createProject_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("swatch");       // 0: the default colour
    QTest::addColumn<QByteArray>("reply"); // empty: the service's own answer
    QTest::addColumn<QString>("sentName"); // empty: nothing sent
    QTest::addColumn<QString>("sentColor");
    QTest::addColumn<bool>("created");

    // Worked example: typing "Alpha" with no swatch clicked sends the name "Projets > Alpha" and
    // the colour "33"; clicking swatch 48 sends "48".
    QTest::newRow("default colour") << u"Alpha"_s << 0 << QByteArray() << u"Projets > Alpha"_s << u"33"_s << true;
    QTest::newRow("last swatch") << u"Beta 2"_s << 48 << QByteArray() << u"Projets > Beta 2"_s << u"48"_s << true;
    QTest::newRow("blanks are a name") << u"  "_s << 0 << QByteArray() << u"Projets >   "_s << u"33"_s << true;
    // An error object in a 200 reply still counts as created; only a body that is not JSON leaves
    // the project uncreated.
    QTest::newRow("service error object")
        << u"Alpha"_s << 0 << QByteArray(R"({"error": {"id": "x"}})") << u"Projets > Alpha"_s << u"33"_s << true;
    QTest::newRow("reply not JSON") << u"Alpha"_s << 0 << QByteArray("<html>") << u"Projets > Alpha"_s << u"33"_s
                                    << false;
    // An empty name sends no request at all.
    QTest::newRow("empty name") << QString() << 0 << QByteArray() << QString() << QString() << false;
}

void TestPrefView::createProject()
{
    QFETCH(QString, typed);
    QFETCH(int, swatch);
    QFETCH(QByteArray, reply);
    QFETCH(QString, sentName);
    QFETCH(QString, sentColor);
    QFETCH(bool, created);
    test::ScriptedDialogs dialogs;
    const auto view = shown();
    child<QAbstractButton>(view.get(), "projectSection")->click();
    if (swatch != 0)
        QTest::mouseClick(view->findChild<ColorSwatchView *>()->swatch(swatch), Qt::LeftButton);
    auto *field = child<QLineEdit>(view.get(), "projectName");
    QCOMPARE(field->placeholderText(), u"Nom du projet : "_s);
    QTest::keyClicks(field, typed);
    QCOMPARE(view->projectName(), typed);
    // Return in the field sends nothing; only the create button does.
    QTest::keyClick(field, Qt::Key_Return); // does nothing else
    QVERIFY(subcalendarPosts(m_env->service()).isEmpty());
    // The queued reply answers the next request in place of the service's own answer.
    if (!reply.isEmpty())
        m_env->service().queueReply(200, reply);

    // Forgets the requests made while showing the panel, so the empty check below sees only what
    // the click caused.
    m_env->service().clearRequests();
    child<QAbstractButton>(view.get(), "createProject")->click();
    if (sentName.isEmpty()) {
        // A fixed wait, because the absence of a request cannot be awaited with a retrying check.
        QTest::qWait(200);
        QVERIFY(m_env->service().requests().isEmpty());
    } else {
        QTRY_COMPARE(subcalendarPosts(m_env->service()).size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(subcalendarPosts(m_env->service()).first().body).object();
        QCOMPARE(body.value(u"name"_s).toString(), sentName);
        QCOMPARE(body.value(u"color"_s).toString(), sentColor);
    }
    if (created) {
        QTRY_COMPARE(dialogs.shown().size(), 1);
        const test::ScriptedDialogs::Shown alert = dialogs.shown().first();
        QCOMPARE(alert.title, u"Kovela"_s);
        QCOMPARE(alert.message, u"le projet\n\""_s + typed + u"\"\na été créé"_s);
        QCOMPARE(alert.buttons, QStringList{u"OK"_s});
        // After a creation, the calendar reloads once and both the field and projectName() are
        // emptied.
        QCOMPARE(m_host.reloads, 1);
        QCOMPARE(view->projectName(), QString());
        QCOMPARE(field->text(), QString());
    } else {
        QTest::qWait(200);
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(m_host.reloads, 0);
        // On failure, the typed text stays in the field for another try.
        QCOMPARE(field->text(), typed);
    }
}

void TestPrefView::projectNameAsShown_data()
{
    QTest::addColumn<QString>("way");

    QTest::newRow("typed") << u"typed"_s;
    QTest::newRow("set by the program") << u"setText"_s;
    QTest::newRow("input method") << u"input method"_s;
    QTest::newRow("assistive technology") << u"accessibility"_s;
}

void TestPrefView::projectNameAsShown()
{
    QFETCH(QString, way);
    const QString shownName = u"Éco…"_s;
    test::ScriptedDialogs dialogs;
    const auto view = shown();
    child<QAbstractButton>(view.get(), "projectSection")->click();
    auto *field = child<QLineEdit>(view.get(), "projectName");
    // Keys that produce any text, as a keyboard layout gives them.
    const auto type = [field](const QString &text) {
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &key);
        }
    };
    // Starts from "éco" so that each way below has three characters to replace.
    type(u"éco"_s);
    QCOMPARE(view->projectName(), u"éco"_s);

    // The whole text becomes the name shown, each way a user's text can arrive.
    if (way == u"typed") {
        field->selectAll();
        type(shownName);
    } else if (way == u"setText") {
        field->setText(shownName);
    } else if (way == u"input method") {
        QInputMethodEvent commit;
        // A commit with replacement start -3 and length 3 replaces the three characters before the
        // cursor, that is "éco", with the new text.
        commit.setCommitString(shownName, -3, 3);
        QApplication::sendEvent(field, &commit);
    } else {
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(field);
        QVERIFY(text && text->editableTextInterface());
        // Replaces characters 0 to 3 through the accessibility editable-text interface.
        text->editableTextInterface()->replaceText(0, 3, shownName);
    }
    QCOMPARE(field->text(), shownName);

    child<QAbstractButton>(view.get(), "createProject")->click();
    QTRY_COMPARE(subcalendarPosts(m_env->service()).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(subcalendarPosts(m_env->service()).first().body).object();
    // The posted name is built from the field's whole text, whichever way that text arrived.
    QCOMPARE(body.value(u"name"_s).toString(), u"Projets > "_s + shownName);
    QTRY_COMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown().first().message, u"le projet\n\""_s + shownName + u"\"\na été créé"_s);
}

void TestPrefView::settingsSheetClosesWithEscape()
{
    const auto view = shown();
    child<QAbstractButton>(view.get(), "openSettings")->click();
    // GoToAdmin reports whether the settings sheet is open; it must be false again after Escape.
    QVERIFY(view->GoToAdmin());
    QDialog *sheet = view->settingsDialog();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // As the user finds it: the page holds the keyboard focus.
    auto *page = sheet->findChild<PrefWebView *>()->webView();
    page->setFocus();
    // A retrying check, because focus may land on an inner child of the web view rather than on
    // the view itself.
    QTRY_VERIFY(QApplication::focusWidget() &&
                (QApplication::focusWidget() == page || page->isAncestorOf(QApplication::focusWidget())));

    // Sent to whatever widget holds focus, so the key goes where a user's keypress would go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!view->settingsDialog());
    QVERIFY(!view->GoToAdmin());
}

void TestPrefView::dropboxButton_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("label");

    QTest::newRow("signed in") << true << u"Connection à Dropbox OK"_s;
    QTest::newRow("signed out") << false << u"Connection à Dropbox"_s;
}

void TestPrefView::dropboxButton()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, label);
    // The view is built in the opposite state and then told of the change, so the label comes from
    // the change notification and not from construction.
    m_host.isDropbox = !signedIn;
    const auto view = m_host.make();
    m_host.isDropbox = signedIn;
    view->isDropboxChanged();
    auto *button = child<QPushButton>(view.get(), "dropbox");
    QCOMPARE(button->text(), label);
    // Signed in gives the label ending in "OK" and a disabled button; signed out gives the plain
    // label and an enabled button.
    QCOMPARE(button->isEnabled(), !signedIn);
}

void TestPrefView::updateButtonFollowsController()
{
    // With no updater controller registered, the view has no update button; the temporary view is
    // destroyed at the end of this statement.
    QVERIFY(!m_host.make()->findChild<QPushButton *>(u"checkForUpdates"_s));

    defaults().setValue(u"updates/feedUrl"_s, u"http://127.0.0.1:9/feed"_s);
    UpdaterController controller(false);
    setUpdaterController(&controller);
    const auto view = m_host.make();
    auto *button = child<QPushButton>(view.get(), "checkForUpdates");
    QVERIFY(button);
    QCOMPARE(button->text(), u"Vérifier les mises à jour…"_s);
    // The button stays disabled until the controller's updater has started.
    QVERIFY(!button->isEnabled());
    controller.startUpdater();
    QVERIFY(button->isEnabled());
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs OpenGL context sharing, and the attribute must be set before the
    // QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPrefView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prefview.moc"
