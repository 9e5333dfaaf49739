/*
 * Tests how users and project sub-calendars are read from the calendar service. fetchUsers
 * requests the sub-calendar list, then the keys, and calls back once with the people matched to
 * sub-calendars and with the projects. parseSubcalendars and parseKeys are also called directly on
 * raw reply bodies, personFromKey on one key, and createSubcalendar and parseSubcalendarReply for
 * adding a sub-calendar. TestEnvironment gives each test a service that serves set replies and
 * records requests, while UsersResult collects what the callback receives.
 */
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "TestEnvironment.h"
#include "TextCompare.h"
#include "UsersAndProjects.h"

#include <QElapsedTimer>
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

// The keys reply for users named names, with keys of this service.
QByteArray keysReply(const QStringList &names, const QString &prefix)
{
    // Key i is the prefix followed by i in 16 zero-padded decimal digits, always active and named
    // names[i], so a test can rebuild any key's URL from its index.
    QJsonArray keys;
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.append(key(prefix + u"%1"_qs.arg(i, 16, 10, QLatin1Char('0')), 1, names.at(i)));
    return QJsonDocument(QJsonObject{{u"keys"_qs, keys}}).toJson(QJsonDocument::Compact);
}

// Sub-calendars as parseSubcalendars gives them (names lower-cased), numbered from 1.
QList<SubCalStruct> subcalendarList(const QStringList &names)
{
    // Ids run 1, 2, … in list order, so the entry at index i has id i + 1.
    QList<SubCalStruct> list;
    for (const QString &name : names)
        list.append({list.size() + 1, name.toLower()});
    return list;
}

// Counts the callback's calls and keeps the arguments of the last one.
struct UsersResult
{
    int calls = 0;
    QList<KovelaPeople> users;
    QList<SubCalStruct> projects;

    UsersCallback callback()
    {
        // Captures this, so the UsersResult must outlive every call of the callback, queued calls
        // included.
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
        // Ids 2.5, 1e300 and 2^53 + 1, and the two incomplete entries, never become matches, so
        // Beta lands on 12 rather than on the earlier Beta entries. Names starting with 'Projets >
        // ', in any case, become projects, lower-cased and without that prefix.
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
        // Only the first two keys become users; active may be 1 or true. Dropped are keys inactive
        // as false or 0, keys without this service's prefix, a name with no sub-calendar, a part
        // after the prefix holding a slash or a line break, and a missing name.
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
        // State follows this list by exact text: Beta is listed and gets true, while 'gamma' does
        // not match GAMMA.
        defaults().setValue(u"scheduleUsers"_qs, QStringList{u"Beta"_qs, u"gamma"_qs});

        UsersResult result;
        fetchUsers(result.callback());
        QTRY_COMPARE(result.calls, 1);

        const QString web = service.webBaseUrl();
        QCOMPARE(result.users,
                 (QList<KovelaPeople>{{u"Beta"_qs, 12, web + beta, true}, {u"GAMMA"_qs, 15, web + gamma, false}}));
        QCOMPARE(result.projects, (QList<SubCalStruct>{{11, u"alpha"_qs}, {16, u"écluse"_qs}}));

        // Two GETs in order, sub-calendars then keys, both sent with the shared calendar key.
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

        // With scheduleUsers unset the flag is false. A list holding any non-text value counts as
        // no list, even though it names Beta.
        QVERIFY(!personFromKey(beta, all)->state);
        defaults().setValue(u"scheduleUsers"_qs, QVariantList{u"Beta"_qs, 3});
        QVERIFY(!personFromKey(beta, all)->state);
        defaults().setValue(u"scheduleUsers"_qs, QVariantList{u"Beta"_qs});
        QVERIFY(personFromKey(beta, all)->state);
    }

    // Each key's sub-calendar is the first, in reply order, whose name contains the key's lower-cased name; the
    // answer is compared with that rule tested pair by pair.
    void keysMatchTheFirstSubcalendarContainingTheirName_data()
    {
        QTest::addColumn<QStringList>("subcalendars");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("exact and inside") << QStringList{u"Team Beta"_qs, u"Gamma"_qs, u"Delta"_qs}
                                          << QStringList{u"Beta"_qs, u"GAMMA"_qs, u"Team Beta"_qs, u"Omega"_qs};
        QTest::newRow("first in reply order wins")
            << QStringList{u"Anne-Sophie"_qs, u"Anne"_qs, u"Sophie Anne"_qs}
            << QStringList{u"Anne"_qs, u"Sophie"_qs, u"Sophie Anne"_qs, u"e-s"_qs};
        QTest::newRow("names inside one another")
            << QStringList{u"aaab"_qs, u"ab"_qs, u"b"_qs, u"xab"_qs}
            << QStringList{u"aab"_qs, u"ab"_qs, u"b"_qs, u"xab"_qs, u"aaaa"_qs, u"a"_qs, u"ba"_qs};
        // A name given twice yields two people, told apart by their keys.
        QTest::newRow("a name twice") << QStringList{u"Léa Martin"_qs, u"Léa"_qs}
                                      << QStringList{u"Léa"_qs, u"Martin"_qs, u"Léa"_qs, u"léa"_qs};
        QTest::newRow("canonically equivalent accents")
            << QStringList{u"Andr\u00e9 Roux"_qs, u"Ren\u0065\u0301e"_qs}
            << QStringList{u"Andre\u0301"_qs, u"Ren\u00e9e"_qs, u"Andre"_qs, u"Rene"_qs};
        QTest::newRow("upper case outside Latin-1")
            << QStringList{u"ΣΟΦΊΑ Δ"_qs, u"équipe Ωmega"_qs} << QStringList{u"Σοφία"_qs, u"ΩMEGA"_qs, u"ÉQUIPE"_qs};
        QTest::newRow("beyond the basic plane")
            << QStringList{u"😀 Zoé"_qs, u"x😀"_qs} << QStringList{u"😀"_qs, u"x😀"_qs, u"\U0001F601"_qs};
        QTest::newRow("empty name") << QStringList{u"Alpha"_qs} << QStringList{QString(), u"alpha"_qs};
        QTest::newRow("no sub-calendar") << QStringList{} << QStringList{u"Alpha"_qs, QString()};
    }
    // Builds the expected list by testing each name against every sub-calendar with textContains,
    // in key order and with state false. It then requires parseKeys to give exactly that list.
    void keysMatchTheFirstSubcalendarContainingTheirName()
    {
        QFETCH(QStringList, subcalendars);
        QFETCH(QStringList, names);
        TestEnvironment env;
        const QString prefix = env.service().calendarKeyPrefix();
        const QList<SubCalStruct> all = subcalendarList(subcalendars);

        QList<KovelaPeople> expected;
        for (qsizetype i = 0; i < names.size(); ++i) {
            // find_if keeps the first match in reply order; a name with no match adds no person.
            const auto match = std::find_if(all.cbegin(), all.cend(), [&](const SubCalStruct &entry) {
                return textContains(entry.name, names.at(i).toLower());
            });
            if (match != all.cend())
                expected.append({names.at(i), match->id,
                                 env.service().webBaseUrl() + prefix + u"%1"_qs.arg(i, 16, 10, QLatin1Char('0')),
                                 false});
        }
        UsersResult result;
        parseKeys(keysReply(names, prefix), all, result.callback(), {});
        QCOMPARE(result.calls, 1);
        QCOMPARE(result.users, expected);
    }

    // Thousands of keys and sub-calendars, where testing every pair takes seconds: each key's name sits in one
    // sub-calendar, spread over the list, and one key in two names none.
    void manyKeysMatchQuickly()
    {
        constexpr int count = 20000;
        TestEnvironment env;
        const QString prefix = env.service().calendarKeyPrefix();
        QStringList subcalendars;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            subcalendars.append(u"Équipe %1 - Agence"_qs.arg(i, 5, 10, QLatin1Char('0')));
            // Odd i names 'Équipe' numbered count - i, which is the sub-calendar at that index,
            // with id count - i + 1. Even i names 'Absent', which no sub-calendar contains. Keys
            // and sub-calendars thus run in opposite orders.
            names.append(i % 2 ? u"Équipe %1"_qs.arg(count - i, 5, 10, QLatin1Char('0')) : u"Absent %1"_qs.arg(i));
        }
        const QList<SubCalStruct> all = subcalendarList(subcalendars);
        const QByteArray reply = keysReply(names, prefix);

        UsersResult result;
        QElapsedTimer timer;
        timer.start();
        parseKeys(reply, all, result.callback(), {});
        const qint64 elapsed = timer.elapsed();
        qInfo("%d keys x %d sub-calendars matched in %lld ms", count, count, elapsed);
        QCOMPARE(result.users.size(), count / 2);
        QCOMPARE(result.users.first().id, count); // "équipe 19999" is the last sub-calendar
        QCOMPARE(result.users.last().id, 2);      // "équipe 00001"
        // Pair by pair this takes over ten seconds; matched together, well under one.
        QVERIFY2(elapsed < 5000, qPrintable(u"%1 ms"_qs.arg(elapsed)));
    }

    void unreadableRepliesEndTheChain_data()
    {
        QTest::addColumn<bool>("keys"); // false: the sub-calendar list reply
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");

        // Takes Qt's own message for the same bad input, so the expected line matches whatever Qt
        // prints.
        QJsonParseError error;
        QJsonDocument::fromJson("<html>", &error);
        const QString reason = error.errorString();
        QTest::newRow("subcalendars: not JSON")
            << false << QByteArray("<html>") << u"Error parsing subcalendars data: "_qs + reason;
        QTest::newRow("subcalendars: no list") << false << QByteArray("{}") << u"Failed to parse subcalendars data."_qs;
        QTest::newRow("subcalendars: not objects")
            << false << QByteArray(R"({"subcalendars": [1]})") << u"Failed to parse subcalendars data."_qs;
        // A top-level array is rejected even when it holds a subcalendars list.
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

        // A keys reply goes to parseKeys with no sub-calendars; a sub-calendar reply goes to
        // parseSubcalendars.
        if (keys)
            parseKeys(body, {}, result.callback(), {});
        else
            parseSubcalendars(body, u"keys"_qs, result.callback());

        QFETCH(QString, line);
        // An unreadable reply prints exactly one line, with the reason.
        QCOMPARE(console.lines(), QStringList{line});
        QTest::qWait(50); // a follow-up request would have reached the service by now
        QCOMPARE(result.calls, 0);
        QVERIFY(env.service().requests().isEmpty());
    }

    void createsProjectSubcalendar()
    {
        TestEnvironment env;
        ConsoleCapture console;
        // Queued before the call, so the POST receives this 400 reply with an error object.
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
        // The body carries the name, active true, the colour string as given and overlap true.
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
        // A success adds 1 and a failure adds 100, so the total tells a failure callback apart
        // from no callback.
        parseSubcalendarReply(body, [&](bool ok) { calls += ok ? 1 : 100; });
        QCOMPARE(calls, 0); // queued, never inside the call
        // Delivers the queued callback.
        QCoreApplication::processEvents();
        QTEST(calls, "calls");
        // An object reply prints one console line; empty and array bodies print none.
        QTEST(int(console.lines().size()), "calls");
    }

    // Names compare and hash alike up to canonical equivalence, while a different id or state
    // still makes two people unequal.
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
