/*
 * Checks the iCalendar parser against a corpus of sample files from other projects, kept under the
 * test data folder. corpusIsComplete first makes sure the corpus itself is intact.
 * readsEveryFile_data yields one row per corpus file, and two tests share those rows:
 * readsEveryFile parses each file as stored and with CR LF line ends under a time bound, and
 * agreesWithLibical compares each file's events with libical's reading when the build has libical.
 * The other slots pin down fields of particular files. For the libical comparison, both readers
 * reduce each event to UID, summary and UTC start as one text line, and libicalFaults says which
 * of those fields to skip for which file.
 */
#include "ICDateFormatter.h"
#include "ICParser.h"
#include "ICWindowsZones.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#ifdef KOVELA_HAVE_LIBICAL
#include <libical/ical.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Root of the corpus; tests name their files relative to it as folder/file.
const QString corpusDir = QStringLiteral(KOVELA_TEST_DATA "/ics-corpus");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array instead of failing here, so the calling
    // test sees empty text or an empty manifest.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// As the importer hands it over: the file decoded as UTF-8.
QString readCorpus(const QString &name)
{
    // QString::fromUtf8 replaces invalid UTF-8 sequences instead of refusing the text, so every
    // file reaches the parser.
    return QString::fromUtf8(readBytes(corpusDir + u'/' + name));
}

// Several projects keep their samples with bare line feeds; the same text with the CR LF line ends
// of the format must read alike.
QString withCrLf(const QString &text)
{
    QString out = text;
    // Turning existing CR LF into LF first keeps files that already use CR LF from becoming CR CR
    // LF. For example, "A\r\nB\n" becomes "A\nB\n" and then "A\r\nB\r\n".
    out.replace(u"\r\n"_s, u"\n"_s);
    out.replace(u'\n', u"\r\n"_s);
    return out;
}

std::optional<ICalendar> parse(const QString &text)
{
    // An empty optional means the parser found no calendar in the text.
    return ICParser::parseCalendar(text);
}

QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    // Seconds are always zero; callers that need them add them with addSecs.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpusIsComplete();
    void readsEveryFile_data();
    void readsEveryFile();
    void readsOutlookWindowsZones();
    void readsFoldedLinesAndEscapes();
    void readsNonAsciiText();
    void skipsAlarmLinesAndEmptyValues();
    void readsFoldedAttendeesAndExtensions();
    void readsFilesWithoutProductId();
    void agreesWithLibical_data();
    void agreesWithLibical();
};

void TestCorpus::corpusIsComplete()
{
    // Every file of the manifest is here with its size: a checkout that rewrote line ends fails.
    const QList<QByteArray> manifest = readBytes(corpusDir + u"/MANIFEST.txt"_s).split('\n');
    // Counting the rows lets an empty or missing manifest fail the final check instead of passing
    // with nothing verified.
    int listed = 0;
    for (const QByteArray &line : manifest) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A row is a relative path and a byte size separated by a tab. Any further columns are
        // ignored.
        const QList<QByteArray> columns = line.split('\t');
        QVERIFY(columns.size() >= 2);
        const QFileInfo info(corpusDir + u'/' + QString::fromUtf8(columns[0]));
        QVERIFY2(info.isFile(), columns[0].constData());
        // The size must match to the byte. Converting LF to CR LF adds one byte per line, so such
        // a checkout fails here.
        QCOMPARE(info.size(), columns[1].toLongLong());
        ++listed;
    }
    // The manifest must list at least 100 files.
    QVERIFY(listed >= 100);
}

void TestCorpus::readsEveryFile_data()
{
    QTest::addColumn<QString>("name");
    const QDir root(corpusDir);
    // Each subfolder is one source project, and each of its files becomes a row named folder/file.
    // LICENSES holds no calendars, so it is skipped.
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == u"LICENSES")
            continue;
        // Sorting by name keeps the row order, and so the test output, stable between runs.
        for (const QString &file : QDir(root.filePath(folder)).entryList(QDir::Files, QDir::Name)) {
            const QString name = folder + u'/' + file;
            QTest::newRow(name.toUtf8().constData()) << name;
        }
    }
}

void TestCorpus::readsEveryFile()
{
    QFETCH(QString, name);
    const QString text = readCorpus(name);
    QElapsedTimer timer;
    timer.start();
    // Both as stored and with CR LF line ends, so every file also goes through the block builders.
    const std::optional<ICalendar> stored = parse(text);
    const std::optional<ICalendar> crlf = parse(withCrLf(text));
    // The one-second bound covers both parses together.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    // Only the CR LF reading is checked for content: each of its events must carry a valid stamp.
    // The parser fills the stamp with the current time when DTSTAMP is missing or unreadable.
    if (crlf) {
        for (const ICEvent &event : crlf->events)
            QVERIFY(event.dtStamp.isValid());
    }
    // The stored-text parse is only timed. Nothing is required of its result.
    Q_UNUSED(stored);
}

void TestCorpus::readsOutlookWindowsZones()
{
    const std::optional<ICalendar> calendar =
        parse(QString::fromUtf8(readBytes(QStringLiteral(KOVELA_TEST_DATA "/icalendar/outlook-windows-zones.ics"))));
    QVERIFY(calendar);
    QCOMPARE(calendar->productId.productIdentifierSegments(),
             (QStringList{u"Microsoft Corporation"_s, u"Outlook 16.0 MIMEDIR"_s, u"EN"_s}));
    QCOMPARE(calendar->method, std::optional(u"PUBLISH"_s));
    QCOMPARE(calendar->timeZones.size(), 1);
    QCOMPARE(calendar->timeZones.first().timeZoneId, u"Romance Standard Time"_s);
    // The block is kept under its id, but neither a standard nor a daylight part is built for it.
    QVERIFY(!calendar->timeZones.first().standard && !calendar->timeZones.first().daylight);
    QCOMPARE(calendar->events.size(), 3);

    // Windows zone names are unknown to the zone database: read in the current zone (Paris here).
    const ICEvent &review = calendar->events[0];
    // With Paris as the current zone, 09:00 UTC on 16 January is 10:00 wall-clock time (UTC+1 in
    // winter).
    QCOMPARE(review.dtStart->date, utc(2024, 1, 16, 9));
    // The Windows name stays in tzId even though the instant was computed in the system zone.
    QCOMPARE(review.dtStart->tzId, std::optional(u"Romance Standard Time"_s));
    QCOMPARE(review.dtEnd->date, utc(2024, 1, 16, 10, 30));
    QCOMPARE(review.summary, std::optional(u"Revue projet 24-017 •• Conception"_s));
    QCOMPARE(review.location, std::optional(u"Salle Vénus (2e étage)"_s));
    QCOMPARE(review.organizer, std::optional(u"mailto:marie.dupont@example.com"_s));
    QVERIFY(review.description->startsWith(u"Ordre du jour :\n- point budget, planning; risques\n"_s));
    QVERIFY(review.description->contains(
        u"Rejoindre : https://teams.microsoft.com/l/meetup-join/19%3ameeting_NjQ4%40thread.v2/0\n"_s));
    // Only the length of the long UID is checked.
    QCOMPARE(review.uid.size(), 112);
    QCOMPARE(review.priority, std::optional<qint64>(5));
    QCOMPARE(review.nonStandardProperties->value(u"X-MICROSOFT-CDO-BUSYSTATUS"_s), u"BUSY"_s);
    QCOMPARE(review.attendees->size(), 2);
    QCOMPARE(review.attendees->at(0).cname, std::optional(u"Jean Martin"_s));
    QCOMPARE(review.attendees->at(0).participationStatus, std::optional(ParticipationStatus::needsAction));
    // The quotes of this CN are kept in the value.
    QCOMPARE(review.attendees->at(1).cname, std::optional(u"\"Dupont, Marie\""_s));

    // The summary after the alarm is the event's; the zone id is read without its quotes.
    const ICEvent &weekly = calendar->events[1];
    QCOMPARE(weekly.summary, std::optional(u"Point hebdo"_s));
    QCOMPARE(weekly.dtStart->tzId, std::optional(u"W. Europe Standard Time"_s));
    // 13:00 UTC on 20 March is 14:00 in Paris, still UTC+1 before the change on 31 March.
    QCOMPARE(weekly.dtStart->date, utc(2024, 3, 20, 13));
    QCOMPARE(weekly.recurrenceRule->until()->date, utc(2024, 6, 26, 12));
    QCOMPARE(weekly.recurrenceRule->byDay(),
             std::optional(QList<ICRRule::Day>{ICRRule::Day::every(ICRRule::DayOfWeek::wednesday)}));
    QCOMPARE(weekly.recurrenceRule->startOfWorkweek(), std::optional(ICRRule::DayOfWeek::monday));

    const ICEvent &holiday = calendar->events[2];
    QCOMPARE(holiday.status, std::optional(u"CANCELLED"_s));
    // An all-day start is local midnight of the system zone, not a UTC instant.
    QCOMPARE(holiday.dtStart->type, DateTimeType::date);
    QCOMPARE(holiday.dtStart->date, QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
}

void TestCorpus::readsFoldedLinesAndEscapes()
{
    // Names and values folded onto the next line, escapes of texts read.
    const std::optional<ICalendar> calendar =
        parse(readCorpus(u"kcalendarcore/autotests__data__Compat__KOrganizer_3.1a.ics"_s));
    QVERIFY(calendar);
    QCOMPARE(calendar->productId.raw, u"-//K Desktop Environment//NONSGML KOrganizer 3.1//EN"_s);
    QCOMPARE(calendar->events.size(), 2);
    const ICEvent *event = &calendar->events[0];
    QCOMPARE(event->uid, u"KOrganizer-676656311.951"_s);
    // The expected text is the unescaped form, with real newlines, one backslash, a comma and a
    // semicolon.
    QCOMPARE(event->description, std::optional(u"Can you spell utf8?\nÄÖÜäöüß\nCan you escape?\nSlash:/,"
                                               u"Backslash:\\,Quotes:\"\nComma:,\nSemicolon:;"_s));
    QCOMPARE(event->summary, std::optional(u"Umlaut test aäöüßÄÖÜ - does it work?"_s));
    QCOMPARE(event->organizer, std::optional(u"MAILTO:nobody@nowhere"_s));
    QCOMPARE(event->priority, std::optional<qint64>(3));
    // CREATED carries seconds, so 23 seconds are added to the helper's value.
    QCOMPARE(event->dtCreated, std::optional(utc(2003, 12, 13, 21, 51).addSecs(23)));
    const ICEvent &weekly = calendar->events[1];
    QCOMPARE(
        weekly.description,
        std::optional(u"Recur Mon, Tue, Wed six times\nThis doesn't seem to be correctly handled by the view.\n"_s));
    QCOMPARE(weekly.recurrenceRule->byDay()->size(), 3);
    QCOMPARE(weekly.recurrenceRule->count(), std::optional<qint64>(6));

    const std::optional<ICalendar> apple =
        parse(withCrLf(readCorpus(u"kcalendarcore/autotests__data__Compat__AppleICal_1.5.ics"_s)));
    QVERIFY(apple);
    // The product id keeps its escaped comma exactly as written, unlike the decoded text
    // properties.
    QCOMPARE(apple->productId.raw, u"-//Apple Computer\\, Inc//iCal 1.5//EN"_s);
    QCOMPARE(apple->events.size(), 14); // the to-dos are not events
    QCOMPARE(apple->events[0].dtStart->date, utc(2003, 10, 29, 8));
    // RECURRENCE-ID keeps its own TZID.
    QCOMPARE(apple->events[1].recurrenceId->tzId, std::optional(u"Europe/Paris"_s));
}

void TestCorpus::readsNonAsciiText()
{
    const std::optional<ICalendar> calendar = parse(
        readCorpus(u"python-icalendar/src__icalendar__tests__calendars__created_calendar_with_unicode_fields.ics"_s));
    QVERIFY(calendar);
    QCOMPARE(calendar->productId.productIdentifierSegments(),
             (QStringList{u"Plönë.org"_s, u"NONSGML plone.app.event"_s, u"EN"_s}));
    QCOMPARE(calendar->events.size(), 3);
    QCOMPARE(calendar->events[0].summary, std::optional(u"Non-ASCII Test: ÄÖÜ äöü €"_s));
    QCOMPARE(calendar->events[0].location, std::optional(u"Tribstrül"_s));
    QCOMPARE(calendar->events[0].dtStart->date, utc(2010, 10, 10, 10));
    // A missing UID gives an empty string rather than an absent value, because uid is a plain
    // QString.
    QCOMPARE(calendar->events[2].uid, QString());
    QCOMPARE(calendar->events[2].description, std::optional(u"äöüßÄÖÜ"_s));
}

void TestCorpus::skipsAlarmLinesAndEmptyValues()
{
    const std::optional<ICalendar> calendar = parse(withCrLf(readCorpus(u"ical.js/samples__blank_description.ics"_s)));
    QVERIFY(calendar);
    QCOMPARE(calendar->calendarScale, std::optional(u"GREGORIAN"_s));
    QCOMPARE(calendar->timeZones.size(), 1);
    QCOMPARE(calendar->timeZones.first().timeZoneId, u"America/Los_Angeles"_s);
    // X-LIC-LOCATION is kept among the zone's non-standard properties.
    QCOMPARE(calendar->timeZones.first().nonStandardProperties->value(u"X-LIC-LOCATION"_s), u"America/Los_Angeles"_s);
    const std::optional<ICEvent> event = calendar->singleEvent();
    QVERIFY(event);
    QCOMPARE(event->summary, std::optional(u"Really long event name thing"_s));
    // "DESCRIPTION:" and "LOCATION:" have no value; the alarm's own DESCRIPTION is not the event's.
    QVERIFY(!event->description);
    QVERIFY(!event->location);
    // attendees must be present, as an empty list, for this dereference to be valid.
    QVERIFY(event->attendees->isEmpty());
    // 13:00 UTC on 30 June 2012 is 06:00 in Los Angeles (UTC-7 in summer).
    QCOMPARE(event->dtStart->date, utc(2012, 6, 30, 13));
    QCOMPARE(event->dtStart->tzId, std::optional(u"America/Los_Angeles"_s));
    // SEQUENCE reads as a present zero, which is distinct from an absent value.
    QCOMPARE(event->sequence, std::optional<qint64>(0));
}

void TestCorpus::readsFoldedAttendeesAndExtensions()
{
    const QString text = readCorpus(u"ical.js/samples__google_birthday.ics"_s);
    // Stored with bare line feeds, read as with CR LF.
    const std::optional<ICalendar> calendar = parse(text);
    QVERIFY(calendar);
    // The bare-LF and CR LF readings must compare equal under ICalendar's operator==.
    QCOMPARE(*calendar, *parse(withCrLf(text)));
    QVERIFY(calendar->events.size() >= 3);
    const ICEvent &first = calendar->events[0];
    QCOMPARE(first.dtStart->type, DateTimeType::date);
    QCOMPARE(first.recurrenceRule->count(), std::optional<qint64>(1));
    QCOMPARE(first.recurrenceRule->interval(), std::optional<qint64>(1));
    QCOMPARE(first.attendees->size(), 1);
    const ICAttendee &contacts = first.attendees->first();
    QCOMPARE(contacts.cname, std::optional(u"Contacts"_s));
    QCOMPARE(contacts.email, std::optional(u"4dhmurjkc5hn8sq0ctp6utbg5pr2sor1dhimsp31e8n6errfctm6abj3dtmg@virtual"_s));
    // Attendee parameters the parser does not model end up in the attendee's
    // nonStandardProperties.
    QCOMPARE(contacts.nonStandardProperties->value(u"X-NUM-GUESTS"_s), u"0"_s);
    const ICEvent &second = calendar->events[1];
    QCOMPARE(second.nonStandardProperties->value(u"X-GOOGLE-CALENDAR-CONTENT-ICON"_s),
             u"https://calendar.google.com/googlecalendar/images/cake.gif"_s);
    QCOMPARE(second.recurrenceId->type, DateTimeType::date);
    // Recurrence exceptions share their series' UID, and so compare equal.
    QVERIFY(!(first == second));
    QVERIFY(second == calendar->events[2]);
}

void TestCorpus::readsFilesWithoutProductId()
{
    // No PRODID, a quoted zone id with a colon, the zone defined in the file only.
    const std::optional<ICalendar> brasilia = parse(readCorpus(
        u"python-icalendar/src__icalendar__tests__calendars__issue_237_fail_to_parse_timezone_with_non_ascii_tzid.ics"_s));
    QVERIFY(brasilia);
    QCOMPARE(brasilia->events.size(), 1);
    // The quotes around the TZID are removed, and its colon does not end the parameters.
    QCOMPARE(brasilia->events[0].dtStart->tzId, std::optional(u"(UTC-03:00) Brasília"_s));
    // 16:30 UTC comes from the file's own VTIMEZONE, since no database zone has this id.
    QCOMPARE(brasilia->events[0].dtStart->date, utc(2017, 5, 11, 16, 30));
    QCOMPARE(brasilia->events[0].dtEnd->date, utc(2017, 5, 11, 17));
    const std::optional<ICalendar> empty = parse(readCorpus(u"ical.js/test__parser__tzid_with_gmt.ics"_s));
    // The file still yields a calendar, just one with no events.
    QVERIFY(empty && empty->events.isEmpty());
}

namespace {

// What both readers say of one event: its UID, SUMMARY and start instant ("-" where absent).
struct EventKey
{
    // Empty on both sides when the event has no UID.
    QString uid;
    QString summary;
    QString start;

    // Putting the fields on one line lets a failing QCOMPARE show both readers' values side by
    // side.
    QString text() const { return uid + u" | "_s + summary + u" | "_s + start; }
};

QString instantText(const QDateTime &instant)
{
    // Both readers' starts are compared as UTC text with milliseconds. For example, 10:00 in Paris
    // on 15 January becomes 2024-01-15T09:00:00.000Z.
    return instant.isValid() ? instant.toUTC().toString(Qt::ISODateWithMs) : u"-"_s;
}

// The start as the import uses it: a Windows zone name, read as wall-clock time of the current zone,
// moved into the zone it names.
QDateTime importedStart(const ICDateTime &start)
{
    // The parsed instant is returned unchanged unless tzId is a Windows name that timeZoneFromId
    // cannot resolve.
    if (!start.tzId || !isWindowsZoneName(*start.tzId) || timeZoneFromId(*start.tzId))
        return start.date;
    // The first row whose Windows name matches tzId decides the zone.
    for (const ICWindowsZone &row : windowsZoneRows()) {
        if (QLatin1StringView(row.windows) == *start.tzId) {
            const QTimeZone zone(row.iana);
            // The parser read the wall-clock time in the system zone. Recovering that local date
            // and time and rebuilding it in the mapped zone gives the instant the import uses. For
            // example, 10:00 read at UTC+1 gives 09:00 UTC; rebuilt in a UTC-5 zone it becomes
            // 10:00 there, which is 15:00 UTC.
            const QDateTime local = start.date.toTimeZone(QTimeZone::systemTimeZone());
            return QDateTime(local.date(), local.time(), zone);
        }
    }
    // A Windows name without a row keeps the system-zone reading.
    return start.date;
}

QList<EventKey> ourEvents(const ICalendar &calendar)
{
    QList<EventKey> keys;
    // A missing summary or start is rendered as "-", the same way libicalEvent renders it.
    for (const ICEvent &event : calendar.events)
        keys.append({event.uid, event.summary.value_or(u"-"_s),
                     event.dtStart ? instantText(importedStart(*event.dtStart)) : u"-"_s});
    return keys;
}

#ifdef KOVELA_HAVE_LIBICAL
EventKey libicalEvent(icalcomponent *event)
{
    const char *uid = icalcomponent_get_uid(event);
    const char *summary = icalcomponent_get_summary(event);
    const icaltimetype start = icalcomponent_get_dtstart(event);
    QDateTime instant;
    // A null time, meaning no usable DTSTART, leaves instant invalid, and instantText then renders
    // it as "-".
    if (!icaltime_is_null_time(start)) {
        const QDate day(start.year, start.month, start.day);
        // UTC times get libical's UTC zone explicitly. Other times use the zone attached to the
        // time, and that zone is null for floating times.
        const icaltimezone *zone = icaltime_is_utc(start) ? icaltimezone_get_utc_timezone() : start.zone;
        // Dates and floating times are placed in the system zone, the same as the parser does.
        if (icaltime_is_date(start))
            instant = QDateTime(day, QTime(0, 0), QTimeZone::systemTimeZone()); // a day of the reader
        else if (!zone)
            instant = QDateTime(day, QTime(start.hour, start.minute, start.second),
                                QTimeZone::systemTimeZone()); // floating: the reader's time
        else
            instant = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(start, zone), Qt::UTC);
    }
    // A null UID becomes an empty string and a null summary becomes "-", matching ourEvents.
    return {uid ? QString::fromUtf8(uid) : QString(), summary ? QString::fromUtf8(summary) : u"-"_s,
            instantText(instant)};
}

// The events libical finds in its calendars and beside them, in file order.
void collectLibicalEvents(icalcomponent *component, QList<EventKey> &keys, bool &calendarSeen)
{
    // Only VEVENT children are taken. Nested VCALENDARs are walked recursively and set
    // calendarSeen, while other components, such as VTODO, are passed over along with their
    // children.
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(child) == ICAL_VEVENT_COMPONENT) {
            keys.append(libicalEvent(child));
        } else if (icalcomponent_isa(child) == ICAL_VCALENDAR_COMPONENT) {
            calendarSeen = true;
            collectLibicalEvents(child, keys, calendarSeen);
        }
    }
}

// Nothing when libical finds no calendar in the text.
std::optional<QList<EventKey>> libicalEvents(const QByteArray &bytes)
{
    // libical returns either a single VCALENDAR or an XROOT that wraps several top-level
    // components.
    icalcomponent *root = icalparser_parse_string(bytes.constData());
    if (!root)
        return std::nullopt;
    QList<EventKey> keys;
    bool calendarSeen = icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT;
    // A root of any other kind is treated as no calendar.
    if (calendarSeen || icalcomponent_isa(root) == ICAL_XROOT_COMPONENT)
        collectLibicalEvents(root, keys, calendarSeen);
    // Freeing the tree is safe for the keys, because fromUtf8 has already copied every string into
    // QStrings.
    icalcomponent_free(root);
    // An XROOT with no VCALENDAR inside also counts as no calendar.
    if (!calendarSeen)
        return std::nullopt;
    return keys;
}
#endif

// Where libical reads something other than RFC 5545 says: the field it gets wrong in a file, and why.
// That field is not compared there; the rest of the file is.
struct LibicalFault
{
    const char *file;
    // Space-separated names out of start, summary and uid. agreesWithLibical finds them by
    // substring.
    const char *field;
    const char *reason;
};

// A file can appear in several rows, one per group of fields, as process-calendar does.
const LibicalFault libicalFaults[] = {
    {"kcalendarcore/autotests__data__Compat__AppleICal_1.5.ics", "start",
     "TZID Europe/Paris is a zone of the database, which comes first; libical takes the file's VTIMEZONE "
     "of that id, which has no DTSTART and offsets without sign (3.6.5, 3.3.14), and reads UTC times"},
    {"libical/src__Net-ICal-Libical__test-data__rfc2446.ics", "summary uid",
     "SUMMARY: Bastille Day: the value is everything after the colon (3.1), its leading blank included; "
     "libical drops the blank"},
    {"libical/test-data__2446.ics", "summary uid", "a leading blank of the value dropped, as above"},
    {"libical/test-data__large.ics", "summary uid", "a leading blank of the value dropped, as above"},
    {"libical/src__test__outgoing.ics", "summary", "a leading blank of the value dropped, as above"},
    {"libical/test-data__incoming.ics", "summary", "a leading blank of the value dropped, as above"},
    {"libical/test-data__process-calendar.ics", "summary", "a leading blank of the value dropped, as above"},
    {"libical/test-data__process-incoming.ics", "summary", "a leading blank of the value dropped, as above"},
    {"libical/test-data__process-calendar.ics", "start",
     "DTSTART:19970701T13000Z has five digits of time, no DATE-TIME (3.3.5); libical reads 11:00 UTC"},
    {"libical/test-data__process-incoming.ics", "start", "DTSTART:19970701T13000Z, as above"},
    {"python-icalendar/src__icalendar__tests__calendars__issue_313_globally_unique_tzid.ics", "start",
     "the file defines none of its TZIDs (3.2.19 requires a VTIMEZONE for each); a leading \"/\" marks a "
     "globally unique id (3.2.19), here Mozilla's for America/New_York, which libical reads as floating time, "
     "six hours off; it resolves only its own prefix"},
};

} // namespace

void TestCorpus::agreesWithLibical_data()
{
    // Uses the same rows as readsEveryFile, so every corpus file is compared.
    readsEveryFile_data();
}

void TestCorpus::agreesWithLibical()
{
#ifndef KOVELA_HAVE_LIBICAL
    QSKIP("libical is not installed");
#else
    QFETCH(QString, name);
    // libical reads the raw bytes, and the parser reads the same bytes decoded as UTF-8.
    const QByteArray bytes = readBytes(corpusDir + u'/' + name);
    const std::optional<QList<EventKey>> theirs = libicalEvents(bytes);
    if (!theirs)
        return; // libical finds no calendar: nothing to agree on
    const std::optional<ICalendar> calendar = parse(QString::fromUtf8(bytes));
    QVERIFY(calendar);
    QList<EventKey> ours = ourEvents(*calendar);
    // The lists are compared index by index below, so both readers must find the same number of
    // events, in file order.
    QCOMPARE(ours.size(), theirs->size());
    // For a file listed here, each named field of every event is replaced with libical's value, so
    // only the remaining fields are actually compared.
    for (const LibicalFault &fault : libicalFaults) {
        if (name != QLatin1StringView(fault.file))
            continue;
        for (qsizetype i = 0; i < ours.size(); ++i) {
            const QLatin1StringView fields(fault.field);
            if (fields.contains("start"_L1))
                ours[i].start = theirs->at(i).start;
            if (fields.contains("summary"_L1))
                ours[i].summary = theirs->at(i).summary;
            if (fields.contains("uid"_L1))
                ours[i].uid = theirs->at(i).uid;
        }
    }
    for (qsizetype i = 0; i < ours.size(); ++i)
        QCOMPARE(ours[i].text(), theirs->at(i).text());
#endif
}

// Runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestCorpus)
#include "tst_iccorpus.moc"
