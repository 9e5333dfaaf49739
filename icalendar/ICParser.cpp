#include "ICParser.h"
#include "ICCalendarBuilder.h"
#include "ICConstant.h"
#include "ICHeapGrowth.h"
#include "ICPropertyValues.h"
#include "ICScan.h"
#include "ICSharedTexts.h"
#include "ICZoneRules.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 msPerDay = 86'400'000;
// Calendars nest three blocks deep (calendar, event, alarm); a file that nests far deeper is no
// calendar, and is refused before it costs anything.
constexpr qsizetype deepestNesting = 32;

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
    kDuration,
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
    {kDuration, u"DURATION"},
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

// The keys that begin with each letter, as a range of eventKeys (which are in alphabetical order): a
// line's name is compared with those only.
struct KeyRange
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

constexpr std::array<KeyRange, 26> keysByInitial = [] {
    std::array<KeyRange, 26> ranges{};
    for (qsizetype i = 0; i < qsizetype(std::size(eventKeys)); ++i) {
        KeyRange &range = ranges[size_t(eventKeys[i].name[0].unicode() - u'A')];
        if (range.end == 0)
            range.begin = i;
        range.end = i + 1;
    }
    return ranges;
}();

// Date-times that stand for instants (stamps, creation, change): only the UTC form or a TZID gives one.
std::optional<QDateTime> instantOf(const ICContentLine *line, ICZoneCache &zones)
{
    if (!line)
        return std::nullopt;
    std::optional<ICDateTime> value = readDateProperty(line->name, line->value, zones, ICFloating::refused).value;
    if (!value)
        return std::nullopt;
    return std::move(value->date);
}

// TEXT values with their escapes read: \, \; \\ and \n or \N for a line end. Any other backslash
// stays as written.
// Writes the text read into `out`, made as long as `value` (the text read is shorter by its escapes),
// and gives the text written. `firstEscape`: where the first backslash stands. From there on, the
// text is copied and searched for backslashes in one pass, eight characters at a time: descriptions
// hold an escape every line.
QStringView unescapeInto(QString &out, QStringView value, qsizetype firstEscape)
{
    out.resize(value.size());
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(value.data());
    const qsizetype size = value.size();
    std::copy(in, in + firstEscape, to);
    qsizetype from = firstEscape;
    qsizetype written = firstEscape;
    while (from < size) {
#ifdef __SSE2__
        // Every write stays within the text: at most as much is written as is read.
        if (from + 8 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + from));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + written), chunk);
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, _mm_set1_epi16(short(u'\\'))));
            const qsizetype plain = mask == 0 ? 8 : qCountTrailingZeroBits(uint(mask)) / 2;
            from += plain;
            written += plain;
            if (plain == 8)
                continue;
        }
#endif
        const char16_t c = in[from++];
        if (c != u'\\') {
            to[written++] = c;
            continue;
        }
        if (from == size) {
            to[written++] = u'\\';
            break;
        }
        const char16_t next = in[from];
        if (next == u'n' || next == u'N') {
            to[written++] = u'\n';
            ++from;
        } else if (next == u',' || next == u';' || next == u'\\') {
            to[written++] = next;
            ++from;
        } else {
            to[written++] = u'\\';
        }
    }
    return QStringView(out.constData(), written);
}

QString unescapedText(QStringView value, qsizetype firstEscape)
{
    QString text;
    text.truncate(unescapeInto(text, value, firstEscape).size());
    return text;
}

std::optional<QString> textValue(const ICContentLine *line)
{
    if (!line)
        return std::nullopt;
    const qsizetype escape = findChar(line->value, u'\\');
    if (escape < 0)
        return line->value.toString();
    return unescapedText(line->value, escape);
}

std::optional<QString> sharedTextValue(const ICContentLine *line, ICSharedTexts &shared)
{
    if (!line)
        return std::nullopt;
    const qsizetype escape = findChar(line->value, u'\\');
    if (escape < 0)
        return shared.text(line->value);
    // Read into reused room, so that the text kept is only as long as it reads.
    return shared.text(unescapeInto(shared.scratch(), line->value, escape));
}

// An event with every field empty, as the builder starts from; the builder then sets each field.
ICEvent emptyEvent(const QDateTime &now)
{
    return ICEvent(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt);
}

using PendingDates = std::vector<ICCalendarBuilder::PendingDate>;

// Reads an event's date property, and notes it for a second reading when its TZID is not defined yet.
std::optional<ICDateTime> eventDate(const ICContentLine *line, ICZoneCache &zones, PendingDates *pending,
                                    qsizetype index, ICCalendarBuilder::PendingDate::Field field,
                                    ICDateReading *reading = nullptr)
{
    if (!line)
        return std::nullopt;
    ICDateReading read = readDateProperty(line->name, line->value, zones, ICFloating::currentZone);
    if (pending && read.unknownZone && read.value)
        pending->push_back({index, field, read.wallMs, 0, *read.value->tzId});
    std::optional<ICDateTime> value = read.value;
    if (reading)
        *reading = std::move(read);
    return value;
}

// The end of an event given by its start and a duration: whole days as calendar days in the zone the
// start was read in, the rest exactly. A negative duration gives no end.
std::optional<ICDateTime> endAfter(const ICDateReading &start, const std::optional<ICDuration> &duration,
                                   PendingDates *pending, qsizetype index)
{
    if (!start.value || !duration || duration->days < 0 || duration->exactMs < 0)
        return std::nullopt;
    const qint64 wallMs = start.wallMs + duration->days * msPerDay;
    const qint64 endMs = (start.zone ? start.zone->localToUtcMs(wallMs) : wallMs) + duration->exactMs;
    if (pending && start.unknownZone)
        pending->push_back({index, ICCalendarBuilder::PendingDate::end, wallMs, duration->exactMs, *start.value->tzId});
    return ICDateTime(QDateTime::fromMSecsSinceEpoch(endMs, Qt::UTC), start.value->type, start.value->tzId);
}

// Without DTEND and DURATION an event on a date lasts that day, and one at a time ends as it starts.
ICDuration impliedDuration(const ICDateReading &start)
{
    return {start.value && start.value->type == DateTimeType::date ? 1 : 0, 0};
}

// An UNTIL written as a local time is meant in the zone of the rule's start, not the reader's.
void readLocalUntil(ICRRule &rule, QStringView ruleText, const ICDateReading &start, ICZoneCache &zones,
                    PendingDates *pending, qsizetype index)
{
    if (!rule.until() || !start.value || !start.value->tzId)
        return;
    // The last UNTIL gave the rule its end.
    QStringView untilText;
    forEachParameter(ruleText, [&](QStringView key, QStringView value) {
        if (sameName(key, u"UNTIL"))
            untilText = value;
        return true;
    });
    ICDateReading until = readDateValue(untilText, true, *start.value->tzId, zones, ICFloating::refused);
    if (!until.value)
        return;
    if (pending && until.unknownZone)
        pending->push_back({index, ICCalendarBuilder::PendingDate::until, until.wallMs, 0, *until.value->tzId});
    rule.setUntil(std::move(until.value));
}

// Fills the event in place: events are large, and lists of them long. `pending` (with the event's
// index in the list) collects dates to read again once the file's zones are known.
void fillEvent(ICEvent &event, ICLineSpan own, ICZoneCache &zones, ICSharedTexts &shared, const QDateTime &now,
               PendingDates *pending = nullptr, qsizetype index = 0)
{
    const ICContentLine *first[kKeyCount] = {};
    QList<ICAttendee> &attendees = event.attendees.emplace();
    // Meetings list a dozen people or more: room for all at once rather than a list grown step by step.
    const auto isAttendee = [](const ICContentLine &line) {
        return !line.name.isEmpty() && asciiUpper(line.name[0].unicode()) == u'A' &&
               nameStartsWith(line.name, u"ATTENDEE");
    };
    if (const auto count = std::count_if(own.begin(), own.end(), isAttendee); count > 0)
        attendees.reserve(count);
    // The extension lines, in order, make the map once the attendees are read.
    qsizetype extensions = 0;
    for (const ICContentLine &line : own) {
        const QStringView name = line.name;
        if (name.isEmpty())
            continue;
        const char16_t initial = asciiUpper(name[0].unicode());
        if (isAttendee(line)) {
            attendees.append(parseAttendee(line, shared));
            continue;
        }
        if (initial == u'X' && nameStartsWith(name, u"X-")) {
            ++extensions;
            continue;
        }
        if (initial < u'A' || initial > u'Z')
            continue;
        const KeyRange range = keysByInitial[size_t(initial - u'A')];
        for (qsizetype i = range.begin; i < range.end; ++i) {
            const KeyName &key = eventKeys[i];
            if (nameStartsWith(name, key.name)) {
                if (!first[key.key])
                    first[key.key] = &line;
                break;
            }
        }
    }

    shared.beginPairs();
    if (extensions > 0) {
        for (const ICContentLine &line : own) {
            if (nameStartsWith(line.name, u"X-"))
                shared.appendPair(line.name, line.value);
        }
    }
    event.nonStandardProperties = shared.pairsMap();

    using Field = ICCalendarBuilder::PendingDate::Field;
    event.classification = sharedText(first[kClass], shared);
    event.description = sharedTextValue(first[kDescription], shared);
    event.dtCreated = instantOf(first[kCreated], zones);
    ICDateReading start;
    event.dtStart = eventDate(first[kDtStart], zones, pending, index, Field::start, &start);
    if (first[kDtEnd])
        event.dtEnd = eventDate(first[kDtEnd], zones, pending, index, Field::end);
    else if (first[kDuration])
        event.dtEnd = endAfter(start, parseDuration(first[kDuration]->value), pending, index);
    else
        event.dtEnd = endAfter(start, impliedDuration(start), pending, index);
    std::optional<QDateTime> dtStamp = instantOf(first[kDtStamp], zones);
    event.dtStamp = dtStamp ? std::move(*dtStamp) : now;
    event.lastModified = instantOf(first[kLastModified], zones);
    event.location = sharedTextValue(first[kLocation], shared);
    event.organizer = sharedText(first[kOrganizer], shared);
    event.priority = first[kPriority] ? parseInteger(first[kPriority]->value) : std::nullopt;
    event.recurrenceId = eventDate(first[kRecurrenceId], zones, pending, index, Field::recurrenceId);
    event.recurrenceRule = first[kRRule] ? parseRecurrenceRule(first[kRRule]->value) : std::nullopt;
    if (event.recurrenceRule)
        readLocalUntil(*event.recurrenceRule, first[kRRule]->value, start, zones, pending, index);
    event.sequence = first[kSequence] ? parseInteger(first[kSequence]->value) : std::nullopt;
    event.status = sharedText(first[kStatus], shared);
    event.summary = textValue(first[kSummary]);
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
    std::optional<ICDateTime> dtStart = readDateProperty(u"DTSTART", start->value, zones, ICFloating::refused).value;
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
    // A text value: "Kuala Lumpur\, Singapore" names the zone that TZID="Kuala Lumpur, Singapore" refers to.
    std::optional<QString> tzId = textValue(firstWithPrefix(own, u"TZID"));
    if (!tzId)
        return std::nullopt;
    zones.defineFileZone(*tzId, ICZoneRules::fromChildren(children));
    return ICTimeZone(firstSubTimeZone(Constant::Component::daylight, children, zones), collectExtensionProperties(own),
                      firstSubTimeZone(Constant::Component::standard, children, zones), std::move(*tzId), std::nullopt);
}

} // namespace

ICCalendarBuilder::ICCalendarBuilder(qsizetype expectedLength)
    : m_now(QDateTime::currentDateTimeUtc()), m_expectedLength(expectedLength),
      m_eventCutter(Constant::Component::vEvent, false), m_zoneCutter(Constant::Component::vTimeZone, true)
{}

void ICCalendarBuilder::take(const ICContentLine &taken, const QString &unfolded)
{
    if (m_refused)
        return;
    // A line of blanks folds into the line around it, and files may begin with blanks: a name never
    // begins with a blank, nor does a block's name end with one.
    ICContentLine line = taken;
    while (!line.name.isEmpty() && isBlank(line.name.front()))
        line.name = line.name.sliced(1);
    if (line.name.isEmpty())
        return;
    // The first letter rules out most names before any is compared.
    const char16_t initial = asciiUpper(line.name.front().unicode());
    const bool begins = initial == u'B' && isBeginLine(line);
    const bool ends = initial == u'E' && isEndLine(line);
    if (begins || ends)
        line.value = withoutTrailingBlanks(line.value);
    if (begins) {
        if (++m_depth > deepestNesting) {
            m_refused = true;
            return;
        }
        if (sameName(line.value, u"VCALENDAR"))
            m_sawCalendar = true;
    } else if (ends && m_depth > 0) {
        --m_depth;
    }
    // The calendar's own properties come from the first line of each name anywhere in the file;
    // every line also goes to the cutters of both block names, which keep only the lines of an open
    // block.
    if (initial == u'P' && !m_productText && nameStartsWith(line.name, u"PRODID"))
        m_productText = line.value.toString();
    else if (initial == u'M' && !m_method && nameStartsWith(line.name, u"METHOD"))
        m_method = line.value.toString();
    else if (initial == u'C' && !m_calendarScale && nameStartsWith(line.name, u"CALSCALE"))
        m_calendarScale = line.value.toString();
    m_takenLength += line.name.size() + line.value.size() + 3;
    using Kind = ICComponentCutter::Kind;
    const Kind kind = begins ? Kind::begin : ends ? Kind::end : Kind::other;
    m_eventCutter.feed(line, kind, unfolded, [this](ICLineSpan own, ICLineSpan) {
        // Once a few events are read, reserve for the rest of the text at the same density, so the
        // list is not copied as it grows; what is reserved but never filled is never touched.
        if (m_events.size() == 64 && m_expectedLength > m_takenLength) {
            // Capped, so that a file whose first events are tiny cannot ask for a huge block.
            const double density = 1.25 * double(m_events.size()) / double(m_takenLength);
            m_events.reserve(std::min(qsizetype(density * double(m_expectedLength)), m_expectedLength / 200 + 64));
            ICHeapGrowth::adviseHugePages(m_events.data(), size_t(m_events.capacity()) * sizeof(ICEvent));
        }
        const qsizetype index = m_events.size();
        fillEvent(m_events.emplaceBack(emptyEvent(m_now)), own, m_zones, m_shared, m_now, &m_pending, index);
        return true;
    });
    m_zoneCutter.feed(line, kind, unfolded, [this](ICLineSpan own, ICLineSpan children) {
        if (std::optional<ICTimeZone> zone = buildTimeZoneFrom(own, children, m_zones))
            m_timeZones.append(std::move(*zone));
        return true;
    });
}

std::optional<ICalendar> ICCalendarBuilder::finish()
{
    // No squeeze: it would copy every event to give back room that was reserved but never touched.
    if (m_refused)
        return std::nullopt;
    QString productText;
    if (m_productText) {
        productText = std::move(*m_productText);
        if (ICProductIdentifier(productText).productIdentifierSegments().isEmpty())
            return std::nullopt;
    } else if (!m_sawCalendar && m_events.isEmpty()) {
        // Events without a calendar around them are still one calendar's events.
        return std::nullopt;
    }
    // Times in a zone that a VTIMEZONE block after their event defines.
    for (const PendingDate &pending : m_pending) {
        const std::shared_ptr<ICZoneOffsets> zone = m_zones.fileZone(pending.tzId);
        if (!zone)
            continue;
        ICEvent &event = m_events[pending.event];
        QDateTime date = QDateTime::fromMSecsSinceEpoch(zone->localToUtcMs(pending.wallMs) + pending.exactMs, Qt::UTC);
        if (pending.field == PendingDate::until) {
            if (event.recurrenceRule && event.recurrenceRule->until()) {
                ICDateTime until = *event.recurrenceRule->until();
                until.date = std::move(date);
                event.recurrenceRule->setUntil(std::move(until));
            }
            continue;
        }
        std::optional<ICDateTime> &field = pending.field == PendingDate::start ? event.dtStart
                                           : pending.field == PendingDate::end ? event.dtEnd
                                                                               : event.recurrenceId;
        if (field)
            field->date = std::move(date);
    }
    return ICalendar(std::move(m_calendarScale), std::move(m_events), std::move(m_method),
                     ICProductIdentifier(std::move(productText)), std::move(m_timeZones),
                     Constant::ICalSpec::version.toString());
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
