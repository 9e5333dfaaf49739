/*
 * Feeds .ics texts shaped like those written by other calendar programs through the reader and the
 * importer, and checks both. For each row, the text is parsed whole after unfolding in bytes, and
 * read again in pieces of several sizes through ICCalendarReader; every read must give the same
 * import view. The bytes are then written to a temporary file and passed to importICSFile. The
 * test compares the events left in the test service, shown in UTC, and every dialog shown, in
 * order, with the row's data. init signs in, fixes the clock and stores one event that a row
 * cancels; cleanup clears the clock.
 */
#include "CalendarImport.h"
#include "Clock.h"
#include "ImportDates.h"
#include "KovelaApi.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "ValueListing.h"

#include <ICCalendarReader.h>
#include <ICParser.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// The lines of a file with the format's CR LF line ends.
QByteArray icsFile(const QList<QByteArray> &lines)
{
    // Each line, the last one too, gets CR LF after it; an empty list gives an empty array.
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return text;
}

QByteArray inCalendar(const QList<QByteArray> &lines)
{
    // Every row's lines get the same opening lines and END:VCALENDAR around them.
    return icsFile(QList<QByteArray>{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Kovela//Formes//FR"} + lines +
                   QList<QByteArray>{"END:VCALENDAR"});
}

// An event of the user's calendar, which the file of one case cancels.
const QString cancelledUid = u"form-cancelled"_s;

// What the import takes from each event: its status and title, its dates as sent, and its rule.
QStringList importView(const std::optional<ICalendar> &calendar)
{
    // A failed parse shows as one line, so whole and piecewise reads that both fail still compare
    // equal.
    if (!calendar)
        return {u"no calendar"_s};
    QStringList view;
    for (const ICEvent &event : calendar->events) {
        // An event whose dates eventDates cannot work out shows "-" in their place, and a missing
        // status or title shows "-" too, so each event keeps one line whatever it lacks.
        const std::optional<EventDates> dates = eventDates(event);
        view.append(event.status.value_or(u"-"_s) + u" | "_s + event.summary.value_or(u"-"_s) + u" | "_s +
                    (dates ? dates->start.toString(Qt::ISODate) + u' ' + dates->end.toString(Qt::ISODate) : u"-"_s) +
                    u" | "_s + (event.recurrenceRule ? describeValue(*event.recurrenceRule) : u"-"_s));
    }
    return view;
}

// The file read whole, unfolded in octets and only then decoded.
std::optional<ICalendar> readWhole(QByteArray bytes)
{
    // Both forms of fold, CR LF followed by a space or by a tab, are removed from the bytes before
    // UTF-8 decoding, so a fold that cuts a character joins its bytes again first; replace changes
    // the array in place, which is why it is taken by value.
    return ICParser::parseCalendar(QString::fromUtf8(bytes.replace("\r\n ", "").replace("\r\n\t", "")));
}

// The file's bytes read as the importer reads them, here in pieces a few bytes long so that the cuts fall
// inside names, values, line ends and characters.
std::optional<ICalendar> readInPieces(const QByteArray &bytes, qsizetype pieceBytes)
{
    ICCalendarReader reader(bytes.size());
    // The last piece is whatever is left: with 10 bytes and pieces of 3, the pieces are 3, 3, 3
    // and 1 bytes long.
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        reader.appendUtf8(QByteArrayView(bytes).sliced(at, std::min(pieceBytes, bytes.size() - at)));
    return reader.finish();
}

} // namespace

class TestImportRealForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void importsFormsOfOtherPrograms_data();
    void importsFormsOfOtherPrograms();

private:
    // The events of the user's calendar as "remote id start end", in remote id order.
    QStringList calendarEvents() const;

    // Shared by all rows, so each row writes forms.ics at the same path; opening it write-only
    // truncates the previous row's file.
    QTemporaryDir m_dir;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
};

void TestImportRealForms::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_env->signIn();
    m_dialogs = std::make_unique<test::ScriptedDialogs>();
    // The fixed now is 3 January 2024 at 9:00 in Paris, before the 5 January events of every row.
    Clock::setNowForTesting(QDateTime(QDate(2024, 1, 3), QTime(9, 0), QTimeZone("Europe/Paris")));
    // 11:00 at +0100 is 10:00 UTC, as the stored string in the data shows; the event is in the
    // user's subcalendar, so the row whose file cancels it can find and delete it.
    m_env->service().addEvent({{u"remote_id"_s, cancelledUid},
                               {u"title"_s, u"∆∆∆ Annulé"_s},
                               {u"subcalendar_ids"_s, QJsonArray{TestEnvironment::userSubcalendarId}},
                               {u"start_dt"_s, u"2024-01-05T11:00:00+0100"_s},
                               {u"end_dt"_s, u"2024-01-05T12:00:00+0100"_s},
                               {u"all_day"_s, false}});
}

void TestImportRealForms::cleanup()
{
    // Clearing the fixed now keeps later tests from inheriting it.
    Clock::setNowForTesting(std::nullopt);
    m_dialogs.reset();
    m_env.reset();
}

QStringList TestImportRealForms::calendarEvents() const
{
    QStringList events;
    for (const QJsonObject &event : m_env->service().events())
        events.append(event.value(u"remote_id"_s).toString() + u' ' +
                      apiDate(event.value(u"start_dt"_s).toString()).toUTC().toString(Qt::ISODate) + u' ' +
                      apiDate(event.value(u"end_dt"_s).toString()).toUTC().toString(Qt::ISODate));
    events.sort();
    return events;
}

void TestImportRealForms::importsFormsOfOtherPrograms_data()
{
    QTest::addColumn<QByteArray>("ics");
    // Every dialog shown, as "title | message", in order.
    QTest::addColumn<QStringList>("dialogs");
    // The user's calendar once the import is done (see calendarEvents()).
    QTest::addColumn<QStringList>("calendar");

    // The stored event as calendarEvents writes it, in every row that leaves it in place.
    const QString stored = cancelledUid + u" 2024-01-05T10:00:00Z 2024-01-05T11:00:00Z"_s;
    // friday begins the dates text of a timed event on 5 January; allDay is the whole text for a
    // day running from midnight to midnight.
    const QString friday = u"le vendredi 5 janvier 2024\nde "_s;
    const QString allDay = u"du vendredi 5 janvier 2024 à 00:00\nau  samedi 6 janvier 2024 à 00:00"_s;
    // The dialog of an event without location and description.
    const auto confirm = [](const QString &title, const QString &dates) { return title + u" | \n\n\n"_s + dates; };
    // Precedes the confirmation of an event with a rule, followed by describeValue's lines for
    // that rule.
    const QString ruleWarning =
        u"Attention | Cet événement semble inclure une récurrence…\nIl faut la recréer manuellement.\n\n"_s;

    // A bare date is taken as a whole day: midnight in Paris on the 5th is 23:00 UTC on the 4th.
    QTest::newRow("date without VALUE=DATE")
        << inCalendar(
               {"BEGIN:VEVENT", "UID:form-1", "SUMMARY:Férié", "DTSTART:20240105", "DTEND:20240106", "END:VEVENT"})
        << QStringList{confirm(u"Férié"_s, allDay)}
        << QStringList{u"form-1 2024-01-04T23:00:00Z 2024-01-05T23:00:00Z"_s, stored};
    // The time is kept despite VALUE=DATE: the floating event is read in Paris time (10:00, so
    // 09:00 UTC), and the New York one, at -0500, is 15:00 UTC and 16:00 in Paris, in either order
    // of the TZID and VALUE parameters.
    QTest::newRow("VALUE=DATE on a date-time")
        << inCalendar({"BEGIN:VEVENT", "UID:form-2a", "SUMMARY:Flottant", "DTSTART;VALUE=DATE:20240105T100000",
                       "DTEND;VALUE=DATE:20240105T110000", "END:VEVENT", "BEGIN:VEVENT", "UID:form-2b",
                       "SUMMARY:New York", "DTSTART;VALUE=DATE;TZID=America/New_York:20240105T100000",
                       "DTEND;TZID=America/New_York;VALUE=DATE:20240105T110000", "END:VEVENT"})
        << QStringList{confirm(u"Flottant"_s, friday + u"10:00 à 11:00"_s),
                       confirm(u"New York"_s, friday + u"16:00 à 17:00"_s)}
        << QStringList{u"form-2a 2024-01-05T09:00:00Z 2024-01-05T10:00:00Z"_s,
                       u"form-2b 2024-01-05T15:00:00Z 2024-01-05T16:00:00Z"_s, stored};
    // With neither end nor duration, the date-only event lasts one day and the timed one ends when
    // it starts.
    QTest::newRow("neither DTEND nor DURATION")
        << inCalendar({"BEGIN:VEVENT", "UID:form-3a", "SUMMARY:Journée", "DTSTART;VALUE=DATE:20240105", "END:VEVENT",
                       "BEGIN:VEVENT", "UID:form-3b", "SUMMARY:Instant", "DTSTART:20240105T100000Z", "END:VEVENT"})
        << QStringList{confirm(u"Journée"_s, allDay), confirm(u"Instant"_s, friday + u"11:00 à 11:00"_s)}
        << QStringList{u"form-3a 2024-01-04T23:00:00Z 2024-01-05T23:00:00Z"_s,
                       u"form-3b 2024-01-05T10:00:00Z 2024-01-05T10:00:00Z"_s, stored};
    // The zone id is a text in the VTIMEZONE block and a quoted parameter in the event; the block comes
    // after the event, as some programs write it.
    QTest::newRow("zone id with a text escape")
        << inCalendar({"BEGIN:VEVENT", "UID:form-4", "SUMMARY:Kuala Lumpur",
                       "DTSTART;TZID=\"Kuala Lumpur, Singapore\":20240105T100000",
                       "DTEND;TZID=\"Kuala Lumpur, Singapore\":20240105T110000", "END:VEVENT", "BEGIN:VTIMEZONE",
                       "TZID:Kuala Lumpur\\, Singapore", "BEGIN:STANDARD", "DTSTART:16010101T000000",
                       "TZOFFSETFROM:+0800", "TZOFFSETTO:+0800", "END:STANDARD", "END:VTIMEZONE"})
        << QStringList{confirm(u"Kuala Lumpur"_s, friday + u"03:00 à 04:00"_s)}
        << QStringList{u"form-4 2024-01-05T02:00:00Z 2024-01-05T03:00:00Z"_s, stored};
    // Folds cut "é" (two bytes), "€" (three) and "📅" (four) between their bytes.
    QTest::newRow("fold inside a character")
        << inCalendar({"BEGIN:VEVENT", "UID:form-5",
                       "SUMMARY:R\xC3\r\n \xA9union \xC3\xA9quipe \xE2\x82\r\n\t\xAC \xF0\r\n \x9F\x93\x85",
                       "DTSTART:20240105T100000Z", "DTEND:20240105T110000Z", "END:VEVENT"})
        << QStringList{confirm(u"Réunion équipe € 📅"_s, friday + u"11:00 à 12:00"_s)}
        << QStringList{u"form-5 2024-01-05T10:00:00Z 2024-01-05T11:00:00Z"_s, stored};
    // UNTIL without Z is read in the start's zone: 10:00 in New York on the 26th is 15:00 UTC, as
    // the warning's until line shows; the warning comes before the confirmation.
    QTest::newRow("local UNTIL in the start's zone")
        << inCalendar({"BEGIN:VEVENT", "UID:form-6", "SUMMARY:Hebdo", "DTSTART;TZID=America/New_York:20240105T100000",
                       "DTEND;TZID=America/New_York:20240105T110000", "RRULE:FREQ=WEEKLY;UNTIL=20240126T100000",
                       "END:VEVENT"})
        << QStringList{ruleWarning + u"frequency: weekly\n"
                                     u"until: date: 2024-01-26T15:00:00Z, type: dateTime, tzId: America/New_York\n"_s,
                       confirm(u"Hebdo"_s, friday + u"16:00 à 17:00"_s)}
        << QStringList{u"form-6 2024-01-05T15:00:00Z 2024-01-05T16:00:00Z"_s, stored};
    // The cancelled event comes last: its deletion notice follows the reply to the search.
    QTest::newRow("enumerated values in lower case")
        << inCalendar({"BEGIN:VEVENT", "UID:form-7", "SUMMARY:Hebdo", "DTSTART:20240105T100000Z",
                       "DTEND:20240105T110000Z", "RRULE:freq=weekly;byday=mo,Fr;Count=3",
                       "ATTENDEE;PARTSTAT=accepted:mailto:ann@example.com", "END:VEVENT", "BEGIN:VEVENT",
                       "UID:form-cancelled", "SUMMARY:Annulé", "STATUS:cancelled", "DTSTART:20240105T100000Z",
                       "DTEND:20240105T110000Z", "END:VEVENT"})
        << QStringList{ruleWarning + u"byDay: dayOfWeek: monday\nbyDay: dayOfWeek: friday\ncount: 3\n"
                                     u"frequency: weekly\n"_s,
                       confirm(u"Hebdo"_s, friday + u"11:00 à 12:00"_s),
                       u"SUPPRIMER\nAnnulé ? | \nAnnulé\n\n"_s + friday + u"11:00 à 12:00"_s}
        << QStringList{u"form-7 2024-01-05T10:00:00Z 2024-01-05T11:00:00Z"_s};
    // A line of blanks folds into the END line before it; blanks inside texts stay.
    QTest::newRow("blanks around the calendar and after values")
        << "\r\n  \r\n\r\n  " +
               inCalendar({"BEGIN:VEVENT", "UID:form-8a", "SUMMARY:  Blancs  ", "DTSTART:20240105T100000Z ",
                           "DTEND;TZID=Europe/Paris:20240105T120000 \t", "END:VEVENT", "   ", "", "BEGIN:VEVENT",
                           "UID:form-8b", "SUMMARY:Après", "DTSTART:20240105T120000Z", "DTEND:20240105T130000Z",
                           "END:VEVENT"}) +
               "\r\n \r\n"
        << QStringList{confirm(u"  Blancs  "_s, friday + u"11:00 à 12:00"_s),
                       confirm(u"Après"_s, friday + u"13:00 à 14:00"_s)}
        << QStringList{u"form-8a 2024-01-05T10:00:00Z 2024-01-05T11:00:00Z"_s,
                       u"form-8b 2024-01-05T12:00:00Z 2024-01-05T13:00:00Z"_s, stored};
    // Events with no VCALENDAR around them are each imported as usual.
    QTest::newRow("events without a calendar")
        << icsFile({"BEGIN:VEVENT", "UID:form-9a", "SUMMARY:Seul", "DTSTART:20240105T100000Z", "DTEND:20240105T110000Z",
                    "END:VEVENT", "BEGIN:VEVENT", "UID:form-9b", "SUMMARY:Voisin", "DTSTART:20240105T120000Z",
                    "DTEND:20240105T130000Z", "END:VEVENT"})
        << QStringList{confirm(u"Seul"_s, friday + u"11:00 à 12:00"_s),
                       confirm(u"Voisin"_s, friday + u"13:00 à 14:00"_s)}
        << QStringList{u"form-9a 2024-01-05T10:00:00Z 2024-01-05T11:00:00Z"_s,
                       u"form-9b 2024-01-05T12:00:00Z 2024-01-05T13:00:00Z"_s, stored};
}

void TestImportRealForms::importsFormsOfOtherPrograms()
{
    QFETCH(QByteArray, ics);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, calendar);

    // Read whole, and in pieces cut everywhere: the same events.
    const QStringList whole = importView(readWhole(ics));
    // Pieces of 1, 2, 3 and 7 bytes cut inside characters, names and line ends; 64 bytes and the
    // whole size cover larger reads, the last with one piece holding the file.
    for (const qsizetype pieceBytes :
         {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(64), ics.size()})
        QCOMPARE(importView(readInPieces(ics, pieceBytes)), whole);

    QFile file(m_dir.filePath(u"forms.ics"_s));
    // write must report every byte, or the import would read a partial file.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ics) == ics.size());
    file.close();
    // The callback does nothing, so the results are checked only through the service and the
    // scripted dialogs.
    importICSFile(QUrl::fromLocalFile(file.fileName()), [](const QString &) {});

    // Waited on first: the service's content settles once the import is done, and only then are
    // the dialogs counted and compared in order, each as title and message.
    QTRY_COMPARE(calendarEvents(), calendar);
    QTRY_COMPARE(m_dialogs->shown().size(), dialogs.size());
    QStringList shown;
    for (const auto &dialog : m_dialogs->shown())
        shown.append(dialog.title + u" | "_s + dialog.message);
    QCOMPARE(shown, dialogs);
}

QTEST_MAIN(TestImportRealForms)
#include "tst_importrealforms.moc"
