/*
 * Turns recurrence rules and events into text. describeValue walks a rule's fields through
 * Listing, which writes one "name: value" line per set value and one line per list element, skips
 * absent optionals, and nests a Day element's own listing. describeEvent instead builds a single
 * comma-separated line, writing absent optionals as nil and escaping line breaks so the whole
 * event stays on one line.
 */
#include "ValueListing.h"

#include "Event.h"

#include <QStringList>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace kovela {

namespace {

QString valueText(qint64 number)
{
    return QString::number(number);
}

// The requires clause limits this overload to enumerations, so plain integers still go to the
// qint64 overload and enumerations print by caseName.
template <typename Enum>
requires std::is_enum_v<Enum> QString valueText(Enum value)
{
    return caseName(value);
}

// A record standing as a field of its own stays on one line.
QString valueText(const ICDateTime &value)
{
    // A date value is local midnight: in UTC it would show the day before east of Greenwich.
    const QString date = value.type == DateTimeType::date ? value.date.toLocalTime().date().toString(Qt::ISODate)
                                                          : value.date.toUTC().toString(Qt::ISODate);
    // The tzId part is added only when the value has one.
    QString text = u"date: "_s + date + u", type: "_s + caseName(value.type);
    if (value.tzId)
        text += u", tzId: "_s + *value.tzId;
    return text;
}

class Listing
{
public:
    // An absent optional writes nothing, so a listing holds only the fields that are set.
    template <typename T> void field(const QString &name, const std::optional<T> &value)
    {
        if (value)
            field(name, *value);
    }

    // An empty list writes no line; each element repeats the list's name, e.g. "byMonth: 1" then
    // "byMonth: 6".
    template <typename T> void field(const QString &name, const QList<T> &list)
    {
        for (const T &element : list)
            listElement(name, element);
    }

    // The valueText overload is picked by type; a field type without one fails to compile here.
    template <typename T> void field(const QString &name, const T &value) { line(name, valueText(value)); }

    QString text() const { return m_text; }

private:
    void line(const QString &name, const QString &value) { m_text += name + u": "_s + value + u'\n'; }

    template <typename T> void listElement(const QString &name, const T &element) { line(name, valueText(element)); }

    // A record element's own listing follows the list's name; its further lines stand alone.
    void listElement(const QString &name, const ICRRule::Day &day)
    {
        // An empty Day listing still gets a bare "name: " line, so the element stays visible;
        // otherwise its first line joins the name, e.g. "byDay: week: 2", and its next line,
        // "dayOfWeek: …", stands alone.
        const QString listing = describeValue(day);
        if (listing.isEmpty())
            line(name, QString());
        else
            m_text += name + u": "_s + listing;
    }

    QString m_text;
};

QString dumpText(const QString &text)
{
    // The dump is one console line: no line break of a title may split it.
    QString escaped = text;
    // A title "A\r\nB" becomes A\\r\\nB, with the break characters written as visible escapes.
    return escaped.replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
}

QString dumpText(qint64 number)
{
    return QString::number(number);
}

QString dumpText(bool flag)
{
    return flag ? u"true"_s : u"false"_s;
}

QString dumpText(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

QString dumpText(const QList<qint64> &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    // An empty list gives "[]"; the ids 3 and 7 give "[3, 7]".
    return u'[' + texts.join(u", "_s) + u']';
}

template <typename T> QString dumpText(const std::optional<T> &value)
{
    // An absent value prints nil; a present one goes to the inner overload, so optional strings
    // are escaped too.
    return value ? dumpText(*value) : u"nil"_s;
}

} // namespace

QString describeValue(const ICRRule &rule)
{
    Listing listing;
    // Fields are listed in alphabetical order of their names.
    listing.field(u"byDay"_s, rule.byDay());
    listing.field(u"byDayOfMonth"_s, rule.byDayOfMonth());
    listing.field(u"byDayOfYear"_s, rule.byDayOfYear());
    listing.field(u"byHour"_s, rule.byHour());
    listing.field(u"byMinute"_s, rule.byMinute());
    listing.field(u"byMonth"_s, rule.byMonth());
    listing.field(u"bySecond"_s, rule.bySecond());
    listing.field(u"bySetPos"_s, rule.bySetPos());
    listing.field(u"byWeekOfYear"_s, rule.byWeekOfYear());
    listing.field(u"count"_s, rule.count());
    listing.field(u"frequency"_s, rule.frequency());
    listing.field(u"interval"_s, rule.interval());
    listing.field(u"startOfWorkweek"_s, rule.startOfWorkweek());
    listing.field(u"until"_s, rule.until());
    return listing.text();
}

QString describeValue(const ICRRule::Day &day)
{
    Listing listing;
    listing.field(u"week"_s, day.week());
    listing.field(u"dayOfWeek"_s, day.dayOfWeek());
    return listing.text();
}

QString describeEvent(const Event &event)
{
    // Each field is formatted by the dumpText overload for its type, so a field type without one
    // fails to compile here.
    const QStringList fields = {
        u"id: "_s + dumpText(event.id),
        u"remote_id: "_s + dumpText(event.remote_id),
        u"series_id: "_s + dumpText(event.series_id),
        u"subcalendar_ids: "_s + dumpText(event.subcalendar_ids),
        u"start_dt: "_s + dumpText(event.start_dt),
        u"end_dt: "_s + dumpText(event.end_dt),
        u"all_day: "_s + dumpText(event.all_day),
        u"title: "_s + dumpText(event.title),
        u"rrule: "_s + dumpText(event.rrule),
        u"sinceDay: "_s + dumpText(event.sinceDay),
        u"version: "_s + dumpText(event.version),
        u"activite: "_s + dumpText(event.activite),
        u"numero: "_s + dumpText(event.numero),
        u"entite: "_s + dumpText(event.entite),
    };
    // The result reads "Event(id: …, remote_id: …, …)" with no line break.
    return u"Event("_s + fields.join(u", "_s) + u')';
}

} // namespace kovela
