#include "ConsoleCapture.h"
#include "Defaults.h"
#include "TestEnvironment.h"
#include "UsersAndProjects.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace kovela;

namespace {

QJsonObject subcalendar(qint64 id, const QString &name)
{
    return {{u"id"_qs, id}, {u"name"_qs, name}};
}

QJsonObject key(const QString &key, const QJsonValue &active, const QString &name)
{
    return {{u"key"_qs, key}, {u"active"_qs, active}, {u"name"_qs, name}};
}

struct UsersResult
{
    int calls = 0;
    QList<KovelaPeople> users;
    QList<SubCalStruct> projects;

    UsersCallback callback()
    {
        return [this](const QList<KovelaPeople> &u, const QList<SubCalStruct> &p) {
            ++calls;
            users = u;
            projects = p;
        };
    }
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsUsersAndProjects()
    {
        TestEnvironment env;
        CalendarService &service = env.service();
        const QString prefix = service.calendarKeyPrefix();
        const QString beta = prefix + u"00000000000000b1"_qs;
        const QString gamma = prefix + u"00000000000000c1"_qs;
        service.setSubcalendars(QJsonArray{
            subcalendar(11, u"Projets > Alpha"_qs),
            QJsonObject{{u"id"_qs, 2.5}, {u"name"_qs, u"Beta demi"_qs}},
            QJsonObject{{u"id"_qs, 1e300}, {u"name"_qs, u"Beta géant"_qs}},
            QJsonObject{{u"id"_qs, (qint64(1) << 53) + 1}, {u"name"_qs, u"Beta arrondi"_qs}},
            subcalendar(12, u"Team Beta"_qs),
            QJsonObject{{u"name"_qs, u"Sans id"_qs}},
            QJsonObject{{u"id"_qs, 13}},
            subcalendar(14, u"Beta bis"_qs),
            subcalendar(15, u"Équipe Gamma"_qs),
            subcalendar(16, u"projets > Écluse"_qs),
        });
        service.setKeys(QJsonArray{
            key(beta, 1, u"Beta"_qs),
            key(gamma, true, u"GAMMA"_qs),
            key(prefix + u"00000000000000d1"_qs, false, u"Beta"_qs),
            key(prefix + u"00000000000000d2"_qs, 0, u"Beta"_qs),
            key(u"zz00000000000000d3"_qs, 1, u"Beta"_qs),
            key(prefix + u"00000000000000d4"_qs, 1, u"Delta"_qs),
            key(prefix + u"/../events"_qs, 1, u"Beta"_qs),
            key(prefix + u"00000000000000d6\n"_qs, 1, u"Beta"_qs),
            QJsonObject{{u"key"_qs, prefix + u"00000000000000d5"_qs}, {u"active"_qs, 1}},
        });
        defaults().setValue(u"scheduleUsers"_qs, QStringList{u"Beta"_qs, u"gamma"_qs});

        UsersResult result;
        fetchUsers(result.callback());
        QTRY_COMPARE(result.calls, 1);

        const QString web = service.webBaseUrl();
        QCOMPARE(result.users,
                 (QList<KovelaPeople>{{u"Beta"_qs, 12, web + beta, true}, {u"GAMMA"_qs, 15, web + gamma, false}}));
        QCOMPARE(result.projects, (QList<SubCalStruct>{{11, u"alpha"_qs}, {16, u"écluse"_qs}}));

        const auto requests = service.requests();
        QCOMPARE(requests.size(), 2);
        for (const auto &[request, resource] :
             {std::pair{requests.at(0), u"subcalendars"_qs}, std::pair{requests.at(1), u"keys"_qs}}) {
            QCOMPARE(request.method, u"GET"_qs);
            QCOMPARE(request.resource(), resource);
            QCOMPARE(request.key, service.sharedCalendarKey());
        }
    }

    void scheduleUsersMustHoldOnlyTexts()
    {
        TestEnvironment env;
        const QList<SubCalStruct> all{{12, u"team beta"_qs}};
        const QJsonObject beta = key(env.service().calendarKeyPrefix() + u"00000000000000b1"_qs, 1, u"Beta"_qs);

        QVERIFY(!personFromKey(beta, all)->state);
        defaults().setValue(u"scheduleUsers"_qs, QVariantList{u"Beta"_qs, 3});
        QVERIFY(!personFromKey(beta, all)->state);
        defaults().setValue(u"scheduleUsers"_qs, QVariantList{u"Beta"_qs});
        QVERIFY(personFromKey(beta, all)->state);
    }

    void unreadableRepliesEndTheChain_data()
    {
        QTest::addColumn<bool>("keys"); // false: the sub-calendar list reply
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");

        QJsonParseError error;
        QJsonDocument::fromJson("<html>", &error);
        const QString reason = error.errorString();
        QTest::newRow("subcalendars: not JSON")
            << false << QByteArray("<html>") << u"Error parsing subcalendars data: "_qs + reason;
        QTest::newRow("subcalendars: no list") << false << QByteArray("{}") << u"Failed to parse subcalendars data."_qs;
        QTest::newRow("subcalendars: not objects")
            << false << QByteArray(R"({"subcalendars": [1]})") << u"Failed to parse subcalendars data."_qs;
        QTest::newRow("subcalendars: top-level array")
            << false << QByteArray(R"([{"subcalendars": []}])") << u"Failed to parse subcalendars data."_qs;
        QTest::newRow("keys: not JSON") << true << QByteArray("<html>") << u"Error parsing keys data: "_qs + reason;
        QTest::newRow("keys: list not an array")
            << true << QByteArray(R"({"keys": {}})") << u"Failed to parse keys data."_qs;
    }
    void unreadableRepliesEndTheChain()
    {
        QFETCH(bool, keys);
        QFETCH(QByteArray, body);
        TestEnvironment env;
        ConsoleCapture console;
        UsersResult result;

        if (keys)
            parseKeys(body, {}, result.callback(), {});
        else
            parseSubcalendars(body, u"keys"_qs, result.callback());

        QFETCH(QString, line);
        QCOMPARE(console.lines(), QStringList{line});
        QTest::qWait(50); // a follow-up request would have reached the service by now
        QCOMPARE(result.calls, 0);
        QVERIFY(env.service().requests().isEmpty());
    }

    void createsProjectSubcalendar()
    {
        TestEnvironment env;
        ConsoleCapture console;
        env.service().queueReply(400, R"({"error": {"id": "x", "message": "refusé"}})");
        int answers = 0;
        bool success = false;

        createSubcalendar(u"Projets > Écluse"_qs, u"33"_qs, [&](bool ok) {
            ++answers;
            success = ok;
        });

        QTRY_COMPARE(answers, 1);
        QVERIFY(success); // any JSON object counts, an error too
        const RecordedRequest request = env.service().requests().constFirst();
        QCOMPARE(request.method, u"POST"_qs);
        QCOMPARE(request.resource(), u"subcalendars"_qs);
        QCOMPARE(request.key, env.service().sharedCalendarKey());
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{u"name"_qs, u"Projets > Écluse"_qs},
                                                                              {u"active"_qs, true},
                                                                              {u"color"_qs, u"33"_qs},
                                                                              {u"overlap"_qs, true}}));
        QCOMPARE(console.lines().size(), 1);
    }

    void subcalendarReplyCallsBackOnlyForObjects_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("calls");
        QTest::newRow("object") << QByteArray(R"({"subcalendar": {"id": 3}})") << 1;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("array") << QByteArray("[]") << 0;
    }
    void subcalendarReplyCallsBackOnlyForObjects()
    {
        QFETCH(QByteArray, body);
        ConsoleCapture console;
        int calls = 0;
        parseSubcalendarReply(body, [&](bool ok) { calls += ok ? 1 : 100; });
        QCOMPARE(calls, 0); // queued, never inside the call
        QCoreApplication::processEvents();
        QTEST(calls, "calls");
        QTEST(int(console.lines().size()), "calls");
    }

    void peopleEqualUpToCanonicalEquivalence()
    {
        const KovelaPeople composed{u"Andr\u00e9"_qs, 12, u"https://x/ab1"_qs, false};
        const KovelaPeople decomposed{u"Andre\u0301"_qs, 12, u"https://x/ab1"_qs, false};
        QCOMPARE(composed, decomposed);
        QCOMPARE(qHash(composed), qHash(decomposed));
        QVERIFY(!(composed == KovelaPeople{composed.name, 12, composed.url, true}));
        QVERIFY(!(composed == KovelaPeople{composed.name, 13, composed.url, false}));
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
