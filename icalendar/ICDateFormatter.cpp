#include "ICDateFormatter.h"
#include "ICScan.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <limits>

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

ICDateFormatter::Pattern patternFor(bool zoned, bool dateTime)
{
    if (!dateTime)
        return ICDateFormatter::Pattern::date;
    return zoned ? ICDateFormatter::Pattern::localDateTime : ICDateFormatter::Pattern::utcDateTime;
}

std::optional<ICDateTime> makeValue(std::optional<QDateTime> instant, bool dateTime, std::optional<QString> tzId)
{
    if (!instant)
        return std::nullopt;
    if (!dateTime)
        return ICDateTime(std::move(*instant));
    return ICDateTime(std::move(*instant), std::move(tzId));
}

} // namespace

ICZoneOffsets::ICZoneOffsets(QTimeZone zone) : m_zone(std::move(zone)) {}

qint64 ICZoneOffsets::offsetAtMs(qint64 utcMs)
{
    auto it = std::upper_bound(m_intervals.begin(), m_intervals.end(), utcMs,
                               [](qint64 at, const Interval &interval) { return at < interval.start; });
    if (it != m_intervals.begin() && utcMs < std::prev(it)->end)
        return std::prev(it)->offsetMs;

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    const qint64 offset = qint64(m_zone.offsetFromUtc(at)) * 1000;
    if (!m_zone.hasTransitions())
        return offset;
    const QTimeZone::OffsetData before = m_zone.previousTransition(at.addMSecs(1));
    const QTimeZone::OffsetData after = m_zone.nextTransition(at);
    Interval interval{before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                      after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(),
                      offset};
    // Keep the interval only when the zone's answers agree with it; otherwise just answer.
    if (interval.start <= utcMs && utcMs < interval.end && (it == m_intervals.end() || interval.end <= it->start) &&
        (it == m_intervals.begin() || std::prev(it)->end <= interval.start))
        m_intervals.insert(it, interval);
    return offset;
}

qint64 ICZoneOffsets::localToUtcMs(qint64 localMs)
{
    const qint64 before = offsetAtMs(localMs - msPerDay);
    const qint64 after = offsetAtMs(localMs + msPerDay);
    const qint64 byBefore = localMs - before;
    const bool beforeFits = offsetAtMs(byBefore) == before;
    if (before == after && beforeFits)
        return byBefore;
    const qint64 byAfter = localMs - after;
    const bool afterFits = offsetAtMs(byAfter) == after;
    if (beforeFits && afterFits)
        return std::min(byBefore, byAfter);
    if (afterFits)
        return byAfter;
    return byBefore;
}

ICDateFormatter::ICDateFormatter(Pattern pattern, std::shared_ptr<ICZoneOffsets> zone)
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
    const qint64 wallMs = (QDate(year, month, day).toJulianDay() - julianDayOfEpoch) * msPerDay +
                          ((hour * 60 + minute) * 60 + second) * 1000;
    if (m_pattern == Pattern::utcDateTime || !m_zone)
        return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(m_zone->localToUtcMs(wallMs), Qt::UTC);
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

const ICZoneCache::Entry &ICZoneCache::zone(QStringView tzId)
{
    // Values name the same few zones again and again.
    if (m_last && m_last->id == tzId)
        return *m_last;
    const QString key = tzId.toString();
    std::shared_ptr<const Entry> &entry = m_zones[key];
    if (!entry) {
        std::shared_ptr<ICZoneOffsets> offsets;
        if (std::optional<QTimeZone> zone = timeZoneFromId(tzId))
            offsets = std::make_shared<ICZoneOffsets>(std::move(*zone));
        entry = std::make_shared<const Entry>(Entry{key, std::move(offsets)});
    }
    m_last = entry.get();
    return *m_last;
}

const std::shared_ptr<ICZoneOffsets> &ICZoneCache::systemZone()
{
    if (!m_system)
        m_system = std::make_shared<ICZoneOffsets>(QTimeZone::systemTimeZone());
    return m_system;
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime)
{
    // The formatter holds its zone: the cache may go.
    ICZoneCache zones;
    return makeDateFormatter(tzId, dateTime, zones);
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones)
{
    if (!tzId)
        return ICDateFormatter(patternFor(false, dateTime), dateTime ? nullptr : zones.systemZone());
    const ICZoneCache::Entry &entry = zones.zone(*tzId);
    return ICDateFormatter(patternFor(true, dateTime), entry.zone ? entry.zone : zones.systemZone());
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value)
{
    ICZoneCache zones;
    return parseDateTime(name, value, zones);
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones)
{
    const DateParameters parameters = readDateParameters(name);
    const ICDateFormatter formatter = makeDateFormatter(parameters.tzId, parameters.dateTime, zones);
    std::optional<QString> tzId;
    if (parameters.tzId)
        tzId = zones.zone(*parameters.tzId).id;
    return makeValue(formatter.read(value), parameters.dateTime, std::move(tzId));
}
