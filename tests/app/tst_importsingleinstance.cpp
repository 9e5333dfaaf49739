#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

class TestImportSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsBecomeUrls();
    void secondLaunchHandsOverItsUrls();
    void staleSocketIsReplaced();
};

void TestImportSingleInstance::argumentsBecomeUrls()
{
    const QString redirect = u"db-abc123://2/token#access_token=x"_s;
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {u"kovela"_s, u"agenda.ics"_s, u"../x/b.ics"_s, u"/tmp/a b.ics"_s, u"file:///srv/x%20y.ics"_s, redirect},
        u"/home/u"_s);
    const QList<QUrl> expected = {QUrl::fromLocalFile(u"/home/u/agenda.ics"_s), QUrl::fromLocalFile(u"/home/x/b.ics"_s),
                                  QUrl::fromLocalFile(u"/tmp/a b.ics"_s), QUrl::fromLocalFile(u"/srv/x y.ics"_s),
                                  QUrl(redirect)};
    QCOMPARE(urls, expected);
}

void TestImportSingleInstance::secondLaunchHandsOverItsUrls()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    const QUrl own = QUrl::fromLocalFile(u"/tmp/premier.ics"_s);
    SingleInstance first(name);
    QVERIFY(first.claim({own}));
    QVERIFY(first.isRunningInstance());
    QList<QUrl> opened;
    first.deliver({own}, [&opened](const QUrl &url) { opened.append(url); });
    // The launch's own URLs wait for the event loop, when the window exists.
    QVERIFY(opened.isEmpty());

    SingleInstance second(name);
    const QList<QUrl> urls = {QUrl::fromLocalFile(u"/tmp/réunion.ics"_s), QUrl::fromLocalFile(u"/tmp/b.ics"_s)};
    QVERIFY(!second.claim(urls));
    QVERIFY(!second.isRunningInstance());

    QTRY_COMPARE(opened, QList<QUrl>{own} + urls);
}

void TestImportSingleInstance::staleSocketIsReplaced()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    // A socket file nobody listens on, as a crashed instance leaves it.
    QFile stale(name);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(name);
    QVERIFY(instance.claim({}));
    QVERIFY(instance.isRunningInstance());
}

QTEST_GUILESS_MAIN(TestImportSingleInstance)
#include "tst_importsingleinstance.moc"
