#include "ICPropertyValues.h"
#include "ICScan.h"

#include <QDate>
#include <QFileInfo>

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 julianDayOfEpoch = 2'440'588;

bool readDigits(const QChar *text, int count, int &out)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    out = value;
    return true;
}

qint64 offsetAtMs(const QTimeZone &zone, qint64 utcMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
}

// The instant of a wall-clock time in a zone. In a repeated hour the first occurrence is taken;
// a time skipped by a change of offset is moved forward by the gap, as platform formatters do.
qint64 localToUtcMs(const QTimeZone &zone, qint64 localMs)
{
    const qint64 before = offsetAtMs(zone, localMs - msPerDay);
    const qint64 after = offsetAtMs(zone, localMs + msPerDay);
    const qint64 byBefore = localMs - before;
    const bool beforeFits = offsetAtMs(zone, byBefore) == before;
    if (before == after && beforeFits)
        return byBefore;
    const qint64 byAfter = localMs - after;
    const bool afterFits = offsetAtMs(zone, byAfter) == after;
    if (beforeFits && afterFits)
        return std::min(byBefore, byAfter);
    if (afterFits)
        return byAfter;
    return byBefore;
}

// IANA identifiers are made of these; anything else (a Windows name, quotes, a path) is not one,
// and keeping it away from the zone database keeps file text out of the paths it opens.
bool looksLikeZoneId(QStringView id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    qsizetype componentStart = 0;
    for (qsizetype i = 0; i <= id.size(); ++i) {
        if (i == id.size() || id[i] == u'/') {
            const QStringView component = id.sliced(componentStart, i - componentStart);
            if (component.isEmpty() || component == u"." || component == u"..")
                return false;
            componentStart = i + 1;
            continue;
        }
        const char16_t c = id[i].unicode();
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'_' || c == u'-' || c == u'+' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// Qt reads an id it cannot find as a POSIX rule ("Foo" becomes UTC), so only ids with an entry in
// the zone database count as known; links such as Asia/Calcutta have one too.
bool inZoneDatabase(QStringView id)
{
    static const char *const folders[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"};
    for (const char *folder : folders) {
        if (QFileInfo(QLatin1StringView(folder) + id.toString()).isFile())
            return true;
    }
    return false;
}

struct DateParameters
{
    bool dateTime = true;
    std::optional<QStringView> tzId;
};

DateParameters readDateParameters(QStringView name)
{
    DateParameters result;
    bool valueSeen = false;
    forEachParameter(name, [&](QStringView key, QStringView value) {
        if (!valueSeen && key == u"VALUE") {
            valueSeen = true;
            result.dateTime = value != u"DATE";
        } else if (!result.tzId && key == u"TZID") {
            result.tzId = value;
        }
        return true;
    });
    return result;
}

std::optional<ICDateTime> readDateTime(QStringView value, const ICDateFormatter &formatter,
                                       const DateParameters &parameters)
{
    std::optional<QDateTime> instant = formatter.read(value);
    if (!instant)
        return std::nullopt;
    if (!parameters.dateTime)
        return ICDateTime(std::move(*instant));
    std::optional<QString> tzId;
    if (parameters.tzId)
        tzId = parameters.tzId->toString();
    return ICDateTime(std::move(*instant), std::move(tzId));
}

} // namespace

ICDateFormatter::ICDateFormatter(Pattern pattern, std::optional<QTimeZone> zone)
    : m_pattern(pattern), m_zone(std::move(zone))
{}

std::optional<QDateTime> ICDateFormatter::read(QStringView text) const
{
    const qsizetype expected = m_pattern == Pattern::utcDateTime ? 16 : m_pattern == Pattern::localDateTime ? 15 : 8;
    if (text.size() != expected)
        return std::nullopt;
    const QChar *c = text.data();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(c, 4, year) || !readDigits(c + 4, 2, month) || !readDigits(c + 6, 2, day))
        return std::nullopt;
    if (m_pattern != Pattern::date) {
        if (c[8] != u'T' || !readDigits(c + 9, 2, hour) || !readDigits(c + 11, 2, minute) ||
            !readDigits(c + 13, 2, second))
            return std::nullopt;
        if (m_pattern == Pattern::utcDateTime && c[15] != u'Z')
            return std::nullopt;
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    const qint64 localMs = (QDate(year, month, day).toJulianDay() - julianDayOfEpoch) * msPerDay +
                           ((hour * 60 + minute) * 60 + second) * 1000;
    if (m_pattern == Pattern::utcDateTime)
        return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
    const QTimeZone zone = m_zone ? *m_zone : QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(localToUtcMs(zone, localMs), Qt::UTC);
}

std::optional<QTimeZone> timeZoneFromId(QStringView tzId)
{
    if (!looksLikeZoneId(tzId) || !inZoneDatabase(tzId))
        return std::nullopt;
    QTimeZone zone(tzId.toLatin1());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

std::optional<QTimeZone> ICZoneCache::zone(QStringView tzId)
{
    const QString key = tzId.toString();
    auto found = m_zones.constFind(key);
    if (found == m_zones.constEnd())
        found = m_zones.insert(key, timeZoneFromId(tzId));
    return *found;
}

const QTimeZone &ICZoneCache::systemZone()
{
    if (!m_system)
        m_system = QTimeZone::systemTimeZone();
    return *m_system;
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime)
{
    if (!tzId)
        return ICDateFormatter(dateTime ? ICDateFormatter::Pattern::utcDateTime : ICDateFormatter::Pattern::date,
                               std::nullopt);
    return ICDateFormatter(dateTime ? ICDateFormatter::Pattern::localDateTime : ICDateFormatter::Pattern::date,
                           timeZoneFromId(*tzId));
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones)
{
    if (!tzId) {
        if (dateTime)
            return ICDateFormatter(ICDateFormatter::Pattern::utcDateTime, std::nullopt);
        return ICDateFormatter(ICDateFormatter::Pattern::date, zones.systemZone());
    }
    std::optional<QTimeZone> zone = zones.zone(*tzId);
    return ICDateFormatter(dateTime ? ICDateFormatter::Pattern::localDateTime : ICDateFormatter::Pattern::date,
                           zone ? std::move(zone) : std::optional<QTimeZone>(zones.systemZone()));
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value)
{
    const DateParameters parameters = readDateParameters(name);
    return readDateTime(value, makeDateFormatter(parameters.tzId, parameters.dateTime), parameters);
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones)
{
    const DateParameters parameters = readDateParameters(name);
    return readDateTime(value, makeDateFormatter(parameters.tzId, parameters.dateTime, zones), parameters);
}

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate downwards so that the most negative value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<qint64> integerProperty(QStringView key, const QList<ICContentLine> &lines)
{
    const ICContentLine *line = firstWithPrefix(lineSpan(lines), key);
    if (!line)
        return std::nullopt;
    return parseInteger(line->value);
}

ICAttendee parseAttendee(const ICContentLine &line)
{
    ICAttendee attendee(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    forEachParameter(line.name, [&](QStringView name, QStringView value) {
        if (name == u"CN") {
            attendee.cname = value.toString();
        } else if (name == u"PARTSTAT") {
            attendee.participationStatus = participationStatusFromText(value);
        } else {
            if (!attendee.nonStandardProperties)
                attendee.nonStandardProperties.emplace();
            attendee.nonStandardProperties->insert(name.toString(), value.toString());
        }
        return true;
    });
    QString email = line.value.toString();
    email.remove(QStringLiteral("mailto:"));
    attendee.email = std::move(email);
    return attendee;
}

QList<ICAttendee> parseAttendees(const QList<ICContentLine> &lines)
{
    QList<ICAttendee> attendees;
    attendees.reserve(lines.size());
    for (const ICContentLine &line : lines)
        attendees.append(parseAttendee(line));
    return attendees;
}

std::optional<QHash<QString, QString>> collectExtensionProperties(const QList<ICContentLine> &lines)
{
    return collectExtensionProperties(lineSpan(lines));
}

std::optional<QHash<QString, QString>> collectExtensionProperties(ICLineSpan lines)
{
    std::optional<QHash<QString, QString>> map;
    for (const ICContentLine &line : lines) {
        if (line.name.startsWith(u"X-")) {
            if (!map)
                map.emplace();
            map->insert(line.name.toString(), line.value.toString());
        }
    }
    return map;
}
