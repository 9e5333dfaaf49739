#include "ICParser.h"
#include "ICConstant.h"
#include "ICPropertyValues.h"
#include "ICScan.h"

#include <algorithm>

namespace {

std::optional<QString> valueText(const ICContentLine *line)
{
    if (!line)
        return std::nullopt;
    return line->value.toString();
}

// The event's fields come from the first line of each name; the names are not prefixes of one
// another, so one pass over the own lines finds every first line.
enum EventKey {
    kClass,
    kCreated,
    kDescription,
    kDtEnd,
    kDtStamp,
    kDtStart,
    kLastModified,
    kLocation,
    kOrganizer,
    kPriority,
    kRecurrenceId,
    kRRule,
    kSequence,
    kStatus,
    kSummary,
    kTransp,
    kUid,
    kUrl,
    kKeyCount
};

struct KeyName
{
    EventKey key;
    QStringView name;
};

constexpr KeyName eventKeys[] = {
    {kClass, u"CLASS"},
    {kCreated, u"CREATED"},
    {kDescription, u"DESCRIPTION"},
    {kDtEnd, u"DTEND"},
    {kDtStamp, u"DTSTAMP"},
    {kDtStart, u"DTSTART"},
    {kLastModified, u"LAST-MODIFIED"},
    {kLocation, u"LOCATION"},
    {kOrganizer, u"ORGANIZER"},
    {kPriority, u"PRIORITY"},
    {kRecurrenceId, u"RECURRENCE-ID"},
    {kRRule, u"RRULE"},
    {kSequence, u"SEQUENCE"},
    {kStatus, u"STATUS"},
    {kSummary, u"SUMMARY"},
    {kTransp, u"TRANSP"},
    {kUid, u"UID"},
    {kUrl, u"URL"},
};

std::optional<QDateTime> instantOf(const ICContentLine *line, ICZoneCache &zones)
{
    if (!line)
        return std::nullopt;
    std::optional<ICDateTime> value = parseDateTime(line->name, line->value, zones);
    if (!value)
        return std::nullopt;
    return std::move(value->date);
}

std::optional<ICDateTime> dateTimeOf(const ICContentLine *line, ICZoneCache &zones)
{
    if (!line)
        return std::nullopt;
    return parseDateTime(line->name, line->value, zones);
}

// An event with every field empty, as the builder starts from; the builder then sets each field.
ICEvent emptyEvent(const QDateTime &now)
{
    return ICEvent(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt);
}

// Fills the event in place: events are large, and lists of them long.
void fillEvent(ICEvent &event, ICLineSpan own, ICZoneCache &zones, const QDateTime &now)
{
    const ICContentLine *first[kKeyCount] = {};
    QList<ICAttendee> &attendees = event.attendees.emplace();
    std::optional<QMap<QString, QString>> &nonStandard = event.nonStandardProperties;
    nonStandard.reset();
    for (const ICContentLine &line : own) {
        const QStringView name = line.name;
        if (name.startsWith(u"ATTENDEE")) {
            attendees.append(parseAttendee(line));
            continue;
        }
        if (name.startsWith(u"X-")) {
            if (!nonStandard)
                nonStandard.emplace();
            nonStandard->insert(name.toString(), line.value.toString());
            continue;
        }
        for (const KeyName &key : eventKeys) {
            if (name.startsWith(key.name)) {
                if (!first[key.key])
                    first[key.key] = &line;
                break;
            }
        }
    }

    event.classification = valueText(first[kClass]);
    event.description = valueText(first[kDescription]);
    event.dtCreated = instantOf(first[kCreated], zones);
    event.dtEnd = dateTimeOf(first[kDtEnd], zones);
    std::optional<QDateTime> dtStamp = instantOf(first[kDtStamp], zones);
    event.dtStamp = dtStamp ? std::move(*dtStamp) : now;
    event.dtStart = dateTimeOf(first[kDtStart], zones);
    event.lastModified = instantOf(first[kLastModified], zones);
    event.location = valueText(first[kLocation]);
    event.organizer = valueText(first[kOrganizer]);
    event.priority = first[kPriority] ? parseInteger(first[kPriority]->value) : std::nullopt;
    event.recurrenceId = dateTimeOf(first[kRecurrenceId], zones);
    event.recurrenceRule = first[kRRule] ? parseRecurrenceRule(first[kRRule]->value) : std::nullopt;
    event.sequence = first[kSequence] ? parseInteger(first[kSequence]->value) : std::nullopt;
    event.status = valueText(first[kStatus]);
    event.summary = valueText(first[kSummary]);
    event.timeTransparency = valueText(first[kTransp]);
    event.uid = first[kUid] ? first[kUid]->value.toString() : QString();
    event.url.reset();
    if (first[kUrl]) {
        QUrl parsed(first[kUrl]->value.toString(), QUrl::StrictMode);
        if (parsed.isValid())
            event.url = std::move(parsed);
    }
}

std::optional<ICSubTimeZone> buildSubTimeZoneFrom(ICLineSpan lines, ICZoneCache &zones)
{
    const ICContentLine *start = firstWithPrefix(lines, u"DTSTART");
    const ICContentLine *offsetTo = firstWithPrefix(lines, u"TZOFFSETTO");
    const ICContentLine *offsetFrom = firstWithPrefix(lines, u"TZOFFSETFROM");
    if (!start || !offsetTo || !offsetFrom)
        return std::nullopt;
    // Read under the bare name: only the UTC form gives a start, whatever the line's parameters.
    std::optional<ICDateTime> dtStart = parseDateTime(u"DTSTART", start->value, zones);
    if (!dtStart)
        return std::nullopt;
    std::optional<ICRRule> rule;
    if (const ICContentLine *rrule = firstWithPrefix(lines, u"RRULE"))
        rule = parseRecurrenceRule(rrule->value);
    return ICSubTimeZone(std::move(dtStart->date), std::move(rule), valueText(firstWithPrefix(lines, u"TZNAME")),
                         offsetFrom->value.toString(), offsetTo->value.toString());
}

std::optional<ICSubTimeZone> firstSubTimeZone(QStringView name, ICLineSpan children, ICZoneCache &zones)
{
    std::optional<ICSubTimeZone> part;
    forEachComponent(name, children, [&](ICLineSpan own, ICLineSpan) {
        part = buildSubTimeZoneFrom(own, zones);
        return false;
    });
    return part;
}

std::optional<ICTimeZone> buildTimeZoneFrom(ICLineSpan own, ICLineSpan children, ICZoneCache &zones)
{
    const ICContentLine *tzId = firstWithPrefix(own, u"TZID");
    if (!tzId)
        return std::nullopt;
    return ICTimeZone(firstSubTimeZone(Constant::Component::daylight, children, zones), collectExtensionProperties(own),
                      firstSubTimeZone(Constant::Component::standard, children, zones), tzId->value.toString(),
                      std::nullopt);
}

} // namespace

std::optional<ICalendar> ICParser::parseCalendar(const QString &text)
{
    // One pass: the lines are read one at a time and fed to the cutters of both block names, which
    // keep only the lines of an open block. The calendar's own properties come from the first line of
    // each name anywhere in the file.
    std::optional<QString> productText;
    std::optional<QString> method;
    std::optional<QString> calendarScale;
    ICZoneCache zones;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<ICEvent> events;
    QList<ICTimeZone> timeZones;
    ICLineReader reader(text);
    ICComponentCutter eventCutter(Constant::Component::vEvent, false);
    ICComponentCutter zoneCutter(Constant::Component::vTimeZone, true);
    const auto addEvent = [&](ICLineSpan own, ICLineSpan) {
        // Once a few events are read, reserve for the rest of the text at the same density, so the list
        // is not copied as it grows; what is reserved but never filled is never touched.
        if (events.size() == 64 && reader.position() > 0) {
            // Capped, so that a file whose first events are tiny cannot ask for a huge block.
            const double density = 1.25 * double(events.size()) / double(reader.position());
            events.reserve(std::min(qsizetype(density * double(text.size())), text.size() / 200 + 64));
        }
        fillEvent(events.emplaceBack(emptyEvent(now)), own, zones, now);
        return true;
    };
    const auto addZone = [&](ICLineSpan own, ICLineSpan children) {
        if (std::optional<ICTimeZone> zone = buildTimeZoneFrom(own, children, zones))
            timeZones.append(std::move(*zone));
        return true;
    };

    ICContentLine line;
    QString unfolded;
    while (reader.next(line, unfolded)) {
        if (!productText && line.name.startsWith(u"PRODID"))
            productText = line.value.toString();
        else if (!method && line.name.startsWith(u"METHOD"))
            method = line.value.toString();
        else if (!calendarScale && line.name.startsWith(u"CALSCALE"))
            calendarScale = line.value.toString();
        eventCutter.feed(line, unfolded, addEvent);
        zoneCutter.feed(line, unfolded, addZone);
    }

    if (events.capacity() > events.size() + events.size() / 4)
        events.squeeze();
    if (!productText)
        return std::nullopt;
    ICProductIdentifier productId(std::move(*productText));
    if (productId.productIdentifierSegments().isEmpty())
        return std::nullopt;
    return ICalendar(std::move(calendarScale), std::move(events), std::move(method), std::move(productId),
                     std::move(timeZones), Constant::ICalSpec::version.toString());
}

QList<ICEvent> ICParser::buildEvents(const QList<ICComponent> &components)
{
    QList<ICEvent> events;
    events.reserve(components.size());
    ICZoneCache zones;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ICComponent &component : components)
        fillEvent(events.emplaceBack(emptyEvent(now)), lineSpan(component.properties()), zones, now);
    return events;
}

ICEvent ICParser::buildEvent(const ICComponent &component)
{
    ICZoneCache zones;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ICEvent event = emptyEvent(now);
    fillEvent(event, lineSpan(component.properties()), zones, now);
    return event;
}

QList<ICTimeZone> ICParser::buildTimeZones(const QList<ICComponent> &components)
{
    QList<ICTimeZone> timeZones;
    ICZoneCache zones;
    for (const ICComponent &component : components) {
        if (std::optional<ICTimeZone> zone =
                buildTimeZoneFrom(lineSpan(component.properties()), lineSpan(component.childProperties()), zones))
            timeZones.append(std::move(*zone));
    }
    return timeZones;
}

std::optional<ICTimeZone> ICParser::buildTimeZone(const ICComponent &component)
{
    ICZoneCache zones;
    return buildTimeZoneFrom(lineSpan(component.properties()), lineSpan(component.childProperties()), zones);
}

std::optional<ICSubTimeZone> ICParser::buildSubTimeZone(const QList<ICContentLine> &lines)
{
    ICZoneCache zones;
    return buildSubTimeZoneFrom(lineSpan(lines), zones);
}
