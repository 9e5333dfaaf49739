/*
 * Checks the folder name helper against a local Dropbox-like service loaded from test data, and
 * against an empty page. The client lists a folder under the service's root namespace, and the
 * helper is run on the page it gets back. Names must come out in the order the service sent them.
 * A failed listing must not call back, while an empty page must call back once with an empty list.
 */
#include "DropboxService.h"
#include "FolderEntries.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

using namespace kovela;

class TestFolderEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesOfOnePage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("called");
        QTest::addColumn<QStringList>("names");

        // The service answers in byte order; a case-insensitive sort would put a-dossier first.
        QTest::newRow("server order") << "/ESPACE MISSIONS/QMX - PROJETS" << true
                                      << QStringList{u"B-dossier"_qs, u"C-notes.txt"_qs, u"a-dossier"_qs};
        // This listing fails on the service side, so the helper is expected not to call back at
        // all.
        QTest::newRow("failed listing") << "/ESPACE MISSIONS/BZK - PROJETS" << false << QStringList();
    }

    void namesOfOnePage()
    {
        QFETCH(QString, path);
        QFETCH(bool, called);
        QFETCH(QStringList, names);

        // The service is started from test data and must report success before anything can be
        // requested.
        DropboxService service(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(service.start());

        QNetworkAccessManager manager;
        QSignalSpy replies(&manager, &QNetworkAccessManager::finished);
        // `withPathRoot` points paths at the service's root namespace, which the test data's
        // folders are listed under.
        const DropboxClient client =
            DropboxClient(service.accessToken(), DropboxHosts{service.apiUrl(), service.contentUrl()}, &manager)
                .withPathRoot(service.rootNamespaceId());

        int calls = 0;
        QStringList received;
        client.listFolder(path, [&](const DropboxResult<DropboxFolderPage> &answer) {
            folderEntryNames(answer.value, [&](const QStringList &list) {
                ++calls;
                received = list;
            });
        });
        // Waits for the single HTTP reply; the call count is checked only after it, so a callback
        // that never comes shows as 0.
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(calls, called ? 1 : 0);
        QCOMPARE(received, names);
    }

    // Runs without the network: a default page still calls back, and does it synchronously.
    void emptyPageGivesEmptyList()
    {
        int calls = 0;
        folderEntryNames(DropboxFolderPage{}, [&](const QStringList &list) {
            ++calls;
            QVERIFY(list.isEmpty());
        });
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestFolderEntries)
#include "tst_folderentries.moc"
