/*
 * Fills the calendar service with sample sub-calendars, keys and events for trying the pages. Two
 * active user keys map to sub-calendars 11 and 12, and a third key is inactive. Four events are
 * placed in the current week: three on sub-calendar 11 and one on 12. The first user's page
 * therefore shows three events, the second user's page one, and the shared page all four.
 */
#include "CalendarService.h"
#include "CalendarWebPages.h"

#include <QDateTime>

namespace kovela {

namespace {

// Builds an event in the shape addEvent stores, with every optional field present and empty, and
// with start and end given as whole local hours on day.
QJsonObject sampleEvent(const QDate &day, int startHour, int endHour, const QString &title, qint64 subcalendarId,
                        const QJsonObject &custom)
{
    // addEvent() writes the times in the service's own form.
    const auto time = [&day](int hour) { return QDateTime(day, QTime(hour, 0)).toUTC().toString(Qt::ISODate); };
    return QJsonObject{
        {QStringLiteral("subcalendar_ids"), QJsonArray{subcalendarId}},
        {QStringLiteral("start_dt"), time(startHour)},
        {QStringLiteral("end_dt"), time(endHour)},
        {QStringLiteral("all_day"), false},
        {QStringLiteral("title"), title},
        {QStringLiteral("remote_id"), QJsonValue()},
        {QStringLiteral("series_id"), QJsonValue()},
        {QStringLiteral("rrule"), QString()},
        {QStringLiteral("who"), QString()},
        {QStringLiteral("location"), QString()},
        {QStringLiteral("notes"), QString()},
        {QStringLiteral("custom"), custom},
    };
}

// The custom fields the event form reads; entite is wrapped in a one-element array.
QJsonObject custom(const QString &activite, const QString &numero, const QString &entite)
{
    return QJsonObject{{QStringLiteral("activites"), activite},
                       {QStringLiteral("numero"), numero},
                       {QStringLiteral("entite"), QJsonArray{entite}}};
}

} // namespace

void CalendarService::seedSampleData()
{
    // Every sample sub-calendar is active and allows overlap; only id, name and color differ.
    const auto subcalendar = [](qint64 id, const QString &name, int color) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("active"), true},
                           {QStringLiteral("color"), color},
                           {QStringLiteral("overlap"), true}};
    };
    setSubcalendars({subcalendar(11, QStringLiteral("Équipe Alice Martin"), 2),
                     subcalendar(12, QStringLiteral("Équipe Bruno Petit"), 5),
                     subcalendar(21, QStringLiteral("Projets > Atlas"), 33),
                     subcalendar(22, QStringLiteral("Projets > Borée"), 17)});

    // Both user keys start with the service's prefix, like the third, inactive key below.
    const QString aliceKey = m_calendarKeyPrefix + QStringLiteral("a1b2c3d4e5f60718");
    const QString brunoKey = m_calendarKeyPrefix + QStringLiteral("0f1e2d3c4b5a6978");
    const auto key = [](qint64 id, const QString &name, const QString &value, bool active) {
        return QJsonObject{
            {QStringLiteral("id"), id},       {QStringLiteral("name"), name},
            {QStringLiteral("key"), value},   {QStringLiteral("active"), active},
            {QStringLiteral("admin"), false}, {QStringLiteral("share_type"), QStringLiteral("all_subcalendars")}};
    };
    // The third key is inactive and gets no user mapping, so it has no user page of its own.
    setKeys(
        {key(1, QStringLiteral("Alice Martin"), aliceKey, true), key(2, QStringLiteral("Bruno Petit"), brunoKey, true),
         key(3, QStringLiteral("Ancien stagiaire"), m_calendarKeyPrefix + QStringLiteral("99aa88bb77cc66dd"), false)});
    // Maps each active user key to its sub-calendar id, which install's event filter uses to
    // choose what that user's page shows.
    addUserKey(aliceKey, 11);
    addUserKey(brunoKey, 12);

    // Dates are taken from the current week, so the default week view shows the events without
    // navigation.
    const QDate monday = CalendarWebPages::mondayOf(QDate::currentDate());
    addEvent(sampleEvent(monday, 9, 12, QStringLiteral("Atlas QMX2400001 •• Conception ••"), 11,
                         custom(QStringLiteral("Conception"), QStringLiteral("QMX2400001"), QStringLiteral("QMX"))));
    addEvent(sampleEvent(monday, 14, 17, QStringLiteral("Borée BZK2400002 •• Chantier ••"), 11,
                         custom(QStringLiteral("Chantier"), QStringLiteral("BZK2400002"), QStringLiteral("BZK"))));
    // An empty custom object: this event has no activity or number.
    addEvent(sampleEvent(monday.addDays(1), 9, 11, QStringLiteral("Réunion d'agence"), 11, {}));
    // The only event on sub-calendar 12, so the second user's page shows just this one.
    addEvent(sampleEvent(monday.addDays(2), 10, 12, QStringLiteral("Atlas QMX2400001 •• Conception ••"), 12,
                         custom(QStringLiteral("Conception"), QStringLiteral("QMX2400001"), QStringLiteral("QMX"))));
}

} // namespace kovela
