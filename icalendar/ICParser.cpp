#include "ICParser.h"
#include "ICCalendarBuilder.h"
#include "ICConstant.h"
#include "ICPropertyValues.h"
#include "ICScan.h"
#include "ICSharedTexts.h"

#include <algorithm>

namespace {

std::optional<QString> valueText(const ICContentLine *line)
{
    if (!line)
        return std::nullopt;
    return line->value.toString();
}

// Short values that repeat from event to event: kept once.
std::optional<QString> sharedText(const ICContentLine *line, ICSharedTexts &shared)
{
    if (!line)
        return std::nullopt;
    return shared.text(line->value);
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

std::optional<ICDateTime> dateTimeOf(const ICContentLine *line, ICZoneCache &zones)
{
    if (!line)
        return std::nullopt;
    return parseDateTime(line->name, line->value, zones);
}

std::optional<QDateTime> instantOf(const ICContentLine *line, ICZoneCache &zones)
{
    std::optional<ICDateTime> value = dateTimeOf(line, zones);
    if (!value)
        return std::nullopt;
    return std::move(value->date);
}

// An event with every field empty, as the builder starts from; the builder then sets each field.
ICEvent emptyEvent(const QDateTime &now)
{
    return ICEvent(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt);
}

// Fills the event in place: events are large, and lists of them long.
void fillEvent(ICEvent &event, ICLineSpan own, ICZoneCache &zones, ICSharedTexts &shared, const QDateTime &now)
{
    const ICContentLine *first[kKeyCount] = {};
    QList<ICAttendee> &attendees = event.attendees.emplace();
    // The extension lines, in order, make the map once the attendees are read.
    qsizetype extensions = 0;
    for (const ICContentLine &line : own) {
        const QStringView name = line.name;
        if (name.startsWith(u"ATTENDEE")) {
            attendees.append(parseAttendee(line, shared));
            continue;
        }
        if (name.startsWith(u"X-")) {
            ++extensions;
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

    shared.beginPairs();
    if (extensions > 0) {
        for (const ICContentLine &line : own) {
            if (line.name.startsWith(u"X-"))
                shared.appendPair(line.name, line.value);
        }
    }
    event.nonStandardProperties = shared.pairsMap();

    event.classification = sharedText(first[kClass], shared);
    event.description = valueText(first[kDescription]);
    event.dtCreated = instantOf(first[kCreated], zones);
    event.dtEnd = dateTimeOf(first[kDtEnd], zones);
    std::optional<QDateTime> dtStamp = instantOf(first[kDtStamp], zones);
    event.dtStamp = dtStamp ? std::move(*dtStamp) : now;
    event.dtStart = dateTimeOf(first[kDtStart], zones);
    event.lastModified = instantOf(first[kLastModified], zones);
    event.location = sharedText(first[kLocation], shared);
    event.organizer = sharedText(first[kOrganizer], shared);
    event.priority = first[kPriority] ? parseInteger(first[kPriority]->value) : std::nullopt;
    event.recurrenceId = dateTimeOf(first[kRecurrenceId], zones);
    event.recurrenceRule = first[kRRule] ? parseRecurrenceRule(first[kRRule]->value) : std::nullopt;
    event.sequence = first[kSequence] ? parseInteger(first[kSequence]->value) : std::nullopt;
    event.status = sharedText(first[kStatus], shared);
    event.summary = valueText(first[kSummary]);
    event.timeTransparency = sharedText(first[kTransp], shared);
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

ICCalendarBuilder::ICCalendarBuilder(qsizetype expectedLength)
    : m_now(QDateTime::currentDateTimeUtc()), m_expectedLength(expectedLength),
      m_eventCutter(Constant::Component::vEvent, false), m_zoneCutter(Constant::Component::vTimeZone, true)
{}

void ICCalendarBuilder::take(const ICContentLine &line, const QString &unfolded)
{
    // The calendar's own properties come from the first line of each name anywhere in the file;
    // every line also goes to the cutters of both block names, which keep only the lines of an open
    // block.
    if (!m_productText && line.name.startsWith(u"PRODID"))
        m_productText = line.value.toString();
    else if (!m_method && line.name.startsWith(u"METHOD"))
        m_method = line.value.toString();
    else if (!m_calendarScale && line.name.startsWith(u"CALSCALE"))
        m_calendarScale = line.value.toString();
    m_takenLength += line.name.size() + line.value.size() + 3;
    m_eventCutter.feed(line, unfolded, [this](ICLineSpan own, ICLineSpan) {
        // Once a few events are read, reserve for the rest of the text at the same density, so the
        // list is not copied as it grows; what is reserved but never filled is never touched.
        if (m_events.size() == 64 && m_expectedLength > m_takenLength) {
            // Capped, so that a file whose first events are tiny cannot ask for a huge block.
            const double density = 1.25 * double(m_events.size()) / double(m_takenLength);
            m_events.reserve(std::min(qsizetype(density * double(m_expectedLength)), m_expectedLength / 200 + 64));
        }
        fillEvent(m_events.emplaceBack(emptyEvent(m_now)), own, m_zones, m_shared, m_now);
        return true;
    });
    m_zoneCutter.feed(line, unfolded, [this](ICLineSpan own, ICLineSpan children) {
        if (std::optional<ICTimeZone> zone = buildTimeZoneFrom(own, children, m_zones))
            m_timeZones.append(std::move(*zone));
        return true;
    });
}

std::optional<ICalendar> ICCalendarBuilder::finish()
{
    // No squeeze: it would copy every event to give back room that was reserved but never touched.
    if (!m_productText)
        return std::nullopt;
    ICProductIdentifier productId(std::move(*m_productText));
    if (productId.productIdentifierSegments().isEmpty())
        return std::nullopt;
    return ICalendar(std::move(m_calendarScale), std::move(m_events), std::move(m_method), std::move(productId),
                     std::move(m_timeZones), Constant::ICalSpec::version.toString());
}

std::optional<ICalendar> ICParser::parseCalendar(const QString &text)
{
    // One pass, with views into the text: only folded lines are copied.
    ICCalendarBuilder builder(text.size());
    ICLineReader reader(text);
    ICContentLine line;
    QString unfolded;
    while (reader.next(line, unfolded))
        builder.take(line, unfolded);
    return builder.finish();
}

QList<ICEvent> ICParser::buildEvents(const QList<ICComponent> &components)
{
    QList<ICEvent> events;
    events.reserve(components.size());
    ICZoneCache zones;
    ICSharedTexts shared;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ICComponent &component : components)
        fillEvent(events.emplaceBack(emptyEvent(now)), lineSpan(component.properties()), zones, shared, now);
    return events;
}

ICEvent ICParser::buildEvent(const ICComponent &component)
{
    ICZoneCache zones;
    ICSharedTexts shared;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ICEvent event = emptyEvent(now);
    fillEvent(event, lineSpan(component.properties()), zones, shared, now);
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
