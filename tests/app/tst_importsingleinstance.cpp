#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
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
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {u"kovela"_s, u"agenda.ics"_s, u"/tmp/a b.ics"_s, u"file:///srv/x.ics"_s}, u"/home/u"_s);
    const QList<QUrl> expected = {QUrl::fromLocalFile(u"/home/u/agenda.ics"_s), QUrl::fromLocalFile(u"/tmp/a b.ics"_s),
                                  QUrl(u"file:///srv/x.ics"_s)};
    QCOMPARE(urls, expected);
}

void TestImportSingleInstance::secondLaunchHandsOverItsUrls()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(u"kovela-test.socket"_s);
    SingleInstance first(name);
    QVERIFY(first.claim({}));
    QVERIFY(first.isRunningInstance());
    QSignalSpy received(&first, &SingleInstance::urlsReceived);

    SingleInstance second(name);
    const QList<QUrl> urls = {QUrl::fromLocalFile(u"/tmp/réunion.ics"_s), QUrl::fromLocalFile(u"/tmp/b.ics"_s)};
    QVERIFY(!second.claim(urls));
    QVERIFY(!second.isRunningInstance());

    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).value<QList<QUrl>>(), urls);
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
