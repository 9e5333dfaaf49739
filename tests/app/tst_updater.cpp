#include "ConsoleCapture.h"
#include "Defaults.h"
#include "FaultyHttpServer.h"
#include "RecordingUrlOpener.h"
#include "ScriptedDialogs.h"
#include "UpdateCommand.h"
#include "Updater.h"

#include <QAction>
#include <QApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kovela;
using kovela::test::FaultyHttpServer;

namespace {

// Text of the menu's check item, compared in unusableFeedKeepsCommandDisabled.
const QString checkTitle = QStringLiteral("Vérifier les mises à jour…");

// Adds url and notes only when non-empty. For example, the "no url" row has no url key at all.
// version accepts any JSON value, so a number can be tested too.
QByteArray feedJson(const QJsonValue &version, const QString &url, const QString &notes = {})
{
    QJsonObject object{{QStringLiteral("version"), version}};
    if (!url.isEmpty())
        object.insert(QStringLiteral("url"), url);
    if (!notes.isEmpty())
        object.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(object).toJson();
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QHttpServer m_server;
    quint16 m_port = 0;
    QByteArray m_feedBody;
    QHttpServerResponse::StatusCode m_feedStatus = QHttpServerResponse::StatusCode::Ok;

    QString localUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // A null url leaves the key out (the "not set" row), while an empty string writes an empty
    // value (the "empty" row). clear() drops the previous test's key first.
    void setFeed(const QString &url)
    {
        QSettings settings(m_dir.filePath(QStringLiteral("Kovela.conf")), QSettings::IniFormat);
        settings.clear();
        if (!url.isNull())
            settings.setValue(QStringLiteral("updates/feedUrl"), url);
        settings.sync();
        setDefaultsFileForTesting(QString());
        setDefaultsFileForTesting(settings.fileName());
    }

    // Expects exactly one top menu holding exactly two items and returns the second one; the first
    // is the about item seen in noControllerNoCommand. Any other shape yields nullptr, so the
    // caller's QVERIFY fails instead of crashing.
    static QAction *checkAction(QMenuBar &bar)
    {
        const QList<QAction *> menus = bar.actions();
        if (menus.size() != 1 || !menus.first()->menu())
            return nullptr;
        const QList<QAction *> items = menus.first()->menu()->actions();
        return items.size() == 2 ? items.at(1) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The version that the expected dialog messages quote and that the feed versions are
        // compared against.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
        // The handler reads the members at request time, so a test's settings apply to its own
        // check.
        m_server.route(QStringLiteral("/feed"), [this] {
            return QHttpServerResponse(QByteArrayLiteral("application/json"), m_feedBody, m_feedStatus);
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }

    // Runs after each test function, so the next test starts without a controller or a defaults
    // file.
    void cleanup()
    {
        setUpdaterController(nullptr);
        setDefaultsFileForTesting(QString());
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("same") << "1.2.0"
                              << "1.2.0" << 0;
        QTest::newRow("missing numbers are zero") << "1.2"
                                                  << "1.2.0" << 0;
        // 10 is greater than 9 as a number, although "1.1" sorts before "1.9" as text.
        QTest::newRow("numeric, not textual") << "1.10.0"
                                              << "1.9.3" << 1;
        QTest::newRow("first number wins") << "2"
                                           << "1.99.99" << 1;
        QTest::newRow("older") << "0.9.9"
                               << "1.0" << -1;
        QTest::newRow("longer and newer") << "1.2.0.1"
                                          << "1.2" << 1;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = kovela::compareVersions(a, b);
        // (r>0)-(r<0) maps any result to -1, 0 or 1, so only the sign is compared.
        QCOMPARE((result > 0) - (result < 0), sign);
        // The swapped call must give the opposite sign when a is newer, and not the opposite when
        // it is not.
        QCOMPARE(-kovela::compareVersions(b, a) > 0, sign > 0);
    }

    void parseFeed_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("full") << feedJson(QStringLiteral("1.3.0"), QStringLiteral("https://example.com/r"),
                                          QStringLiteral("x"))
                              << true;
        // Rows show the rules: a JSON object whose version is a string of dotted numbers, and a
        // url that is https, or http only on loopback. Notes are optional.
        QTest::newRow("no notes") << feedJson(QStringLiteral("2"), QStringLiteral("https://example.com/r")) << true;
        QTest::newRow("loopback http") << feedJson(QStringLiteral("2"), QStringLiteral("http://127.0.0.1:8/r")) << true;
        QTest::newRow("remote http") << feedJson(QStringLiteral("2"), QStringLiteral("http://example.com/r")) << false;
        QTest::newRow("file url") << feedJson(QStringLiteral("2"), QStringLiteral("file:///usr/bin/xterm")) << false;
        QTest::newRow("script url") << feedJson(QStringLiteral("2"), QStringLiteral("javascript:history.back"))
                                    << false;
        QTest::newRow("no url") << feedJson(QStringLiteral("2"), QString()) << false;
        QTest::newRow("version not dotted numbers")
            << feedJson(QStringLiteral("1.3-beta"), QStringLiteral("https://e.com")) << false;
        QTest::newRow("version a number") << feedJson(QJsonValue(2), QStringLiteral("https://e.com")) << false;
        QTest::newRow("not an object") << QByteArray("[\"1.3.0\"]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }

    void parseFeed()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(parseUpdateFeed(json).has_value(), valid);
    }

    void noControllerNoCommand()
    {
        // cleanup() left no controller, so the menu has only the about item.
        QMenuBar bar;
        addApplicationMenu(&bar);
        QCOMPARE(bar.actions().size(), 1);
        QCOMPARE(bar.actions().first()->text(), QStringLiteral("Kovela"));
        const QList<QAction *> items = bar.actions().first()->menu()->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->text(), QStringLiteral("À propos de Kovela"));
    }

    void unusableFeedKeepsCommandDisabled_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::newRow("not set") << QString();
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("remote http") << QStringLiteral("http://example.com/feed.json");
        QTest::newRow("not a URL") << QStringLiteral("feed.json");
    }

    void unusableFeedKeepsCommandDisabled()
    {
        QFETCH(QString, feed);
        setFeed(feed);
        // Even with the flag on, each of these feed settings leaves the command present but
        // disabled.
        UpdaterController controller(true);
        setUpdaterController(&controller);
        QMenuBar bar;
        addApplicationMenu(&bar);
        QAction *check = checkAction(bar);
        QVERIFY(check);
        QCOMPARE(check->text(), checkTitle);
        QVERIFY(!check->isEnabled());
        QVERIFY(!controller.updater()->canCheckForUpdates());
    }

    void commandFollowsTheFlag()
    {
        setFeed(localUrl(QStringLiteral("/feed")));
        m_feedBody = feedJson(QStringLiteral("1.2.0"), QStringLiteral("https://example.com/r"));
        m_feedStatus = QHttpServerResponse::StatusCode::Ok;
        test::ScriptedDialogs dialogs;
        // Built with the flag off: the item exists but stays disabled until startUpdater.
        UpdaterController controller(false);
        setUpdaterController(&controller);
        QMenuBar bar;
        addApplicationMenu(&bar);
        QAction *check = checkAction(bar);
        QVERIFY(check);
        QVERIFY(!check->isEnabled());

        // The same item turns enabled without the menu being rebuilt.
        controller.startUpdater();
        QVERIFY(check->isEnabled());

        // A view model made now gets the current value at once.
        CheckForUpdatesViewModel model(controller.updater());
        QVERIFY(model.canCheckForUpdates());

        QSignalSpy finished(controller.updater(), &Updater::checkFinished);
        check->trigger();
        // A running check disables both the item and the model.
        QVERIFY(!check->isEnabled());
        QVERIFY(!model.canCheckForUpdates());
        check->trigger(); // ignored while the first check runs
        QVERIFY(finished.wait(30000));
        QVERIFY(check->isEnabled());
        QVERIFY(model.canCheckForUpdates());
        // The ignored second trigger leaves a single dialog.
        QCOMPARE(dialogs.shown().size(), 1);
    }

    void checkOutcome_data()
    {
        QTest::addColumn<QString>("feedPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // answer is the scripted reply to the dialog. opened is the page the opener must receive,
        // or empty for none.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opened");

        const QString upToDate = QStringLiteral("Kovela est à jour.");
        const QString available = QStringLiteral("Une nouvelle version de Kovela est disponible.");
        const QString unreadable = QStringLiteral("Impossible de vérifier les mises à jour.");
        const QString unreadableText =
            QStringLiteral("Le flux des mises à jour n’a pas pu être lu. Réessayez plus tard.");
        const QByteArray newer = feedJson(QStringLiteral("1.10.0"), QStringLiteral("https://example.com/kovela/1.10.0"),
                                          QStringLiteral("Corrections."));

        // "1.2" equals 1.2.0, since missing numbers count as zero.
        QTest::newRow("same version") << "/feed" << 200
                                      << feedJson(QStringLiteral("1.2"), QStringLiteral("https://e.com/")) << true
                                      << upToDate << "Vous utilisez la version 1.2.0, la plus récente."
                                      << "";
        QTest::newRow("older version") << "/feed" << 200
                                       << feedJson(QStringLiteral("1.1.9"), QStringLiteral("https://e.com/")) << true
                                       << upToDate << "Vous utilisez la version 1.2.0, la plus récente."
                                       << "";
        QTest::newRow("newer, page opened")
            << "/feed" << 200 << newer << true << available
            << "Kovela 1.10.0 est disponible ; vous utilisez la version 1.2.0.\n\nCorrections."
            << "https://example.com/kovela/1.10.0";
        QTest::newRow("newer, declined") << "/feed" << 200 << newer << false << available
                                         << "Kovela 1.10.0 est disponible ; vous utilisez la version 1.2.0.\n\n"
                                            "Corrections."
                                         << "";
        QTest::newRow("not found") << "/feed" << 404 << newer << true << unreadable << unreadableText << "";
        QTest::newRow("not JSON") << "/feed" << 200 << QByteArray("<html></html>") << true << unreadable
                                  << unreadableText << "";
        QTest::newRow("page not https") << "/feed" << 200
                                        << feedJson(QStringLiteral("9"), QStringLiteral("http://example.com/setup.sh"))
                                        << true << unreadable << unreadableText << "";
        // Any status or body is moot here: nothing listens on that port.
        QTest::newRow("no server") << "closed" << 200 << newer << true << unreadable << unreadableText << "";

        // A feed is one small object: up to 1 MiB is read, a byte more is refused.
        const QByteArray atCap = newer.leftJustified(Updater::maxFeedBytes, ' ');
        QTest::newRow("1 MiB") << "/feed" << 200 << atCap << false << available
                               << "Kovela 1.10.0 est disponible ; vous utilisez la version 1.2.0.\n\nCorrections."
                               << "";
        QTest::newRow("1 MiB and a byte")
            << "/feed" << 200 << atCap + ' ' << true << unreadable << unreadableText << "";
    }

    void checkOutcome()
    {
        QFETCH(QString, feedPath);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answer);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, opened);

        QString feed = localUrl(feedPath);
        if (feedPath == QLatin1String("closed")) {
            // This server lives only inside the block, so the port it picked is left with nothing
            // listening once the check runs.
            QHttpServer closed;
            const quint16 port = closed.listen(QHostAddress::LocalHost, 0);
            feed = QStringLiteral("http://127.0.0.1:%1/feed").arg(port);
        }
        setFeed(feed);
        m_feedBody = body;
        m_feedStatus = static_cast<QHttpServerResponse::StatusCode>(status);
        test::ScriptedDialogs dialogs;
        dialogs.setNextAnswer(answer);
        test::RecordingUrlOpener opener;
        UpdaterController controller(true);

        QSignalSpy finished(controller.updater(), &Updater::checkFinished);
        controller.updater()->checkForUpdates();
        QVERIFY(finished.wait(30000));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().title, title);
        QCOMPARE(dialogs.shown().first().message, message);
        // The recorded openings must match the expected page, or be empty when none is expected.
        QCOMPARE(opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)}, opener.opened);
    }

    void unendingFeedEndsTheCheck_data()
    {
        QTest::addColumn<int>("body");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("printed");

        using Body = FaultyHttpServer::Body;
        // endless keeps sending body bytes. A Content-Length of four billion with a stalled body
        // claims far more than the cap. trickle is meant to fail on time, not size.
        QTest::newRow("endless") << int(Body::endless) << QByteArray()
                                 << "Update feed unreadable: larger than 1024 KiB";
        QTest::newRow("huge length") << int(Body::stalled) << QByteArray("Content-Length: 4000000000\r\n")
                                     << "Update feed unreadable: larger than 1024 KiB";
        QTest::newRow("trickle") << int(Body::trickle) << QByteArray()
                                 << "Update feed unreadable: no complete answer within 0.3 s";
    }

    void unendingFeedEndsTheCheck()
    {
        QFETCH(int, body);
        QFETCH(QByteArray, headers);
        QFETCH(QString, printed);

        FaultyHttpServer server(FaultyHttpServer::Body(body),
                                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers + "\r\n");
        setFeed(server.url().toString() + QStringLiteral("/feed"));
        test::ScriptedDialogs dialogs;
        ConsoleCapture console;
        UpdaterController controller(true);
        // The others must end by their size alone.
        const bool trickle = FaultyHttpServer::Body(body) == FaultyHttpServer::Body::trickle;
        // 300 ms matches the "0.3 s" message. 60 s is far beyond the 10 s wait, so the other rows
        // can only end by size.
        controller.updater()->setTransferLimit(trickle ? std::chrono::milliseconds(300) : std::chrono::seconds(60));
        setUpdaterController(&controller);
        QMenuBar bar;
        addApplicationMenu(&bar);
        QAction *check = checkAction(bar);
        QVERIFY(check && check->isEnabled());

        QSignalSpy finished(controller.updater(), &Updater::checkFinished);
        // Checks the update checker in four layers: how version strings compare, which feed
        // documents parse, whether the menu's check command follows the controller, and which
        // dialog and opened page each outcome gives. A local QHttpServer answers /feed with
        // whatever m_feedBody and m_feedStatus hold when the request arrives, so each test sets
        // them before it checks. setFeed writes an INI file naming the feed URL and points the
        // defaults at it. cleanup() clears the controller and that file after every test function.
        // Dialogs are answered by a script and opened URLs are recorded, so no window or browser
        // is needed.
        check->trigger();
        QVERIFY(!check->isEnabled());
        QVERIFY(finished.wait(10000));
        // The item comes back enabled even after a failed check.
        QVERIFY(check->isEnabled()); // a new check can start
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().title, QStringLiteral("Impossible de vérifier les mises à jour."));
        QVERIFY2(console.lines().contains(printed), qPrintable(console.lines().join(QLatin1Char('\n'))));
        // The server sent less than eight times the cap, so the transfer stopped near the limit
        // rather than running on.
        QVERIFY2(server.bodyBytesSent() < 8 * Updater::maxFeedBytes,
                 qPrintable(QString::number(server.bodyBytesSent())));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
