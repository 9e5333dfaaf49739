/*
 * These tests drive Dropbox sign-in from start to finish against a local DropboxService started
 * from a sample space, with an in-memory secret store, captured console lines and a recording URL
 * opener. init starts the service and writes settings that point at it; cleanup copies the console
 * lines into the test's output, then resets the registry, the account client and the entity data
 * before the service goes away. Each flow sets up the registry, calls signInDropbox, turns the
 * single opened page into its redirect, and hands that redirect to ContentView::handleOpenURL. It
 * then compares the console lines, view.isDropbox(), the account client and the entity settings.
 * Other tests cover settings validation, a missing or silent keyring, the desktop scheme-handler
 * files and the quoting of the Exec line.
 */
#include "BoundedSecretStore.h"
#include "BrowserStep.h"
#include "ConsoleCapture.h"
#include "ContentView.h"
#include "Defaults.h"
#include "DesktopHome.h"
#include "DropboxAccount.h"
#include "DropboxClientRegistry.h"
#include "DropboxOAuth.h"
#include "DropboxService.h"
#include "DropboxSignIn.h"
#include "EntityData.h"
#include "MemorySecretStore.h"
#include "PrefView.h"
#include "RecordingUrlOpener.h"
#include "SchemeHandler.h"
#include "ScriptedDialogs.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <unistd.h>

using namespace kovela;
using namespace kovela::test;
using namespace Qt::StringLiterals;

namespace {

// The sample space the local service is started from, under the source directory fixed at build
// time.
const QString sampleSpace = QStringLiteral(KOVELA_SOURCE_DIR "/tools/dropbox-service/sample");

// Returns an empty string when the file cannot be opened, so the contains() checks on it fail
// instead of passing.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDropboxSignInFlow : public QObject
{
    Q_OBJECT

private:
    // Each of these is made anew in init and released in cleanup, so no test sees another's
    // service, secrets or console lines.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DropboxService> m_service;
    std::unique_ptr<MemorySecretStore> m_store;
    std::unique_ptr<ConsoleCapture> m_console;

    // The token's key includes the app key, so a different app key never finds this token.
    QString storeKey() const { return u"dropbox-token-"_s + m_service->appKey(); }

    // Every host points at the local service; the token host reuses the API URL, so the same
    // server answers token requests.
    void writeSettings()
    {
        QSettings &settings = defaults();
        settings.setValue(u"dropbox/appKey"_s, m_service->appKey());
        settings.setValue(u"dropbox/apiHost"_s, m_service->apiUrl().toString());
        settings.setValue(u"dropbox/contentHost"_s, m_service->contentUrl().toString());
        settings.setValue(u"dropbox/authorizeHost"_s, m_service->authorizeUrl().toString());
        settings.setValue(u"dropbox/tokenHost"_s, m_service->apiUrl().toString());
    }

    void keepToken(const QString &accessToken)
    {
        // Stores a token with only the access token set, as if from an earlier sign-in.
        m_store->secrets.insert(storeKey(), QString::fromUtf8(DropboxTokens{accessToken, {}, {}}.toJson()));
    }

    // The browser's part: the page opened, and the redirect it leads to.
    QUrl browse(const RecordingUrlOpener &opener)
    {
        // Anything but exactly one opened page gives an invalid URL, which the callers' isValid or
        // sign-in checks then catch.
        if (opener.opened.size() != 1)
            return {};
        return authorizationRedirect(opener.opened.first());
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>(TestEnvironment::Service::none);
        m_service = std::make_unique<DropboxService>(sampleSpace);
        QVERIFY(m_service->start());
        m_store = std::make_unique<MemorySecretStore>();
        writeSettings();
        // Clears entity settings a previous test may have left current.
        setCurrentEntityData(nullptr);
        m_console = std::make_unique<ConsoleCapture>();
    }

    void cleanup()
    {
        // Into the test's output, where the suite's check looks for codes and tokens.
        for (const QString &line : m_console->lines())
            qInfo("console: %s", qUtf8Printable(line));
        m_console.reset();
        // Global sign-in state is cleared so the next test's init starts with no client and no
        // entity settings.
        DropboxClientRegistry::resetForTesting();
        resetDropboxAccountClient();
        setCurrentEntityData(nullptr);
        m_service.reset();
        m_env.reset();
    }

    void checkWhenShown_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("isDropbox");

        const QStringList signedIn{u"checking dropbox"_s, u"success drop"_s, u"successful login"_s};
        // With no stored token only the check is logged, and the view does not count as signed in.
        QTest::newRow("no stored token") << QString() << u"QMX"_s << QStringList{u"checking dropbox"_s} << false;
        QTest::newRow("valid token, QMX") << u"fixed"_s << u"QMX"_s << signedIn << true;
        QTest::newRow("valid token, no entity") << u"fixed"_s << QString() << signedIn << true;
        // A token the service refuses: it is checked, then reported as not connected.
        QTest::newRow("token refused") << u"sl.kovela-local.revoked"_s << u"QMX"_s
                                       << QStringList{u"checking dropbox"_s, u"success drop"_s,
                                                      u"Error, not connected"_s}
                                       << false;
    }

    void checkWhenShown()
    {
        QFETCH(QString, token);
        QFETCH(QString, entity);
        QFETCH(QStringList, lines);
        QFETCH(bool, isDropbox);

        if (!token.isEmpty())
            keepToken(token == u"fixed"_s ? m_service->accessToken() : token);
        if (!entity.isEmpty())
            setUserEntity(entity);
        // An empty list means the settings raised no problem.
        QVERIFY(setupDropboxRegistry(m_store.get()).isEmpty());

        ContentView view;
        m_console->clear(); // the shared web view's making
        view.show();
        // Only the first lines.size() console lines are compared here; the whole list is compared
        // below when no entity settings are made.
        QTRY_COMPARE(m_console->lines().mid(0, lines.size()), lines);
        QCOMPARE(view.isDropbox(), isDropbox);

        const auto client = dropboxAccountClient();
        // A client exists whenever a token was stored, even a refused one; it has a path root only
        // when sign-in succeeded.
        QCOMPARE(client.has_value(), !token.isEmpty());
        if (client)
            QCOMPARE(client->pathRoot().has_value(), isDropbox);
        if (client && isDropbox)
            QCOMPARE(*client->pathRoot(), m_service->rootNamespaceId());

        const std::shared_ptr<EntityData> settings = currentEntityData();
        // Entity settings are made only when signed in with an entity set.
        const bool made = isDropbox && !entity.isEmpty();
        QCOMPARE(settings != nullptr, made);
        if (!made) {
            // A short wait lets any late console line or download show up before the final checks.
            QTest::qWait(100);
            QCOMPARE(m_console->lines(), lines);
            for (const DropboxService::Request &request : m_service->requests())
                QVERIFY2(request.route != u"files/download"_s, "no entity settings without an entity");
            return;
        }
        // Current at once; its download is rooted at the team space and fills it in.
        QCOMPARE(settings->entity, entity);
        QTRY_VERIFY(!settings->activites.isEmpty());
        QCOMPARE(settings->factu.value(u"BZK"_s), u"QMX9000001"_s);
        // The first download the service received must be the entity's settings file.
        const auto download =
            std::find_if(m_service->requests().cbegin(), m_service->requests().cend(),
                         [](const DropboxService::Request &request) { return request.route == u"files/download"_s; });
        QVERIFY(download != m_service->requests().cend());
        QCOMPARE(download->arguments.value(u"path"_s).toString(), entitySettingsPath(entity));
        // The download carries the path-root header naming a namespace, so it is read from the
        // team space.
        QCOMPARE(download->header("Dropbox-API-Path-Root"),
                 QByteArray(R"({".tag":"namespace_id","namespace_id":"3001"})"));
        QCOMPARE(download->status, 200);
    }

    void signInThroughOpenedUrl_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("isDropbox");

        QTest::newRow("success") << u"ok"_s
                                 << QStringList{u"Success! User is logged into DropboxClientRegistry."_s,
                                                u"successful login"_s}
                                 << true;
        QTest::newRow("cancelled") << u"deny"_s << QStringList{u"Authorization flow was manually canceled by user!"_s}
                                   << false;
        QTest::newRow("wrong state")
            << u"wrong state"_s << QStringList{u"Error: \"the redirect does not belong to a sign-in in progress\""_s}
            << false;
        QTest::newRow("token endpoint error")
            << u"token error"_s << QStringList{u"Error: \"invalid_grant: refused on request\""_s} << false;
    }

    void signInThroughOpenedUrl()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, lines);
        QFETCH(bool, isDropbox);

        setUserEntity(u"QMX"_s);
        QVERIFY(setupDropboxRegistry(m_store.get()).isEmpty());
        // "deny" makes the service refuse authorization; "token error" makes the token endpoint
        // answer with invalid_grant.
        m_service->setDenyAuthorization(mode == u"deny"_s);
        if (mode == u"token error"_s)
            m_service->setTokenEndpointError(u"invalid_grant"_s);
        ContentView view;
        m_console->clear();

        RecordingUrlOpener opener;
        signInDropbox();
        QUrl redirect = browse(opener);
        QVERIFY(redirect.isValid());
        // The state parameter is replaced with "forged", so the redirect does not match the
        // sign-in that was started.
        if (mode == u"wrong state"_s) {
            QUrlQuery query(redirect);
            query.removeAllQueryItems(u"state"_s);
            query.addQueryItem(u"state"_s, u"forged"_s);
            redirect.setQuery(query);
        }
        view.handleOpenURL(redirect);
        // The entity settings' own line comes when their file arrives.
        const auto withoutSettings = [this] {
            // The lookahead drops the lines that start with "EntityData:", which arrive only when
            // the settings file does.
            return m_console->lines().filter(QRegularExpression(u"^(?!EntityData:)"_s));
        };
        QTRY_COMPARE(withoutSettings(), lines);
        QCOMPARE(view.isDropbox(), isDropbox);
        // Signed in with an entity stored: its settings are in force at once, and fill in from the team space.
        const std::shared_ptr<EntityData> settings = currentEntityData();
        QCOMPARE(settings != nullptr, isDropbox);
        if (settings) {
            QCOMPARE(settings->entity, u"QMX"_s);
            QTRY_VERIFY(!settings->activites.isEmpty());
            QCOMPARE(settings->factu.value(u"BZK"_s), u"QMX9000001"_s);
        }
        QTest::qWait(100);
        QCOMPARE(withoutSettings(), lines);
        // When signed in, exactly one line is left out by the filter: the entity settings' own
        // line.
        QCOMPARE(m_console->lines().size() - lines.size(), isDropbox ? 1 : 0);
        QCOMPARE(dropboxAccountClient().has_value(), isDropbox);
        if (isDropbox) {
            QCOMPARE(dropboxAccountClient()->pathRoot().value_or(QString()), m_service->rootNamespaceId());
            // The client uses the most recent access token the service issued.
            QCOMPARE(dropboxAccountClient()->accessToken(), m_service->issuedAccessTokens().last());
        }
    }

    void refusedRefreshSignsOut()
    {
        QVERIFY(setupDropboxRegistry(m_store.get()).isEmpty());
        ContentView view;
        view.setShowingDetail(true);
        // The button is found by its object name in the preferences view; after sign-in it must
        // show the connected text and be disabled.
        auto *button = view.prefView()->findChild<QAbstractButton *>(u"dropbox"_s);
        QVERIFY(button);
        RecordingUrlOpener opener;
        signInDropbox();
        view.handleOpenURL(browse(opener));
        QTRY_VERIFY(view.isDropbox());
        QCOMPARE(button->text(), u"Connection à Dropbox OK"_s);
        QVERIFY(!button->isEnabled());

        // The refresh token is refused at the next request: the client signs itself out.
        m_service->expireAccessTokens();
        m_service->revokeRefreshTokens();
        bool answered = false;
        // The callback only records that an answer came, whatever the result.
        DropboxClientRegistry::authorizedClient()->getCurrentAccount(
            [&answered](const DropboxResult<DropboxAccount> &) { answered = true; });
        QTRY_VERIFY(answered);
        // After the refusal there is no authorized client, the view is no longer on Dropbox, and
        // the button can be pressed again.
        QVERIFY(!DropboxClientRegistry::authorizedClient());
        QVERIFY(!view.isDropbox());
        QCOMPARE(button->text(), u"Connection à Dropbox"_s);
        QVERIFY(button->isEnabled());
    }

    // As on a desktop: the browser hands the redirect to xdg-open, which finds our declared handler and launches
    // the application a second time; that launch passes the URL to this running instance and ends.
    void signInThroughTheSchemeHandOver()
    {
        DesktopHome home;
        // Declares the application binary as the handler for this app key's scheme, in the
        // temporary home's data and config directories.
        QVERIFY(registerDropboxSchemeHandler(m_service->appKey(), QStringLiteral(KOVELA_APP_BINARY), home.data(),
                                             home.config()));
        QVERIFY(setupDropboxRegistry(m_store.get()).isEmpty());

        ContentView view;
        SingleInstance running(home.socketPath());
        // This process claims the instance at the home's socket, so the second launch hands its
        // URLs here; each delivered URL goes to the view.
        QVERIFY(running.claim({}));
        running.deliver({}, [&view](const QList<QUrl> &urls) {
            for (const QUrl &url : urls)
                view.handleOpenURL(url);
        });
        m_console->clear();

        RecordingUrlOpener opener;
        signInDropbox();
        const QUrl redirect = browse(opener);
        QVERIFY(redirect.isValid());

        QProcess xdgOpen;
        // Runs xdg-open on the encoded redirect, as a browser would.
        home.start(xdgOpen, u"xdg-open"_s, {QString::fromUtf8(redirect.toEncoded())});
        // Up to 30 seconds for xdg-open and the launch it causes to end; a nonzero exit code fails
        // the test and prints the process output.
        QTRY_VERIFY_WITH_TIMEOUT(xdgOpen.state() == QProcess::NotRunning, 30'000);
        QVERIFY2(xdgOpen.exitCode() == 0, xdgOpen.readAll().constData());

        const QStringList lines{u"Success! User is logged into DropboxClientRegistry."_s, u"successful login"_s};
        QTRY_COMPARE(m_console->lines(), lines);
        QVERIFY(view.isDropbox());
    }

    void signInNeedsUsableSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");

        QTest::newRow("no app key") << u"dropbox/appKey"_s << QString()
                                    << u"Réglage dropbox/appKey manquant : la clé d'application Dropbox n'est pas "
                                       "configurée."_s;
        QTest::newRow("malformed app key")
            << u"dropbox/appKey"_s << u"Kovela-Local"_s
            << u"Réglage dropbox/appKey invalide : 15 lettres minuscules ou chiffres sont attendus."_s;
        QTest::newRow("token endpoint in the clear")
            << u"dropbox/tokenHost"_s << u"http://dropbox.example"_s
            << u"Réglage dropbox/tokenHost invalide : une URL https est attendue."_s;
    }

    void signInNeedsUsableSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);

        // An empty value removes the setting instead of storing an empty string.
        if (value.isEmpty())
            defaults().remove(key);
        else
            defaults().setValue(key, value);
        // The registry reports the problem as its single message.
        QCOMPARE(setupDropboxRegistry(m_store.get()), QStringList{message});

        ScriptedDialogs dialogs;
        RecordingUrlOpener opener;
        signInDropbox();
        // Sign-in shows exactly that message in one dialog, opens no page, and after 50 ms the
        // service has still received no request.
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().title, u"Connexion à Dropbox"_s);
        QCOMPARE(dialogs.shown().first().message, message);
        QVERIFY(opener.opened.isEmpty());
        QTest::qWait(50);
        QVERIFY(m_service->requests().isEmpty());
    }

    void withoutSecretServiceSignInHoldsForTheRun()
    {
        // The store reports itself unavailable, so sign-in works but nothing can be kept.
        m_store->available = false;
        QVERIFY(setupDropboxRegistry(m_store.get()).isEmpty());
        ContentView view;
        ScriptedDialogs dialogs;
        // Two sign-ins in a row; the dialog count stays at 1 after the second one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            RecordingUrlOpener opener;
            signInDropbox();
            view.handleOpenURL(browse(opener));
            QTRY_VERIFY(view.isDropbox());
            QTRY_COMPARE(dialogs.shown().size(), 1); // said once, not at every sign-in
        }
        QCOMPARE(dialogs.shown().first().message,
                 u"Le trousseau du bureau (Secret Service) est indisponible : la connexion à Dropbox vaut pour cette "
                 "session et ne sera pas retenue."_s);
        QVERIFY(DropboxClientRegistry::authorizedClient());
        // Nothing was written to the store.
        QVERIFY(m_store->secrets.isEmpty());
    }

    void silentKeyringCountsAsUnavailable()
    {
        // No session bus but a display: the keyring's prompt shows nowhere and nothing ever answers.
        m_store->silent = true;
        // Calls to the silent store are given up on after 200 ms, so the store is treated as
        // unavailable.
        BoundedSecretStore bounded(*m_store, std::chrono::milliseconds(200));
        QVERIFY(setupDropboxRegistry(&bounded).isEmpty());
        ContentView view;
        ScriptedDialogs dialogs;
        RecordingUrlOpener opener;
        signInDropbox();
        view.handleOpenURL(browse(opener));
        QTRY_VERIFY(view.isDropbox());
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().message,
                 u"Le trousseau du bureau (Secret Service) est indisponible : la connexion à Dropbox vaut pour cette "
                 "session et ne sera pas retenue."_s);
        QVERIFY(DropboxClientRegistry::authorizedClient());
    }

    void schemeHandlerDeclared()
    {
        QTemporaryDir home;
        const QString data = home.filePath(u"data"_s);
        const QString config = home.filePath(u"config"_s);
        const QString list = config + u"/mimeapps.list"_s;
        const QString entry = data + u"/applications/kovela-dropbox.desktop"_s;
        QVERIFY(QDir().mkpath(config));
        QFile existing(list);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // An existing list with other associations, including another program's Dropbox scheme,
        // that must be kept.
        existing.write("[Added Associations]\ntext/calendar=kovela.desktop;\n\n[Default Applications]\n"
                       "text/html=firefox.desktop\nx-scheme-handler/db-otherappkey12345=other.desktop\n");
        existing.close();

        QVERIFY(registerDropboxSchemeHandler(u"kovelalocaltest"_s, u"/opt/kovela/bin/kovela"_s, data, config));
        QVERIFY(fileText(entry).contains(u"\nExec=/opt/kovela/bin/kovela %u\n"_s));
        QVERIFY(fileText(entry).contains(u"\nMimeType=x-scheme-handler/db-kovelalocaltest;\n"_s));
        // Our association is added at the end of the Default Applications group; every other line
        // stays as it was.
        const QString expected = u"[Added Associations]\ntext/calendar=kovela.desktop;\n\n[Default Applications]\n"
                                 "text/html=firefox.desktop\nx-scheme-handler/db-otherappkey12345=other.desktop\n"
                                 "x-scheme-handler/db-kovelalocaltest=kovela-dropbox.desktop\n"_s;
        QCOMPARE(fileText(list), expected);

        // Once more: nothing changes, not even the files' dates.
        const QDateTime written = QFileInfo(list).lastModified();
        // The short wait means any rewrite would show a later modification time.
        QTest::qWait(20);
        QVERIFY(registerDropboxSchemeHandler(u"kovelalocaltest"_s, u"/opt/kovela/bin/kovela"_s, data, config));
        QCOMPARE(fileText(list), expected);
        QCOMPARE(QFileInfo(list).lastModified(), written);

        // A new key replaces ours, and leaves another program's.
        QVERIFY(registerDropboxSchemeHandler(u"newkey000000001"_s, u"/opt/kovela/bin/kovela"_s, data, config));
        QVERIFY(fileText(entry).contains(u"\nMimeType=x-scheme-handler/db-newkey000000001;\n"_s));
        QCOMPARE(fileText(list), QString(expected).replace(u"db-kovelalocaltest"_s, u"db-newkey000000001"_s));
    }

    void execLineQuotesOnlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        // Plain paths are not quoted. For a path with a blank and a quote, the path is quoted and
        // the quote becomes two backslashes followed by the quote. For "$" the result is two
        // backslashes followed by the "$", and "%" is doubled to "%%".
        QTest::newRow("plain") << u"/usr/bin/kovela"_s << u"/usr/bin/kovela %u"_s;
        QTest::newRow("blank and quote") << u"/home/a b/k\"v"_s << u"\"/home/a b/k\\\\\"v\" %u"_s;
        QTest::newRow("dollar and percent") << u"/x/$HOME/50%"_s << u"\"/x/\\\\$HOME/50%%\" %u"_s;
    }

    void execLineQuotesOnlyWhenNeeded()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecLine(program), exec);
    }
};

QTEST_MAIN(TestDropboxSignInFlow)
#include "tst_dropboxsigninflow.moc"
