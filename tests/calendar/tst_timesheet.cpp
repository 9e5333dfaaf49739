/*
 * Checks how a week of calendar events becomes tab-separated timesheet text, and how
 * buildTimesheet hands that text to the clipboard and to a dialog. Each data row is turned into
 * Event values by toEvents and passed to timesheetText or buildTimesheet. Billing numbers come
 * from the current EntityData's factu map and from the user entity stored in the preferences. The
 * defaults file lives in a temporary directory for the whole run. After every test, cleanup clears
 * the entity data, the userEntity default and the forced zone, so no row sees another row's state.
 */
#include "Clock.h"
#include "Defaults.h"
#include "EntityData.h"
#include "RecordingClipboard.h"
#include "ScriptedDialogs.h"
#include "Timesheet.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kovela;
using kovela::test::RecordingClipboard;
using kovela::test::ScriptedDialogs;

using QStringMap = QMap<QString, QString>;

namespace {

// The fields of an event that the timesheet reads.
struct WeekEvent
{
    QString title;
    QString start;
    QString end;
    // Left unset unless a row overrides the activity or number read from the title; toEvents
    // copies both unchanged.
    std::optional<QString> activite = std::nullopt;
    std::optional<QString> numero = std::nullopt;
};

// Builds one default Event per WeekEvent, in list order; row 'two activities' shows that this
// order decides the order of the lines.
QList<Event> toEvents(const QList<WeekEvent> &week)
{
    QList<Event> events;
    for (const WeekEvent &item : week) {
        Event event;
        event.title = item.title;
        event.start_dt = item.start;
        event.end_dt = item.end;
        event.activite = item.activite;
        event.numero = item.numero;
        events.append(event);
    }
    return events;
}

// Expected text of one line. Cell 0 is the billing number, 1 the title, 2 the activity, and 3 to 7
// Monday to Friday. Cell 9 holds, in some rows, the full title of another entity's project. Cell 8
// is empty in every row here, and an empty QString cell leaves nothing between two tabs.
QString line(const QStringList &cells)
{
    return cells.join(u'\t');
}

// Week of Monday 8 September 2025, Paris summer time.
const QString monday9 = u"2025-09-08T09:00:00+0200"_qs;
const QString monday10 = u"2025-09-08T10:00:00+0200"_qs;

// Where the user's entity stands when the timesheet is copied.
enum class Settings {
    loaded,        // the entity's settings file was read
    loadedWithout, // read, but it gives no billing number for the other entity
    pending,       // the settings are in force, their file not read yet
    absent,        // no settings in force (not signed in to Dropbox): only the stored entity
};

// Dialog message after every copy; settingsMissing extends it when another entity's billing number
// could not be known.
const QString copied = u"Les heures sont copiées dans le presse-papier"_qs;
const QString settingsMissing = copied + u"\n\nLes numéros de facturation des projets de l'autre entité manquent : "
                                         u"connectez-vous à Dropbox pour les obtenir."_qs;

} // namespace

// Registers Settings so QTest::addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Settings)

Q_DECLARE_METATYPE(QList<WeekEvent>)

class TestTimesheet : public QObject
{
    Q_OBJECT

private:
    // Holds the Kovela.conf defaults file, so preferences the tests write land in a directory that
    // is removed with this object.
    QTemporaryDir m_settings;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        setDefaultsFileForTesting(m_settings.filePath(u"Kovela.conf"_qs));
    }

    void cleanupTestCase() { setDefaultsFileForTesting(QString()); }

    // Runs after each test function, so every data row starts with no entity data, no stored
    // entity and the default zone.
    void cleanup()
    {
        setCurrentEntityData(nullptr);
        defaults().remove(u"userEntity"_qs);
        Clock::setZoneForTesting(std::nullopt);
    }

    void buildsLines_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("entity"); // empty: no entity settings at all
        QTest::addColumn<QStringMap>("factu");
        QTest::addColumn<QList<WeekEvent>>("week");
        QTest::addColumn<QString>("text");

        const QString paris = u"Europe/Paris"_qs;
        // Maps the other entity's prefix BZK to the number billed under QMX, the entity most rows
        // use.
        const QStringMap factu{{u"BZK"_qs, u"QMX9000001"_qs}};
        const QString otherProject = u"BZK1234567 - Refonte •• Création ••"_qs;

        // With entity QMX, the BZK project takes QMX9000001 from factu in cell 0, keeps its own
        // number in the title cell and repeats the whole title in cell 9.
        QTest::newRow("project of the other entity")
            << paris << u"QMX"_qs << factu << QList<WeekEvent>{{otherProject, monday9, monday10}}
            << line({u"QMX9000001"_qs,
                     u"BZK1234567 - Refonte "_qs,
                     u"Création"_qs,
                     u"01:00"_qs,
                     {},
                     {},
                     {},
                     {},
                     {},
                     otherProject});
        // For an own project, the number moves to cell 0 and the dash goes, leaving ' Refonte '
        // with both of its spaces.
        QTest::newRow("own project")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"QMX1234567 - Refonte •• Création ••"_qs, monday9, monday10}}
            << line({u"QMX1234567"_qs, u" Refonte "_qs, u"Création"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        // Without a number, cell 0 stays empty and the dash between words is dropped: 'Réunion -
        // interne' gives 'Réunion interne '.
        QTest::newRow("no project number")
            << paris << u"QMX"_qs << factu << QList<WeekEvent>{{u"Réunion - interne •• Suivi ••"_qs, monday9, monday10}}
            << line({{}, u"Réunion interne "_qs, u"Suivi"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        // Monday holds 60 + 30 minutes, shown as 01:30, and Tuesday 45 minutes; the two Monday
        // events share a line even though they are not adjacent.
        QTest::newRow("same line summed per day")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Point"_qs, monday9, monday10},
                                {u"Point"_qs, u"2025-09-09T14:00:00+0200"_qs, u"2025-09-09T14:45:00+0200"_qs},
                                {u"Point"_qs, u"2025-09-08T16:00:00+0200"_qs, u"2025-09-08T16:30:00+0200"_qs}}
            << line({{}, u"Point"_qs, {}, u"01:30"_qs, u"00:45"_qs, {}, {}, {}, {}, {}});
        // One title with two activities gives two lines. Suivi comes first because its first event
        // does, and its two one-hour events add up to 02:00.
        QTest::newRow("two activities, order of first events")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Point •• Suivi ••"_qs, monday9, monday10},
                                {u"Point •• Création ••"_qs, monday9, monday10},
                                {u"Point •• Suivi ••"_qs, monday9, monday10}}
            << line({{}, u"Point "_qs, u"Suivi"_qs, u"02:00"_qs, {}, {}, {}, {}, {}, {}}) + u'\n' +
                   line({{}, u"Point "_qs, u"Création"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        // A Friday event from 23:00 to 01:00 puts all of its 02:00 in Friday's cell 7, and none on
        // Saturday.
        QTest::newRow("whole duration to the day of the start")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Astreinte"_qs, u"2025-09-12T23:00:00+0200"_qs, u"2025-09-13T01:00:00+0200"_qs}}
            << line({{}, u"Astreinte"_qs, {}, {}, {}, {}, {}, u"02:00"_qs, {}, {}});
        // A Saturday event still yields its line, with every day cell empty.
        QTest::newRow("saturday has no cell")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Salon"_qs, u"2025-09-13T10:00:00+0200"_qs, u"2025-09-13T12:00:00+0200"_qs}}
            << line({{}, u"Salon"_qs, {}, {}, {}, {}, {}, {}, {}, {}});
        // The event's activite field fills cell 2, while the title's marked activity stays in cell
        // 1 with the markers removed.
        QTest::newRow("custom activity wins over the title's")
            << paris << u"QMX"_qs << factu << QList<WeekEvent>{{u"X •• Création ••"_qs, monday9, monday10, u"Suivi"_qs}}
            << line({{}, u"X Création"_qs, u"Suivi"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        // A numero field of the other entity gets QMX9000001 just as a number in the title would.
        // Cell 9 is rebuilt as number, ' - ' and title.
        QTest::newRow("custom number of the other entity")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Refonte"_qs, monday9, monday10, std::nullopt, u"BZK1234567"_qs}}
            << line({u"QMX9000001"_qs, u"Refonte"_qs, {}, u"01:00"_qs, {}, {}, {}, {}, {}, u"BZK1234567 - Refonte"_qs});
        // Without a billing number, cell 2 loses every dash of the title.
        QTest::newRow("no billing number for the other entity")
            << paris << u"QMX"_qs << QStringMap() << QList<WeekEvent>{{otherProject, monday9, monday10}}
            << line({{}, u"BZK1234567 Refonte "_qs, u"Création"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, otherProject});
        // An empty entity column installs no EntityData. Cell 0 stays empty, the dash goes as in
        // the row above, and cell 9 is empty too.
        QTest::newRow("no entity settings: entity taken as empty")
            << paris << QString() << QStringMap() << QList<WeekEvent>{{otherProject, monday9, monday10}}
            << line({{}, u"BZK1234567 Refonte "_qs, u"Création"_qs, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        // Entity BZK takes its own number. 09:00 to 11:10:59 is 2 h 10 min 59 s, shown as 02:10,
        // and the tab and the line break each become a space.
        QTest::newRow("leftover seconds dropped, tabs and line breaks blanked")
            << paris << u"BZK"_qs << QStringMap()
            << QList<WeekEvent>{{u"BZK1234567-A\tB\nC"_qs, monday9, u"2025-09-08T11:10:59+0200"_qs}}
            << line({u"BZK1234567"_qs, u"A B C"_qs, {}, u"02:10"_qs, {}, {}, {}, {}, {}, {}});
        // Both parts truncate toward zero, so a negative duration keeps its sign in each.
        QTest::newRow("end before start counts negative")
            << paris << u"QMX"_qs << factu << QList<WeekEvent>{{u"Point"_qs, monday10, u"2025-09-08T08:30:00+0200"_qs}}
            << line({{}, u"Point"_qs, {}, u"-1:-30"_qs, {}, {}, {}, {}, {}, {}});
        // U+00E9 and e with a combining acute are canonically equivalent, so both events share one
        // line, under the first event's spelling.
        QTest::newRow("equivalent titles share a line")
            << paris << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Caf\u00e9"_qs, monday9, monday10}, {u"Cafe\u0301"_qs, monday9, monday10}}
            << line({{}, u"Caf\u00e9"_qs, {}, u"02:00"_qs, {}, {}, {}, {}, {}, {}});
        // 'demain' cannot be read as a start and an empty end cannot be read either; both events
        // vanish and only Point is counted.
        QTest::newRow("unreadable dates left out") << paris << u"QMX"_qs << factu
                                                   << QList<WeekEvent>{{u"Sans date"_qs, u"demain"_qs, monday10},
                                                                       {u"Sans fin"_qs, monday9, QString()},
                                                                       {u"Point"_qs, monday9, monday10}}
                                                   << line({{}, u"Point"_qs, {}, u"01:00"_qs, {}, {}, {}, {}, {}, {}});
        QTest::newRow("empty week") << paris << u"QMX"_qs << factu << QList<WeekEvent>() << QString();
        // 01:00 on Monday in Paris is still Sunday evening in New York.
        QTest::newRow("day in the current zone")
            << u"America/New_York"_qs << u"QMX"_qs << factu
            << QList<WeekEvent>{{u"Point"_qs, u"2025-09-08T01:00:00+0200"_qs, u"2025-09-08T02:00:00+0200"_qs},
                                {u"Point"_qs, u"2025-09-08T09:00:00+0200"_qs, u"2025-09-08T09:30:00+0200"_qs}}
            << line({{}, u"Point"_qs, {}, u"00:30"_qs, {}, {}, {}, {}, {}, {}});
    }
    // Forces the row's zone and installs an EntityData with the row's factu only when an entity is
    // given. It then compares timesheetText on the converted week with the text column.
    void buildsLines()
    {
        QFETCH(QString, zone);
        QFETCH(QString, entity);
        QFETCH(QStringMap, factu);
        QFETCH(QList<WeekEvent>, week);

        // The weekday of each event is decided in this zone; cleanup restores the default.
        Clock::setZoneForTesting(QTimeZone(zone.toUtf8()));
        if (!entity.isEmpty()) {
            auto data = std::make_shared<EntityData>(entity);
            data->factu = factu;
            setCurrentEntityData(data);
        }
        QTEST(timesheetText(toEvents(week)), "text");
    }

    // buildTimesheet writes to the clipboard before it returns, but shows its alert only once the
    // event loop runs.
    void copiesThenAlertsFromTheEventLoop()
    {
        RecordingClipboard clipboard;
        ScriptedDialogs dialogs;
        setCurrentEntityData(std::make_shared<EntityData>(u"QMX"_qs));

        buildTimesheet(toEvents({{u"QMX1234567 - Refonte"_qs, monday9, monday10}}));

        QCOMPARE(clipboard.writes(),
                 QStringList{line({u"QMX1234567"_qs, u" Refonte"_qs, {}, u"01:00"_qs, {}, {}, {}, {}, {}, {}})});
        QVERIFY(dialogs.shown().isEmpty()); // queued, not shown inside the call
        // Spins the event loop until the queued dialog appears or the QTRY timeout ends.
        QTRY_COMPARE(dialogs.shown().size(), 1);
        const auto &shown = dialogs.shown().constFirst();
        QCOMPARE(shown.title, u"Feuilles d'heures"_qs);
        QCOMPARE(shown.message, u"Les heures sont copiées dans le presse-papier"_qs);
        QCOMPARE(shown.buttons, QStringList{u"OK"_qs});
    }

    // Crosses three kinds of project with the four Settings states for the stored entity QMX. Only
    // a parsed file can give the BZK number, and the warning is added only when the number is
    // missing because no file was read.
    void billingBeforeTheSettingsAreRead_data()
    {
        QTest::addColumn<QString>("entity"); // stored in the preferences; empty: none chosen
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("firstCells");
        QTest::addColumn<QString>("message");

        const QString own = u"QMX1234567 - Refonte"_qs;
        const QString other = u"BZK1234567 - Refonte"_qs;
        const QString none = u"Réunion interne"_qs;
        const QString qmx = u"QMX"_qs;
        const struct
        {
            const char *name;
            Settings settings;
        } states[] = {{"loaded", Settings::loaded},
                      {"loaded without the number", Settings::loadedWithout},
                      {"pending", Settings::pending},
                      {"not signed in", Settings::absent}};
        for (const auto &state : states) {
            // known means the file holds the BZK number; read means some file was parsed, so a
            // missing number is not put down to unread settings.
            const bool known = state.settings == Settings::loaded;
            const bool read = known || state.settings == Settings::loadedWithout;
            QTest::addRow("own project, %s", state.name)
                << qmx << state.settings << QStringList{own} << QStringList{u"QMX1234567"_qs} << copied;
            // Cell 0 is QMX9000001 only when known. Pending or absent settings turn the message
            // into settingsMissing, while a file read without the number keeps the plain message.
            QTest::addRow("other entity's project, %s", state.name)
                << qmx << state.settings << QStringList{other} << QStringList{known ? u"QMX9000001"_qs : QString()}
                << (read ? copied : settingsMissing);
            QTest::addRow("no project, %s", state.name)
                << qmx << state.settings << QStringList{none} << QStringList{QString()} << copied;
        }
        // Stored entity BZK with no settings: the BZK project keeps its own number, while the QMX
        // project gets none and brings the warning.
        QTest::newRow("both entities' projects, not signed in")
            << u"BZK"_qs << Settings::absent << QStringList{u"BZK7654321 - Audit"_qs, own, none}
            << QStringList{u"BZK7654321"_qs, QString(), QString()} << settingsMissing;
        // Without an entity no project is the user's own, and no settings file could tell the other's number.
        QTest::newRow("no entity chosen")
            << QString() << Settings::absent << QStringList{own, other} << QStringList{QString(), QString()} << copied;
    }
    // Stores the entity and builds whatever EntityData the state calls for. It then puts one
    // Monday-morning event per title through buildTimesheet and checks the first cell of each
    // clipboard line and the dialog's message.
    void billingBeforeTheSettingsAreRead()
    {
        QFETCH(QString, entity);
        QFETCH(Settings, settings);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, firstCells);

        // An empty column stores no entity; cleanup removes the userEntity default after each row.
        if (!entity.isEmpty())
            setUserEntity(entity);
        // Absent installs no EntityData at all; the other three states install one for the stored
        // entity.
        if (settings != Settings::absent) {
            auto data = std::make_shared<EntityData>(entity);
            // The loaded file gives a factu entry for BZK, while the other file holds only an
            // activity list and so gives no number.
            const QByteArray file =
                settings == Settings::loaded ? "{ factu = { BZK = QMX9000001; }; }" : "{ activites = ( Suivi ); }";
            // Pending installs the EntityData without parsing any file into it.
            if (settings != Settings::pending)
                parseEntityFile({DropboxDownload{{}, file}, std::nullopt}, *data);
            setCurrentEntityData(data);
        }
        QList<WeekEvent> week;
        for (const QString &title : std::as_const(titles))
            week.append({title, monday9, monday10});
        RecordingClipboard clipboard;
        ScriptedDialogs dialogs;

        buildTimesheet(toEvents(week));

        QCOMPARE(clipboard.writes().size(), 1);
        QStringList cells;
        // Takes the first tab-separated cell of each line; the titles differ, so there is one line
        // per title.
        for (const QString &text : clipboard.writes().constFirst().split(u'\n'))
            cells.append(text.section(u'\t', 0, 0));
        QCOMPARE(cells, firstCells);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().constFirst().title, u"Feuilles d'heures"_qs);
        QTEST(dialogs.shown().constFirst().message, "message");
    }

    // With no events, the clipboard still gets one write of an empty string and the alert still
    // arrives from the event loop.
    void emptyWeekStillClearsAndAlerts()
    {
        RecordingClipboard clipboard;
        ScriptedDialogs dialogs;
        buildTimesheet({});
        QCOMPARE(clipboard.writes(), QStringList{QString()});
        QTRY_COMPARE(dialogs.shown().size(), 1);
    }
};

// Runs the tests under a QCoreApplication, which the queued alerts need; the moc include supplies
// the Q_OBJECT code for a class declared in this file.
QTEST_GUILESS_MAIN(TestTimesheet)
#include "tst_timesheet.moc"
