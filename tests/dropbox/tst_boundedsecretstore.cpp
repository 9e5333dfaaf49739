/*
 * Tests that BoundedSecretStore answers each read, write or remove once, within its limit. The
 * caller gets the wrapped store's answer when it comes in time. Otherwise it gets a failure after
 * the limit, and any later inner answer is ignored. HeldSecretStore keeps each inner answer as a
 * closure instead of calling it, so the test decides whether it runs before the limit, after it,
 * or never.
 */
#include "BoundedSecretStore.h"

#include <QtTest>

#include <functional>
#include <vector>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// A store that answers only when the test says so: each call leaves its answer here, to be given or never.
class HeldSecretStore : public SecretStore
{
public:
    // One closure per call, in call order; running one delivers the canned answer to the wrapper's
    // callback.
    std::vector<std::function<void()>> answers;

    void read(const QString &,
              std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done) override
    {
        // The closure holds a copy of the callback, so it stays callable after read returns; a
        // held read always answers found with "kept".
        answers.push_back([done] { done(ReadStatus::found, u"kept"_s, {}); });
    }
    void write(const QString &, const QString &,
               std::function<void(bool stored, const QString &errorText)> done) override
    {
        answers.push_back([done] { done(true, {}); });
    }
    void remove(const QString &, std::function<void(bool removed)> done) override
    {
        answers.push_back([done] { done(true); });
    }
};

} // namespace

class TestBoundedSecretStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersOnceWithinTheLimit_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("inner"); // when the wrapped store answers: "in time", "late" or "never"
        QTest::addColumn<QString>("outcome");

        for (const QString &operation : {u"read"_s, u"write"_s, u"remove"_s}) {
            // remove's callback has no error text, so its failure prints only "false"; the other
            // operations add the time-out message, whose 0.2 s matches the 200 ms limit given
            // below.
            const QString failed =
                operation == u"remove"_s ? u"false"_s : u"false: the secret store did not answer within 0.2 s"_s;
            const QByteArray name = operation.toUtf8();
            QTest::addRow("%s, answered in time", name.constData()) << operation << "in time"
                                                                    << "true";
            QTest::addRow("%s, answered late", name.constData()) << operation << "late" << failed;
            QTest::addRow("%s, never answered", name.constData()) << operation << "never" << failed;
        }
    }

    void answersOnceWithinTheLimit()
    {
        QFETCH(QString, operation);
        QFETCH(QString, inner);
        QFETCH(QString, outcome);

        HeldSecretStore held;
        BoundedSecretStore store(held, std::chrono::milliseconds(200));
        QStringList answers;
        // Turns each answer into "true", "false" or "false: text", using QVariant's bool-to-string
        // conversion.
        const auto note = [&answers](bool ok, const QString &text) {
            answers << (text.isEmpty() ? QVariant(ok).toString() : QVariant(ok).toString() + u": "_s + text);
        };
        if (operation == u"read"_s)
            store.read(u"k"_s, [&](SecretStore::ReadStatus status, const QString &secret, const QString &text) {
                QCOMPARE(secret, status == SecretStore::ReadStatus::found ? u"kept"_s : QString());
                note(status == SecretStore::ReadStatus::found, text);
            });
        else if (operation == u"write"_s)
            store.write(u"k"_s, u"secret"_s, note);
        else
            store.remove(u"k"_s, [&](bool removed) { note(removed, {}); });
        // The wrapped store must be asked once, right away, while the caller is not yet answered.
        QCOMPARE(held.answers.size(), size_t(1));
        QVERIFY(answers.isEmpty());

        if (inner == u"in time"_s)
            held.answers.front()();
        // Spinning the event loop lets the wrapper's timer fire for the late and never rows; for
        // in time the answer may already be there.
        QTRY_COMPARE(answers, QStringList{outcome});
        if (inner == u"late"_s)
            held.answers.front()(); // dropped: the caller was answered already
        // Checked again after the late inner answer: a second entry would mean the caller was
        // answered twice.
        QCOMPARE(answers, QStringList{outcome});
    }
};

// Needs an event loop for the wrapper's timer, but no GUI.
QTEST_GUILESS_MAIN(TestBoundedSecretStore)
#include "tst_boundedsecretstore.moc"
