/*
 * Exercises DropboxClient against a local DropboxService fixture and raw TCP servers. Each test
 * starts a call, waits through the event loop for its callback, then checks both the result and
 * the request the server recorded: host, route, headers and JSON arguments. Covered are account
 * lookup, rooted downloads, folder listing, error kinds and their printed text, cut-off, oversized
 * and never-ending replies, redirects, header JSON escaping, and reading hosts from settings. init
 * gives every test a fresh service, so recorded requests never carry over; RawServer serves canned
 * bytes for replies the fixture cannot produce.
 */
#include "DropboxClient.h"
#include "DropboxOAuth.h"
#include "DropboxService.h"
#include "DropboxTransport.h"
#include "FaultyHttpServer.h"
#include "ResultWaiter.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovela;
using namespace kovela::test;

namespace {

// The non-ASCII bullet in this path is what the download test uses to check escaping in the
// Dropbox-API-Arg header.
const QString settingsPath = QStringLiteral("/ESPACE MISSIONS/• BIBLIOTHEQUES/prog_agence/sorbel_BZK.plist");
const QString projectsPath = QStringLiteral("/ESPACE MISSIONS/QMX - PROJETS");

// Answers the requests it gets on 127.0.0.1 with the given bytes in turn (the last one again once they run out),
// closing after each; keeps what it was sent.
class RawServer : public QTcpServer
{
public:
    // Listens on a free loopback port; callers check isListening before use.
    explicit RawServer(const QList<QByteArray> &answersInTurn) : answers(answersInTurn)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // Each readyRead is taken as one whole request, and the answer is picked by how many
            // requests have come so far, so a request split over two reads would move two steps
            // through the answers.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                requests.append(socket->readAll());
                // value(i, fallback) gives the i-th answer or, past the end, the last one: with
                // answers {a, b}, a third request gets b. With no answers both lookups give empty
                // bytes.
                socket->write(answers.value(requests.size() - 1, answers.value(answers.size() - 1)));
                // Closing after each answer means every request arrives on a new connection.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

    QList<QByteArray> answers;
    QList<QByteArray> requests;
};

} // namespace

class TestDropboxClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DropboxService> m_service;

    // Builds an unrooted client aimed at the fixture's api and content URLs; the default token is
    // the one the fixture accepts, as the wrong-token row shows by contrast.
    DropboxClient client(const QString &token = QStringLiteral("test-token")) const
    {
        return DropboxClient(token, DropboxHosts{m_service->apiUrl(), m_service->contentUrl()});
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(m_service->start());
    }

    void currentAccountGivesRootNamespace()
    {
        ResultWaiter<DropboxAccount> waiter;
        client().getCurrentAccount(waiter.callback());
        // Callbacks are delivered later, never inside the call itself.
        QVERIFY2(!waiter.result, "the result must come later, from the event loop");
        QTRY_VERIFY(waiter.result);
        QVERIFY(waiter.result->ok());
        QCOMPARE(waiter.result->value->rootNamespaceId, m_service->rootNamespaceId());

        // Exactly one request, and no path-root header, since this client was made without one.
        QCOMPARE(m_service->requests().size(), 1);
        const auto &request = m_service->requests().first();
        QCOMPARE(request.host, QStringLiteral("api"));
        QCOMPARE(request.route, QStringLiteral("users/get_current_account"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer test-token"));
        QVERIFY(request.header("Dropbox-API-Path-Root").isEmpty());
    }

    void rootedDownloadSendsEscapedArgument()
    {
        const DropboxClient plain = client();
        // withPathRoot returns a new client and leaves the original unrooted, which the next check
        // confirms.
        const DropboxClient rooted = plain.withPathRoot(m_service->rootNamespaceId());
        QVERIFY(!plain.pathRoot());

        ResultWaiter<DropboxDownload> waiter;
        rooted.download(settingsPath, waiter.callback());
        QVERIFY(!waiter.result);
        QTRY_VERIFY(waiter.result);
        // The message is worked out even when the check passes, so it must not read an absent error.
        QVERIFY2(waiter.result->ok(), qPrintable(waiter.result->error.value_or(DropboxError{}).toString()));
        QCOMPARE(waiter.result->value->metadata.name, QStringLiteral("sorbel_BZK.plist"));
        // The expected bytes are the fixture file for this path under namespace folder 3001.
        QFile fixture(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces/3001") + settingsPath);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(waiter.result->value->contents, fixture.readAll());

        const auto &request = m_service->requests().first();
        QCOMPARE(request.host, QStringLiteral("content"));
        QCOMPARE(request.route, QStringLiteral("files/download"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer test-token"));
        // A download carries its argument in a header and sends no body, so there is no
        // Content-Type either.
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.header("Content-Type").isEmpty());
        QVERIFY(request.header("Dropbox-API-Arg").contains("\\u2022 BIBLIOTHEQUES"));
        // Decoding the escaped header must give back the original path unchanged.
        QCOMPARE(request.arguments, (QJsonObject{{QStringLiteral("path"), settingsPath}}));
        // The path root is sent as a JSON object tagged namespace_id.
        const QJsonObject root = QJsonDocument::fromJson(request.header("Dropbox-API-Path-Root")).object();
        QCOMPARE(root, (QJsonObject{{QStringLiteral(".tag"), QStringLiteral("namespace_id")},
                                    {QStringLiteral("namespace_id"), m_service->rootNamespaceId()}}));
    }

    void listFolderKeepsServerOrder()
    {
        ResultWaiter<DropboxFolderPage> waiter;
        client().withPathRoot(m_service->rootNamespaceId()).listFolder(projectsPath, waiter.callback());
        QTRY_VERIFY(waiter.result);
        QVERIFY(waiter.result->ok());
        QStringList names;
        for (const auto &entry : waiter.result->value->entries)
            names << entry.name;
        // A case-insensitive sort would put a-dossier first, so this order shows the client kept
        // the server's order rather than sorting.
        QCOMPARE(names, (QStringList{QStringLiteral("B-dossier"), QStringLiteral("C-notes.txt"),
                                     QStringLiteral("a-dossier")}));
        QCOMPARE(waiter.result->value->entries.first().tag, QStringLiteral("folder"));

        // Every listing option the client sends is pinned down, including the page limit of 1000.
        const QJsonObject arguments = m_service->requests().first().arguments;
        QCOMPARE(arguments.value(QLatin1String("path")).toString(), projectsPath);
        QCOMPARE(arguments.value(QLatin1String("recursive")), QJsonValue(false));
        QCOMPARE(arguments.value(QLatin1String("limit")), QJsonValue(1000));
        QCOMPARE(arguments.value(QLatin1String("include_media_info")), QJsonValue(false));
        QCOMPARE(arguments.value(QLatin1String("include_deleted")), QJsonValue(false));
    }

    void errorsReachCaller_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("pathRoot");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("printed");

        // Each row names the call, the token, the path root (empty for none), the expected
        // DropboxError kind and the start of its printed text.
        const auto route = int(DropboxError::Kind::route);
        // Without the path root the path resolves against the member's home folder, where it does not exist.
        QTest::newRow("unrooted download") << "download"
                                           << "test-token" << QString() << route << "path/not_found/.. (HTTP 409)";
        // /notes.txt is a file under namespace 3002, so listing it is refused as not_folder.
        QTest::newRow("listing a file") << "list"
                                        << "test-token"
                                        << "3002" << route << "path/not_folder/.. (HTTP 409)";
        QTest::newRow("wrong token") << "download"
                                     << "stale-token"
                                     << "3001" << int(DropboxError::Kind::auth) << "invalid_access_token/.. (HTTP 401)";
        // A namespace the fixture does not grant; the HTTP 422 answer maps to the generic http
        // kind.
        QTest::newRow("foreign namespace") << "account"
                                           << "test-token"
                                           << "9999" << int(DropboxError::Kind::http) << "no_permission/.. (HTTP 422)";
        QTest::newRow("no service") << "account"
                                    << "test-token" << QString() << int(DropboxError::Kind::transport)
                                    << "network error: ";
    }

    void errorsReachCaller()
    {
        QFETCH(QString, operation);
        QFETCH(QString, token);
        QFETCH(QString, pathRoot);
        QFETCH(int, kind);
        QFETCH(QString, printed);

        DropboxClient dropbox = client(token);
        // Transport rows aim the client at a port that was just bound and released, so nothing is
        // listening there.
        if (kind == int(DropboxError::Kind::transport)) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const QUrl gone(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
            closed.close();
            dropbox = DropboxClient(token, DropboxHosts{gone, gone});
        }
        if (!pathRoot.isEmpty())
            dropbox = dropbox.withPathRoot(pathRoot);

        std::optional<DropboxError> error;
        bool answered = false;
        // Generic, so one checker fits every result type; each row must give an error and no
        // value.
        const auto keep = [&](const auto &result) {
            answered = true;
            QVERIFY(!result.value);
            error = result.error;
        };
        if (operation == QLatin1String("download"))
            dropbox.download(settingsPath, keep);
        else if (operation == QLatin1String("list"))
            dropbox.listFolder(QStringLiteral("/notes.txt"), keep);
        else
            dropbox.getCurrentAccount(keep);
        QTRY_VERIFY(answered);
        QVERIFY(error);
        QCOMPARE(int(error->kind), kind);
        QVERIFY2(error->toString().startsWith(printed), qPrintable(error->toString()));
        // Whatever token the row used, the printed error must not contain it.
        QVERIFY(!error->toString().contains(token));
    }

    void cutOffOrOversizedDownloadIsAnError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // A body that ends short of its Content-Length is a transport error, while 40,000,000
        // announced bytes is more than the 32 MiB reply cap, so the reply is refused as
        // unreadable.
        QTest::addColumn<int>("kind");

        // 200 with the file's metadata, then closed before the announced body is complete.
        QTest::newRow("cut off") << QByteArray("Content-Length: 100\r\n\r\n<?xml")
                                 << int(DropboxError::Kind::transport);
        // Announces more than a reply may hold: dropped without reading it.
        QTest::newRow("oversized") << QByteArray("Content-Length: 40000000\r\n\r\n<?xml")
                                   << int(DropboxError::Kind::reply);
    }

    void cutOffOrOversizedDownloadIsAnError()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        // Status line and headers are shared; each row adds its own Content-Length and a few body
        // bytes, and the server then closes.
        RawServer server({"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Dropbox-API-Result: {\"name\": \"sorbel_BZK.plist\"}\r\n" +
                          answer});
        QVERIFY(server.isListening());

        ResultWaiter<DropboxDownload> waiter;
        DropboxClient(QStringLiteral("test-token"), DropboxHosts{server.url(), server.url()})
            .download(settingsPath, waiter.callback());
        QTRY_VERIFY(waiter.result);
        QVERIFY(!waiter.result->value);
        QVERIFY(waiter.result->error);
        QCOMPARE(int(waiter.result->error->kind), kind);
    }

    // A redirect is followed only when it stays on the origin the request went to, so the bearer
    // token never reaches another host.
    void redirectsFollowedWithinTheOriginOnly()
    {
        const QByteArray account = R"({"account_id": "dbid:1", "root_info": {"root_namespace_id": "3001"}})";
        // A complete 200 reply whose Content-Length is computed from the JSON, so the body ends
        // exactly.
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(account.size()) + "\r\n\r\n" + account;
        // A 307 keeps the method, which is why the followed request must still be a POST to
        // /2/moved.
        const auto movedTo = [](const QUrl &origin) {
            return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + origin.toEncoded() +
                   "/2/moved\r\nContent-Length: 0\r\n\r\n";
        };

        RawServer elsewhere({ok});
        // elsewhere listens on another port, so away's redirect points at a different origin.
        RawServer away({movedTo(elsewhere.url())});
        ResultWaiter<DropboxAccount> refused;
        DropboxClient(QStringLiteral("test-token"), DropboxHosts{away.url(), away.url()})
            .getCurrentAccount(refused.callback());
        QTRY_VERIFY(refused.result);
        QVERIFY(!refused.result->ok());
        QVERIFY(elsewhere.requests.isEmpty()); // the token never went there

        // home's first answer must contain its own URL, so it starts with no answers and gets them
        // once its port is known.
        RawServer home({});
        home.answers = {movedTo(home.url()), ok};
        ResultWaiter<DropboxAccount> followed;
        DropboxClient(QStringLiteral("test-token"), DropboxHosts{home.url(), home.url()})
            .getCurrentAccount(followed.callback());
        QTRY_VERIFY(followed.result);
        QVERIFY(followed.result->ok());
        QCOMPARE(home.requests.size(), 2);
        QVERIFY(home.requests.last().startsWith("POST /2/moved "));
        // The followed request still carries the bearer token, since it stays on the same origin.
        QVERIFY(home.requests.last().contains("Authorization: Bearer test-token"));
    }

    void unendingReplyFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("body");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("printed");

        // Replies that end by size must fail with the 32 MiB message; those that never end fail
        // with the time-out.
        const QString tooLarge = QStringLiteral("unreadable answer: answer larger than 32 MiB");
        const QString tooSlow = QStringLiteral("network error: no complete answer within 0.3 s");
        // The calls with a body (RPC routes, the token endpoint) and the download, which has none.
        const std::pair<const char *, QByteArray> operations[] = {
            {"account", "Content-Type: application/json\r\n"},
            {"list", "Content-Type: application/json\r\n"},
            {"token", "Content-Type: application/json\r\n"},
            {"download", "Content-Type: application/octet-stream\r\n"
                         "Dropbox-API-Result: {\"name\": \"sorbel_BZK.plist\"}\r\n"},
        };
        // Every operation is crossed with every never-ending answer the faulty server offers.
        for (const auto &[operation, headers] : operations) {
            for (const auto &answer : FaultyHttpServer::unendingAnswers())
                QTest::addRow("%s, %s", operation, answer.name)
                    << QString::fromLatin1(operation) << int(answer.body) << headers + answer.headers
                    << (answer.endsBySize ? tooLarge : tooSlow);
        }
    }

    void unendingReplyFails()
    {
        QFETCH(QString, operation);
        QFETCH(int, body);
        QFETCH(QByteArray, headers);
        QFETCH(QString, printed);

        const auto trickle = FaultyHttpServer::Body(body) == FaultyHttpServer::Body::trickle;
        // Only the trickle body stops on time, so it gets 300 ms to keep the run short, matching
        // "0.3 s" in the message; the others get a minute and can only stop by size.
        setDropboxTransferLimit(trickle ? std::chrono::milliseconds(300) : std::chrono::milliseconds(60'000));
        // Puts the limit back to 60 s even when a check fails early, so later rows start from it.
        const auto resetLimit = qScopeGuard([] { setDropboxTransferLimit(std::chrono::seconds(60)); });
        // In a thread of its own the server sends faster than we read, as a real one does.
        FaultyHttpServer server(FaultyHttpServer::Body(body), "HTTP/1.1 200 OK\r\n" + headers + "\r\n");
        QVERIFY(server.isListening());
        // Every host, the token endpoint included, points at the faulty server.
        const DropboxHosts hosts{server.url(), server.url(), server.url(), server.url()};

        // Shared with the callbacks: an answer that comes after a failed wait must not write into this frame.
        const auto error = std::make_shared<std::optional<QString>>();
        // Records a value, the printed error, or "no error", so a result carrying neither still
        // ends the wait and fails the comparison.
        const auto keep = [error](const auto &result) {
            *error = result.value   ? QStringLiteral("a value")
                     : result.error ? result.error->toString()
                                    : QStringLiteral("no error");
        };
        const DropboxClient dropbox(QStringLiteral("test-token"), hosts);
        // The token row goes through refreshDropboxToken instead of the client; tokens or a
        // revoked flag both count as a value there.
        if (operation == QLatin1String("account"))
            dropbox.getCurrentAccount(keep);
        else if (operation == QLatin1String("list"))
            dropbox.listFolder(projectsPath, keep);
        else if (operation == QLatin1String("download"))
            dropbox.download(settingsPath, keep);
        else
            refreshDropboxToken(hosts, QStringLiteral("kovelalocaltest"), QStringLiteral("rt.kept"),
                                [error](const DropboxTokenResult &result) {
                                    *error = result.tokens || result.revoked ? QStringLiteral("a value")
                                                                             : result.description;
                                });
        // Five seconds leaves room well beyond the 0.3 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(error->has_value(), 5'000);
        QCOMPARE(**error, printed);
        // Read as it came: the sender was held back near the cap (what the kernel buffers comes on top).
        QVERIFY2(server.bodyBytesSent() < DropboxClient::maxReplyBytes + 12 * 1024 * 1024,
                 qPrintable(QString::number(server.bodyBytesSent())));
    }

    void headerJsonEscapesNonAscii()
    {
        const QByteArray json = DropboxClient::headerJson(
            QJsonObject{{QStringLiteral("path"), QStringLiteral("/é•\u007f") + QString::fromUcs4(U"\U0001F600")}});
        QCOMPARE(json, QByteArray(R"({"path":"/\u00e9\u2022\u007f\ud83d\ude00"})"));
        QCOMPARE(QJsonDocument::fromJson(json).object().value(QLatin1String("path")).toString(),
                 QStringLiteral("/é•\u007f") + QString::fromUcs4(U"\U0001F600"));
    }

    void hostsFromSettings_data()
    {
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expected");

        // With no setting, the public Dropbox API host is used.
        QTest::newRow("missing") << QString() << true << "https://api.dropboxapi.com";
        QTest::newRow("https") << "https://dropbox.example/api" << true << "https://dropbox.example/api";
        QTest::newRow("loopback http") << "http://127.0.0.1:8123" << true << "http://127.0.0.1:8123";
        // Plain http is accepted only for loopback; a remote http host or a value without a scheme
        // is refused.
        QTest::newRow("remote http") << "http://dropbox.example" << false << QString();
        QTest::newRow("not a url") << "api.dropboxapi.com" << false << QString();
    }

    void hostsFromSettings()
    {
        QFETCH(QString, apiHost);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("kovela.ini")), QSettings::IniFormat);
        if (!apiHost.isEmpty())
            settings.setValue(QStringLiteral("dropbox/apiHost"), apiHost);
        QStringList errors;
        const auto hosts = DropboxHosts::fromSettings(settings, &errors);
        QCOMPARE(hosts.has_value(), accepted);
        // Errors are reported exactly when no hosts come back.
        QCOMPARE(errors.isEmpty(), accepted);
        if (hosts) {
            QCOMPARE(hosts->apiHost, QUrl(expected));
            // The content host keeps its default; only apiHost is read from these settings.
            QCOMPARE(hosts->contentHost, QUrl(QStringLiteral("https://content.dropboxapi.com")));
        }
    }
};

QTEST_GUILESS_MAIN(TestDropboxClient)
#include "tst_dropboxclient.moc"
