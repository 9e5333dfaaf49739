/*
 * Tests EntityData, which downloads an entity's settings property list through the Dropbox account
 * client and fills factu, divers and activites from it. init() starts a local DropboxService
 * serving the test namespaces and installs a client aimed at it, with the root namespace as its
 * path root. A QSignalSpy on the network manager's finished signal lets tests wait for replies.
 * cleanup() resets the console capture, the account client and the current entity data, so that no
 * test sees another test's state. Results are checked through the fields and the console lines
 * printed while a reply is handled.
 */
#include "BinaryPropertyList.h"
#include "ConsoleCapture.h"
#include "DropboxAccount.h"
#include "DropboxService.h"
#include "EntityData.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QtTest>

using namespace kovela;

namespace {

// Reads a property list from the test data directory. A missing file yields an empty array rather
// than failing.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(KOVELA_TEST_DATA "/dropbox/plists/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Factu = QMap<QString, QString>;

} // namespace

class TestEntityData : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DropboxService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Recreated in each init(), so the reply count waitForReplies compares against starts at zero
    // for each test.
    std::unique_ptr<QSignalSpy> m_replies;
    std::unique_ptr<ConsoleCapture> m_console;

    // Waits until the client has handled that many replies (callbacks included).
    bool waitForReplies(int count)
    {
        // qWaitFor keeps processing events until the condition holds, and returns false if its
        // timeout runs out first.
        return QTest::qWaitFor([&] { return m_replies->count() >= count; });
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(m_service->start());
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_replies = std::make_unique<QSignalSpy>(m_manager.get(), &QNetworkAccessManager::finished);
        // Only the path-rooted copy returned by withPathRoot is installed, so requests address
        // paths relative to the root namespace.
        const DropboxClient client(m_service->accessToken(), DropboxHosts{m_service->apiUrl(), m_service->contentUrl()},
                                   m_manager.get());
        setDropboxAccountClient(client.withPathRoot(m_service->rootNamespaceId()));
        // Capture starts after setup, so only lines printed by the test itself are checked.
        m_console = std::make_unique<ConsoleCapture>();
    }

    void cleanup()
    {
        m_console.reset();
        resetDropboxAccountClient();
        setCurrentEntityData(nullptr);
    }

    // Each row gives the file contents, the expected fields, and the prefix of the single console
    // line, or an empty string when nothing is printed. settingsLoaded must be true exactly when
    // that line starts with "EntityData: ". A value of the wrong type empties only that field. A
    // top-level array loads and prints nothing. Parse errors print "Error parsing plist" and leave
    // every field empty.
    void loadsSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<Factu>("factu");
        QTest::addColumn<QVariantList>("divers");
        QTest::addColumn<QVariantList>("activites");
        QTest::addColumn<QString>("printed");

        const QVariantList none;
        const Factu bzkNumber{{QStringLiteral("BZK"), QStringLiteral("QMX7000002")}};
        QTest::newRow("xml") << fixture(QStringLiteral("entity-xml.plist"))
                             << Factu{{QStringLiteral("QMX"), QStringLiteral("BZK9000001")}} << none
                             << QVariantList{QStringLiteral("Création"), QStringLiteral("Suivi")} << "EntityData: ";
        QTest::newRow("text") << fixture(QStringLiteral("entity-text.plist")) << bzkNumber
                              << QVariantList{QStringLiteral("Congés"), QStringLiteral("Formation"),
                                              QStringLiteral("Réunion \"interne\"")}
                              << QVariantList{QStringLiteral("Conception"), QStringLiteral("Suivi")} << "EntityData: ";
        // The binary list is built in the test, and its unknown key "autre" is ignored.
        QTest::newRow("binary") << test::binaryPropertyList(
                                       QVariantMap{{QStringLiteral("factu"),
                                                    QVariantMap{{QStringLiteral("BZK"), QStringLiteral("QMX7000002")}}},
                                                   {QStringLiteral("divers"), QVariantList{QStringLiteral("Congés")}},
                                                   {QStringLiteral("autre"), 12}})
                                << bzkNumber << QVariantList{QStringLiteral("Congés")} << none << "EntityData: ";
        QTest::newRow("factu holding a number")
            << fixture(QStringLiteral("factu-number.plist")) << Factu{} << QVariantList{QStringLiteral("Congés")}
            << QVariantList{QStringLiteral("Suivi")} << "EntityData: ";
        // The activities keep a non-text element: the picker sheet is the one that drops the list.
        QTest::newRow("divers as a string") << fixture(QStringLiteral("divers-string.plist")) << bzkNumber << none
                                            << QVariantList{QStringLiteral("Suivi"), qint64(3)} << "EntityData: ";
        QTest::newRow("top-level array") << fixture(QStringLiteral("top-array.plist")) << Factu{} << none << none
                                         << QString();
        QTest::newRow("not a property list") << QByteArray("{ factu = ") << Factu{} << none << none
                                             << "Error parsing plist: text property list, line 1:";
        // UTF-16LE with a byte-order mark and no outer braces is still read as a text property
        // list.
        QTest::newRow("text in UTF-16 without outer braces")
            << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                              .encode(QStringLiteral("factu = { BZK = QMX7000002; };\nactivites = ( Suivi );")))
            << bzkNumber << none << QVariantList{QStringLiteral("Suivi")} << "EntityData: ";
        QTest::newRow("blanks only") << QByteArray(" \n") << Factu{} << none << none << "EntityData: ";
        // One shared string referred to 99,000 times is refused with an error rather than expanded
        // into the fields.
        QTest::newRow("one string referred to 99,000 times")
            << test::sharedStringPropertyList(99'000, 12'000) << Factu{} << none << none
            << "Error parsing plist: property list expands to too many bytes";
        const QByteArray binary = test::binaryPropertyList(QVariantMap{{QStringLiteral("divers"), QVariantList{}}});
        // Dropping the last four bytes of a valid binary list makes it fail to parse.
        QTest::newRow("truncated binary") << binary.first(binary.size() - 4) << Factu{} << none << none
                                          << "Error parsing plist: binary property list";
    }

    void loadsSettingsFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(Factu, factu);
        QFETCH(QVariantList, divers);
        QFETCH(QVariantList, activites);
        QFETCH(QString, printed);

        // The file is placed at entitySettingsPath for QMX, which the last check shows is
        // sorbel_QMX.plist in the prog_agence folder.
        m_service->addFile(m_service->rootNamespaceId(), entitySettingsPath(QStringLiteral("QMX")), contents);
        auto data = std::make_shared<EntityData>(QStringLiteral("QMX"));
        data->load();
        // load() only sends the request: nothing is printed until the reply is handled, and
        // waitForReplies(1) waits for that.
        QVERIFY(m_console->lines().isEmpty());
        QVERIFY(waitForReplies(1));

        QCOMPARE(data->entity, QStringLiteral("QMX"));
        QCOMPARE(data->factu, factu);
        QCOMPARE(data->divers, divers);
        QCOMPARE(data->activites, activites);
        QCOMPARE(data->settingsLoaded, printed.startsWith(QStringLiteral("EntityData: ")));
        if (printed.isEmpty()) {
            QVERIFY2(m_console->lines().isEmpty(), qPrintable(m_console->lines().join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(m_console->lines().size(), 1);
            QVERIFY2(m_console->lines().first().startsWith(printed), qPrintable(m_console->lines().first()));
        }
        // The first request recorded by the local service carries the downloaded path among its
        // arguments.
        const auto request = m_service->requests().first();
        QCOMPARE(request.arguments.value(QLatin1String("path")).toString(),
                 QStringLiteral("/ESPACE MISSIONS/• BIBLIOTHEQUES/prog_agence/sorbel_QMX.plist"));
    }

    // No file is added, so the service answers HTTP 409 with path/not_found. That is printed as
    // one line, the fields stay empty and settingsLoaded stays false.
    void missingFileKeepsFieldsEmpty()
    {
        auto data = std::make_shared<EntityData>(QStringLiteral("QMX"));
        data->load();
        QVERIFY(waitForReplies(1));
        QCOMPARE(m_console->lines(),
                 QStringList{QStringLiteral("Error downloading file: path/not_found/.. (HTTP 409)")});
        QVERIFY(data->factu.isEmpty() && data->divers.isEmpty() && data->activites.isEmpty());
        QVERIFY(!data->settingsLoaded);
    }

    // Without an account client, load() sends no request and prints nothing. processEvents lets
    // any queued work run before the checks.
    void noClientSendsNothing()
    {
        resetDropboxAccountClient();
        EntityData data(QStringLiteral("BZK"));
        data.load();
        QCoreApplication::processEvents();
        QVERIFY(m_service->requests().isEmpty());
        QVERIFY(m_console->lines().isEmpty());
    }

    void replyWithoutFileOrError()
    {
        EntityData data(QStringLiteral("BZK"));
        // A default reply holds neither a file nor an error, and is reported as "Unknown error".
        parseEntityFile({}, data);
        QCOMPARE(m_console->lines(), QStringList{QStringLiteral("Error downloading file: Unknown error")});
    }

    // The pending download holds a shared reference to the first EntityData, so that object
    // survives first.reset(), is still filled and emits loaded, and is released once its reply is
    // handled. The current entity stays the second one. Its BZK file is not added here, so its
    // values come from the namespaces the service was started with.
    void entityChangedWhileDownloading()
    {
        auto first = std::make_shared<EntityData>(QStringLiteral("QMX"));
        m_service->addFile(m_service->rootNamespaceId(), entitySettingsPath(QStringLiteral("QMX")),
                           fixture(QStringLiteral("entity-text.plist")));
        bool firstFilled = false;
        connect(first.get(), &EntityData::loaded, this, [&] { firstFilled = true; });
        first->load();
        setCurrentEntityData(first);

        auto second = std::make_shared<EntityData>(QStringLiteral("BZK"));
        second->load();
        setCurrentEntityData(second);
        const std::weak_ptr<EntityData> dropped = first;
        first.reset();
        QVERIFY2(!dropped.expired(), "the pending download keeps the first settings alive");

        QVERIFY(waitForReplies(2));
        QVERIFY(firstFilled);
        QVERIFY(dropped.expired());
        QCOMPARE(currentEntityData(), second);
        QCOMPARE(second->factu, (Factu{{QStringLiteral("QMX"), QStringLiteral("BZK9000001")}}));
        // Each of the two handled replies prints one "EntityData: " line.
        QCOMPARE(m_console->lines().filter(QStringLiteral("EntityData: ")).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestEntityData)
#include "tst_entitydata.moc"
