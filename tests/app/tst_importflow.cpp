/*
 * Runs the whole calendar import, importICSFile, against a test environment whose fake service
 * records every request. Dialogs are answered by a script and the console is captured. init signs
 * in, builds these helpers fresh and fixes now at 10 January 2024 9:00 Paris time, so search
 * ranges are stable; cleanup tears them down in reverse order. Each test imports one file, either
 * from the data folder or made on the spot. It then checks the dialogs shown (kind, title,
 * message, buttons), the console lines, the recorded requests, the stored events and the days
 * passed to the go-to-day callback, which are collected in m_days.
 */
#include "CalendarImport.h"
#include "Clock.h"
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "KovelaApi.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kovela;
using namespace Qt::StringLiterals;
using Kind = test::ScriptedDialogs::Kind;

namespace {

// A fixture of the data folder, or a file the test made (an absolute path).
QUrl fixture(const QString &name)
{
    // Absolute paths are the files made under m_made; any other name is looked up in the import
    // fixtures folder.
    if (QDir::isAbsolutePath(name))
        return QUrl::fromLocalFile(name);
    return QUrl::fromLocalFile(QStringLiteral(KOVELA_TEST_DATA "/import/") + name);
}

// The remote_id expected for the events of one-event.ics and cancelled.ics. Stored events reuse it
// so the import finds them as the same event.
const QString uid = u"kovela-test-1"_s;
// one-event.ics: 10:00 to 11:30 London time, shown in Paris.
const QString oneEventDates = u"le lundi 15 janvier 2024\nde 11:00 à 12:30"_s;

} // namespace

class TestImportFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void acceptedEventIsCreated();
    void sameFileAgainUpdatesTheExistingEvent();
    void refusedCreationWithoutMatchSaysItExistsElsewhere();
    void declinedEventSendsNothing();
    void recurringEventIsWarnedAbout();
    void cancelledEventIsDeleted_data();
    void cancelledEventIsDeleted();
    void cancelledEventNotFound_data();
    void cancelledEventNotFound();
    void eventWithoutTextsUsesFallbacks();
    void unreadableFiles_data();
    void unreadableFiles();
    void deeplyNestedFileIsUnreadable();
    void eventsWithoutDatesAreReportedAndSkipped();
    void creationNeedsAChosenUser_data();
    void creationNeedsAChosenUser();

private:
    QJsonObject storedEvent(const QString &remoteId, const QString &title);
    QList<RecordedRequest> requests(const QString &method);
    // The console lines of the import, without the request layer's echo of each write reply.
    QStringList importLines() const;
    QStringList dialogTitles() const;
    // Runs the import and records the go-to-day calls.
    void import(const QString &file);

    QTemporaryDir m_made; // hostile files made by the test
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<ConsoleCapture> m_console;
    // Days handed to the go-to-day callback, in call order; cleared in init.
    QStringList m_days;
};

void TestImportFlow::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->signIn();
    m_dialogs = std::make_unique<test::ScriptedDialogs>();
    m_console = std::make_unique<ConsoleCapture>();
    m_days.clear();
    // With now fixed, today is 10 January, so the search for the 15 January events starts on 5
    // January.
    Clock::setNowForTesting(QDateTime(QDate(2024, 1, 10), QTime(9, 0), QTimeZone("Europe/Paris")));
}

void TestImportFlow::cleanup()
{
    // Clears the fixed time, then drops the console, dialogs and environment in the reverse order
    // of init.
    Clock::setNowForTesting(std::nullopt);
    m_console.reset();
    m_dialogs.reset();
    m_env.reset();
}

QJsonObject TestImportFlow::storedEvent(const QString &remoteId, const QString &title)
{
    // Stores an event directly in the fake service, in the signed-in user's subcalendar, at 10:00
    // to 11:30 UTC written with +0100. It returns the event as stored, so tests can read the id it
    // was given.
    return m_env->service().addEvent({{u"remote_id"_s, remoteId},
                                      {u"title"_s, title},
                                      {u"subcalendar_ids"_s, QJsonArray{TestEnvironment::userSubcalendarId}},
                                      {u"start_dt"_s, u"2024-01-15T11:00:00+0100"_s},
                                      {u"end_dt"_s, u"2024-01-15T12:30:00+0100"_s},
                                      {u"all_day"_s, false}});
}

QList<RecordedRequest> TestImportFlow::requests(const QString &method)
{
    QList<RecordedRequest> matching;
    // Keeps the service's recorded order, so matching requests are listed in the order they were
    // sent.
    for (const RecordedRequest &request : m_env->service().requests()) {
        if (request.method == method)
            matching.append(request);
    }
    return matching;
}

QStringList TestImportFlow::importLines() const
{
    QStringList lines = m_console->lines();
    lines.removeIf([](const QString &line) { return line.startsWith(u"JSON "_s); });
    return lines;
}

QStringList TestImportFlow::dialogTitles() const
{
    QStringList titles;
    for (const auto &dialog : m_dialogs->shown())
        titles.append(dialog.title);
    return titles;
}

void TestImportFlow::import(const QString &file)
{
    // The callback only records each day it is given.
    importICSFile(fixture(file), [this](const QString &day) { m_days.append(day); });
}

void TestImportFlow::acceptedEventIsCreated()
{
    import(u"one-event.ics"_s);

    // A new UID gives a single confirm, whose message is the location, the notes, a blank line,
    // then the dates.
    QCOMPARE(m_dialogs->shown().size(), 1);
    const auto &confirm = m_dialogs->shown().at(0);
    QCOMPARE(confirm.kind, Kind::confirm);
    QCOMPARE(confirm.title, u"Revue de projet"_s);
    QCOMPARE(confirm.message, u"Salle 2\nOrdre du jour\n\n"_s + oneEventDates);
    QCOMPARE(confirm.buttons, QStringList({u"Ajouter"_s, u"Annuler"_s}));

    // Creation finishes asynchronously, so QTRY_COMPARE spins the event loop until the callback
    // has given the day.
    QTRY_COMPARE(m_days, QStringList{u"2024-01-15"_s});
    QCOMPARE(importLines(), QStringList({u"ADD/MODIFY"_s, u"Ordre du jour"_s, u"DATE 2024-01-15"_s}));
    const auto events = m_env->service().events();
    QCOMPARE(events.size(), 1);
    const QJsonObject created = events.at(0);
    // The created title gains the ∆∆∆ prefix, and the event goes to the user's own subcalendar.
    QCOMPARE(created.value(u"title"_s).toString(), u"∆∆∆ Revue de projet"_s);
    QCOMPARE(created.value(u"remote_id"_s).toString(), uid);
    QCOMPARE(created.value(u"subcalendar_ids"_s).toArray(), QJsonArray{TestEnvironment::userSubcalendarId});
    QCOMPARE(created.value(u"location"_s).toString(), u"Salle 2"_s);
    QCOMPARE(created.value(u"notes"_s).toString(), u"Ordre du jour"_s);
    // London's 10:00 is sent, not the 10:00 Paris time the value was first read
    // as.
    QCOMPARE(apiDate(created.value(u"start_dt"_s).toString()),
             QDateTime::fromString(u"2024-01-15T10:00Z"_s, Qt::ISODate));
    QCOMPARE(apiDate(created.value(u"end_dt"_s).toString()),
             QDateTime::fromString(u"2024-01-15T11:30Z"_s, Qt::ISODate));
}

void TestImportFlow::sameFileAgainUpdatesTheExistingEvent()
{
    // An unrelated event is stored first, so the match must be found by UID and not by being the
    // only event.
    storedEvent(u"another"_s, u"Autre"_s);
    const QString existingId = storedEvent(uid, u"Revue (déjà là)"_s).value(u"id"_s).toString();
    // Only the first event with the UID is offered.
    storedEvent(uid, u"Doublon"_s);

    import(u"one-event.ics"_s);

    // The day is given twice, matching the two DATE lines in the console.
    QTRY_COMPARE(m_days.size(), 2);
    QCOMPARE(m_days, QStringList({u"2024-01-15"_s, u"2024-01-15"_s}));
    QCOMPARE(m_dialogs->shown().size(), 2);
    // The first dialog is the confirm; the second offers to modify the stored event and names it
    // by its stored title.
    const auto &modify = m_dialogs->shown().at(1);
    QCOMPARE(modify.title, u"EVENEMENT EXISTANT\nRevue (déjà là)"_s);
    QCOMPARE(modify.message, u"Salle 2\nOrdre du jour\n\n"_s + oneEventDates);
    QCOMPARE(modify.buttons, QStringList({u"Modifier"_s, u"Annuler"_s}));

    const QStringList lines = importLines();
    // Nine lines: the first pass with DEJA EXISTANT and a DATE, then the matched event's
    // description, then the update's notes, its result, the day and a second DATE.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.mid(0, 4),
             QStringList({u"ADD/MODIFY"_s, u"Ordre du jour"_s, u"DEJA EXISTANT"_s, u"DATE 2024-01-15"_s}));
    QVERIFY2(lines.at(4).startsWith(u"Event(id: "_s + existingId + u", remote_id: "_s + uid), qPrintable(lines.at(4)));
    QCOMPARE(lines.mid(5), QStringList({u"Ordre du jour"_s, u"RESULT true"_s, u"2024-01-15"_s, u"DATE 2024-01-15"_s}));

    const QList<RecordedRequest> updates = requests(u"PUT"_s);
    QCOMPARE(updates.size(), 1);
    // There is one PUT, to the first stored match, and none to the duplicate.
    QCOMPARE(updates.at(0).resource(), u"events/"_s + existingId);
    const QJsonObject updated = *m_env->service().eventById(existingId);
    // Updating keeps the stored title, with no prefix added as on creation, while the dates are
    // taken from the file.
    QCOMPARE(updated.value(u"title"_s).toString(), u"Revue (déjà là)"_s);
    QCOMPARE(apiDate(updated.value(u"start_dt"_s).toString()),
             QDateTime::fromString(u"2024-01-15T10:00Z"_s, Qt::ISODate));
}

void TestImportFlow::refusedCreationWithoutMatchSaysItExistsElsewhere()
{
    // Another user's event holds the UID: the service refuses, the user's own
    // range does not have it.
    m_env->service().addEvent({{u"remote_id"_s, uid},
                               {u"title"_s, u"Chez un collègue"_s},
                               {u"subcalendar_ids"_s, QJsonArray{7}},
                               {u"start_dt"_s, u"2024-01-15T11:00:00+0100"_s},
                               {u"end_dt"_s, u"2024-01-15T12:00:00+0100"_s}});

    import(u"one-event.ics"_s);

    // The alert follows the confirm. The day is still given once, even though nothing was created
    // or updated.
    QTRY_COMPARE(m_dialogs->shown().size(), 2);
    const auto &alert = m_dialogs->shown().at(1);
    QCOMPARE(alert.kind, Kind::alert);
    QCOMPARE(alert.title, u"Événement déjà existant"_s);
    QCOMPARE(alert.message, u"Veuillez le cherchez dans le calendrier d'un autre utilisateur"_s);
    QCOMPARE(alert.buttons, QStringList{u"OK"_s});
    QCOMPARE(m_days, QStringList{u"2024-01-15"_s});
    // No update is tried, because the user's own range holds no event with this UID.
    QVERIFY(requests(u"PUT"_s).isEmpty());
}

void TestImportFlow::declinedEventSendsNothing()
{
    // The confirm is answered with its cancel button.
    m_dialogs->setNextAnswer(false);
    import(u"one-event.ics"_s);
    // Lets any queued work run, so the checks below would catch a request sent after the refusal.
    QCoreApplication::processEvents();

    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(importLines(), QStringList({u"ADD/MODIFY"_s, u"annuler"_s}));
    QVERIFY(m_env->service().requests().isEmpty());
    QVERIFY(m_days.isEmpty());
}

void TestImportFlow::recurringEventIsWarnedAbout()
{
    import(u"recurring.ics"_s);

    // The recurrence warning comes before the confirm and lists the rule's parts, one per line.
    QCOMPARE(m_dialogs->shown().size(), 2);
    const auto &warning = m_dialogs->shown().at(0);
    QCOMPARE(warning.kind, Kind::alert);
    QCOMPARE(warning.title, u"Attention"_s);
    QCOMPARE(warning.message,
             u"Cet événement semble inclure une récurrence…\nIl faut la recréer "
             u"manuellement.\n\n"
             "byDay: dayOfWeek: monday\nbyDay: dayOfWeek: wednesday\ncount: 10\nfrequency: weekly\n"_s);
    QCOMPARE(warning.buttons, QStringList{u"OK"_s});
    QCOMPARE(m_dialogs->shown().at(1).title, u"Point hebdo"_s);

    QTRY_COMPARE(m_days, QStringList{u"2024-01-15"_s});
    QCOMPARE(requests(u"POST"_s).size(), 1);
    // A single occurrence: no rule is sent.
    const QJsonObject sent = QJsonDocument::fromJson(requests(u"POST"_s).at(0).body).object();
    QVERIFY(sent.value(u"rrule"_s).toString().isEmpty());
}

void TestImportFlow::cancelledEventIsDeleted_data()
{
    // searchFrom is the earlier of today minus 5 and the 15 January event day. That gives 5
    // January for 10 January, and 15 January when today is 25 February, since 20 February is
    // later.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("searchFrom");
    QTest::newRow("coming event") << QDate(2024, 1, 10) << u"2024-01-05"_s;
    QTest::newRow("event 41 days back") << QDate(2024, 2, 25) << u"2024-01-15"_s;
}

void TestImportFlow::cancelledEventIsDeleted()
{
    QFETCH(QDate, today);
    QFETCH(QString, searchFrom);
    // Replaces init's now with the row's day.
    Clock::setNowForTesting(QDateTime(today, QTime(9, 0), QTimeZone("Europe/Paris")));
    storedEvent(u"another"_s, u"Autre"_s);
    // The stored title carries the ∆∆∆ prefix, as a created event would, while the alert shows the
    // file's title without it.
    const QString id = storedEvent(uid, u"∆∆∆ Revue de projet"_s).value(u"id"_s).toString();

    import(u"cancelled.ics"_s);

    QTRY_COMPARE(m_days, QStringList{u"2024-01-15"_s});
    QCOMPARE(m_dialogs->shown().size(), 1);
    const auto &notice = m_dialogs->shown().at(0);
    QCOMPARE(notice.kind, Kind::alert);
    QCOMPARE(notice.title, u"SUPPRIMER\nRevue de projet ?"_s);
    QCOMPARE(notice.message, u"Salle 2\nRevue de projet\n\n"_s + oneEventDates);
    QCOMPARE(notice.buttons, QStringList{u"Supprimer"_s});
    QCOMPARE(importLines(), QStringList({u"CANCELLED"_s, u"true"_s, u"DATE 2024-01-15"_s}));

    const QList<RecordedRequest> fetches = requests(u"GET"_s);
    QCOMPARE(fetches.size(), 1);
    QCOMPARE(fetches.at(0).queryValues(u"startDate"_s), QStringList{searchFrom});
    // The end is 35 days after the 15 January event in both rows, whatever today is.
    QCOMPARE(fetches.at(0).queryValues(u"endDate"_s), QStringList{u"2024-02-19"_s});
    QCOMPARE(requests(u"DELETE"_s).size(), 1);
    QVERIFY(!m_env->service().eventById(id));
    // Only the matched event is deleted; the unrelated one stays.
    QCOMPARE(m_env->service().events().size(), 1);
}

void TestImportFlow::cancelledEventNotFound_data()
{
    // Both cases must end in the same not-found alert: one with nothing in range, one with only
    // events of another UID.
    QTest::addColumn<bool>("otherEvent");
    QTest::newRow("empty range") << false;
    QTest::newRow("only other events") << true;
}

void TestImportFlow::cancelledEventNotFound()
{
    QFETCH(bool, otherEvent);
    if (otherEvent)
        storedEvent(u"another"_s, u"Autre"_s);

    import(u"cancelled.ics"_s);

    // Waits for the alert, then lets pending work run and checks the count again, so any later
    // dialog would fail the test.
    QTRY_COMPARE(m_dialogs->shown().size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_dialogs->shown().size(), 1);
    const auto &alert = m_dialogs->shown().at(0);
    QCOMPARE(alert.title, u"Revue de projet\nANNULÉ"_s);
    QCOMPARE(alert.message, u"Événement non trouvé…"_s);
    QCOMPARE(alert.buttons, QStringList{u"OK"_s});
    QCOMPARE(importLines(), QStringList{u"CANCELLED"_s});
    QVERIFY(m_days.isEmpty());
    QVERIFY(requests(u"DELETE"_s).isEmpty());
}

void TestImportFlow::eventWithoutTextsUsesFallbacks()
{
    import(u"bare.ics"_s);

    QCOMPARE(m_dialogs->shown().size(), 1);
    // With no summary the title falls back to sans titre, and the empty location and notes still
    // take their lines before the blank line and the dates.
    QCOMPARE(m_dialogs->shown().at(0).title, u"sans titre"_s);
    QCOMPARE(m_dialogs->shown().at(0).message, u"\n\n\nle lundi 15 janvier 2024\nde 10:00 à 11:00"_s);
    QTRY_COMPARE(m_days.size(), 1);
    QCOMPARE(importLines(), QStringList({u"ADD/MODIFY"_s, u"DATE 2024-01-15"_s}));
    const QJsonObject created = m_env->service().events().at(0);
    QCOMPARE(created.value(u"title"_s).toString(), u"∆∆∆ sans titre"_s);
    // The UID still comes from the file.
    QCOMPARE(created.value(u"remote_id"_s).toString(), u"kovela-test-3"_s);
}

void TestImportFlow::unreadableFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("alertTitles");
    // The number of console lines expected: one with the system's reason for a missing or
    // unreadable file, none otherwise.
    QTest::addColumn<int>("consoleLines");
    // The user is told why nothing happens; the console keeps the system's reason.
    const QStringList notImported{u"Fichier non importé"_s};
    QTest::newRow("missing file") << u"missing.ics"_s << notImported << 1;
    QTest::newRow("not UTF-8") << u"latin1.ics"_s << notImported << 0;
    QTest::newRow("no calendar") << u"no-calendar.ics"_s << QStringList{u"Fichier illisible"_s} << 0;
    // Write-only permission makes the copy unreadable, even to its owner.
    const QString locked = m_made.filePath(u"locked.ics"_s);
    QVERIFY(QFile::copy(fixture(u"one-event.ics"_s).toLocalFile(), locked));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // When the open succeeds, the row would not test a refusal, so it is left out.
    if (QFile(locked).open(QIODevice::ReadOnly)) // root reads it anyway
        QFile::remove(locked);
    else
        QTest::newRow("no read permission") << locked << notImported << 1;

    // Only a regular file is read, and only up to a size.
    const QString zero = m_made.filePath(u"zero.ics"_s);
    // A link to an endless device, so reading it to the end would never finish.
    QVERIFY(QFile::link(u"/dev/zero"_s, zero));
    QTest::newRow("link to /dev/zero") << zero << notImported << 0;
    const QString fifo = m_made.filePath(u"fifo.ics"_s);
    // Opening a FIFO for reading blocks until a writer opens it, and no writer ever comes here.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("FIFO without a writer") << fifo << notImported << 0;
    const QString folder = m_made.filePath(u"folder.ics"_s);
    QVERIFY(QDir().mkdir(folder));
    QTest::newRow("folder") << folder << notImported << 0;
    const QString large = m_made.filePath(u"large.ics"_s);
    QFile sparse(large);
    // Resizing makes a sparse file one byte over 32 MiB without writing its data.
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(32 * 1024 * 1024 + 1));
    QTest::newRow("over 32 MB") << large << notImported << 0;
}

void TestImportFlow::unreadableFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, alertTitles);
    QFETCH(int, consoleLines);

    QElapsedTimer clock;
    clock.start();
    import(file);
    // Each of these files must be turned down within 5 seconds, rather than hanging or reading
    // forever.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();

    QCOMPARE(dialogTitles(), alertTitles);
    // The not-imported alert names the file between French quotes at the start of its message.
    if (!alertTitles.isEmpty() && alertTitles.constFirst() == u"Fichier non importé"_s)
        QVERIFY(m_dialogs->shown().constFirst().message.startsWith(u"« "_s + QFileInfo(file).fileName() + u" » "_s));
    QCOMPARE(importLines().size(), consoleLines);
    // No file of these reaches the service.
    QVERIFY(m_env->service().requests().isEmpty());
}

void TestImportFlow::deeplyNestedFileIsUnreadable()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"deep.ics"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid header and event, followed by 100000 BEGIN lines with no END, each one nesting
    // deeper.
    file.write("BEGIN:VCALENDAR\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n");
    file.write(QByteArray("BEGIN:X\r\n").repeated(100'000));
    file.close();
    QElapsedTimer timer;
    timer.start();
    importICSFile(QUrl::fromLocalFile(file.fileName()), [this](const QString &day) { m_days.append(day); });
    QCoreApplication::processEvents();
    // The deep file must be rejected as unreadable within 5 seconds, with no console line.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    QCOMPARE(dialogTitles(), QStringList{u"Fichier illisible"_s});
    QVERIFY(importLines().isEmpty());
}

void TestImportFlow::eventsWithoutDatesAreReportedAndSkipped()
{
    import(u"no-dates.ics"_s);

    // Two alerts for the events whose dates cannot be used, then the confirm for the one complete
    // event.
    QCOMPARE(dialogTitles(), QStringList({u"Date impossible"_s, u"Fin impossible"_s, u"Complet"_s}));
    QCOMPARE(m_dialogs->shown().at(0).kind, Kind::alert);
    QCOMPARE(m_dialogs->shown().at(1).kind, Kind::alert);
    QCOMPARE(m_dialogs->shown().at(2).kind, Kind::confirm);
    // Only the complete event is created and has its day given.
    QTRY_COMPARE(m_days, QStringList{u"2024-01-16"_s});
    QCOMPARE(requests(u"POST"_s).size(), 1);
    QCOMPARE(m_env->service().events().at(0).value(u"remote_id"_s).toString(), u"kovela-test-7"_s);
}

void TestImportFlow::creationNeedsAChosenUser_data()
{
    // A stored user id that is absent, not a number, or a number followed by a line feed must each
    // be refused.
    QTest::addColumn<QVariant>("userId");
    QTest::newRow("missing") << QVariant();
    QTest::newRow("not a number") << QVariant(u"douze"_s);
    QTest::newRow("trailing line feed") << QVariant(u"42\n"_s);
}

void TestImportFlow::creationNeedsAChosenUser()
{
    QFETCH(QVariant, userId);
    // An invalid QVariant stands for the absent case, so the key is removed rather than set.
    if (userId.isValid())
        defaults().setValue(u"userId"_s, userId);
    else
        defaults().remove(u"userId"_s);

    import(u"one-event.ics"_s);
    QCoreApplication::processEvents();

    // After the confirm comes an alert pointing to the preferences; nothing is sent and no day is
    // given.
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().at(1).kind, Kind::alert);
    QVERIFY(m_dialogs->shown().at(1).message.contains(u"préférences"_s));
    // Only the first line is logged before the user check stops the import.
    QCOMPARE(importLines(), QStringList{u"ADD/MODIFY"_s});
    QVERIFY(m_env->service().requests().isEmpty());
    QVERIFY(m_days.isEmpty());
}

QTEST_MAIN(TestImportFlow)
#include "tst_importflow.moc"
