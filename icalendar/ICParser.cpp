#include "ICParser.h"
#include "ICConstant.h"
#include "ICPropertyValues.h"
#include "ICScan.h"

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

ICEvent buildEventFrom(ICLineSpan own, ICZoneCache &zones, const QDateTime &now)
{
    const ICContentLine *first[kKeyCount] = {};
    QList<ICAttendee> attendees;
    std::optional<QMap<QString, QString>> nonStandard;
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

    std::optional<QDateTime> dtStamp = instantOf(first[kDtStamp], zones);
    std::optional<QUrl> url;
    if (first[kUrl]) {
        QUrl parsed(first[kUrl]->value.toString(), QUrl::StrictMode);
        if (parsed.isValid())
            url = std::move(parsed);
    }
    ICEvent event(std::move(attendees), valueText(first[kClass]), valueText(first[kDescription]),
                  instantOf(first[kCreated], zones), dateTimeOf(first[kDtEnd], zones), dtStamp ? *dtStamp : now,
                  dateTimeOf(first[kDtStart], zones), instantOf(first[kLastModified], zones),
                  valueText(first[kLocation]), std::move(nonStandard), valueText(first[kOrganizer]),
                  first[kPriority] ? parseInteger(first[kPriority]->value) : std::nullopt,
                  dateTimeOf(first[kRecurrenceId], zones),
                  first[kSequence] ? parseInteger(first[kSequence]->value) : std::nullopt, valueText(first[kStatus]),
                  valueText(first[kSummary]), valueText(first[kTransp]),
                  first[kUid] ? first[kUid]->value.toString() : QString(), std::move(url));
    if (first[kRRule])
        event.recurrenceRule = parseRecurrenceRule(first[kRRule]->value);
    return event;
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
    ICComponentCutter eventCutter(Constant::Component::vEvent, false);
    ICComponentCutter zoneCutter(Constant::Component::vTimeZone, true);
    const auto addEvent = [&](ICLineSpan own, ICLineSpan) {
        events.append(buildEventFrom(own, zones, now));
        return true;
    };
    const auto addZone = [&](ICLineSpan own, ICLineSpan children) {
        if (std::optional<ICTimeZone> zone = buildTimeZoneFrom(own, children, zones))
            timeZones.append(std::move(*zone));
        return true;
    };

    ICLineReader reader(text);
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
        events.append(buildEventFrom(lineSpan(component.properties()), zones, now));
    return events;
}

ICEvent ICParser::buildEvent(const ICComponent &component)
{
    ICZoneCache zones;
    return buildEventFrom(lineSpan(component.properties()), zones, QDateTime::currentDateTimeUtc());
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
