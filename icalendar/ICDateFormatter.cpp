#include "ICDateFormatter.h"
#include "ICScan.h"
#include "ICWindowsZones.h"
#include "ICZoneRules.h"

#include <QDate>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 msPerDay = 86'400'000;

// Whether a day exists in the Gregorian calendar reckoned back before its adoption, from year 1 (as
// QDate reads it: there is no year 0).
bool isValidDay(int year, int month, int day)
{
    static constexpr int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= daysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 to a valid day: counted in cycles of 400 years from a year that begins in
// March, so that the leap day ends the year. Plain arithmetic, where QDate costs two library calls
// for every value a file holds.
qint64 daysSinceEpoch(int year, int month, int day)
{
    const int marchYear = month <= 2 ? year - 1 : year;
    const int era = marchYear / 400;
    const int yearOfEra = marchYear - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146'097 + dayOfEra - 719'468;
}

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

// The ids of the zone database: its zones and links, as tzdata's own source lists them ("Z name ..."
// and "L target name"); where that file is missing, the zone tables. Entries of the zoneinfo folders
// that are not zones (right/..., posix/..., posixrules, localtime) are in neither.
QSet<QString> readZoneIds()
{
    QSet<QString> ids;
    static const char *const folders[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"};
    for (const char *folder : folders) {
        QFile source(QLatin1StringView(folder) + "tzdata.zi"_L1);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = source.readAll();
        // Fields are separated by single blanks in this file.
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            const QByteArrayView line(text.constData() + at, end - at);
            at = end + 1;
            if (line.size() < 3 || line[1] != ' ' || (line[0] != 'Z' && line[0] != 'L'))
                continue;
            QByteArrayView rest = line.sliced(2);
            if (line[0] == 'L') {
                const qsizetype blank = rest.indexOf(' ');
                if (blank < 0)
                    continue;
                rest = rest.sliced(blank + 1);
            }
            const qsizetype blank = rest.indexOf(' ');
            ids.insert(QString::fromLatin1(blank < 0 ? rest : rest.first(blank)));
        }
        if (!ids.isEmpty())
            return ids;
    }
    for (const char *folder : folders) {
        for (const char *table : {"zone1970.tab", "zone.tab"}) {
            QFile file(QLatin1StringView(folder) + QLatin1StringView(table));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (!line.startsWith('#') && fields.size() >= 3)
                    ids.insert(QString::fromLatin1(fields[2]));
            }
        }
    }
    ids.insert(u"UTC"_s);
    return ids;
}

bool inZoneDatabase(QStringView id)
{
    static const QSet<QString> ids = readZoneIds();
    return ids.contains(id.toString());
}

struct DateParameters
{
    bool dateTime = true;
    std::optional<QStringView> tzId;
};

DateParameters readDateParameters(QStringView name)
{
    DateParameters result;
    // Most stamps are a bare name: nothing to cut.
    if (findEither(name, u';', u'=') < 0)
        return result;
    bool valueSeen = false;
    forEachParameter(name, [&](QStringView key, QStringView value) {
        if (!valueSeen && sameName(key, u"VALUE")) {
            valueSeen = true;
            result.dateTime = !sameName(value, u"DATE");
        } else if (!result.tzId && sameName(key, u"TZID")) {
            result.tzId = unquoted(value);
        }
        return true;
    });
    return result;
}

// Digits then a unit letter; `units` lists the letters allowed, in their order.
bool readDurationPart(QStringView text, qsizetype &at, QStringView units, qsizetype &unitIndex, qint64 &number)
{
    const qsizetype start = at;
    qint64 value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        if (value > 1'000'000'000)
            return false;
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
    }
    if (at == start || at == text.size())
        return false;
    const qsizetype unit = units.indexOf(text[at], unitIndex);
    if (unit < 0)
        return false;
    ++at;
    unitIndex = unit + 1;
    number = value;
    return true;
}

// "yyyyMMdd" (8 characters), "yyyyMMddTHHmmss" (15) or "yyyyMMddTHHmmssZ" (16): the wall-clock time
// in ms since the epoch as if it were UTC. The whole text must match, fields in range.
std::optional<qint64> readWallClock(QStringView text, qsizetype length)
{
    if (text.size() != length)
        return std::nullopt;
    const QChar *c = text.data();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(c, 4, year) || !readDigits(c + 4, 2, month) || !readDigits(c + 6, 2, day))
        return std::nullopt;
    if (length > 8) {
        if (c[8] != u'T' || !readDigits(c + 9, 2, hour) || !readDigits(c + 11, 2, minute) ||
            !readDigits(c + 13, 2, second))
            return std::nullopt;
        if (length == 16 && c[15] != u'Z')
            return std::nullopt;
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    if (!isValidDay(year, month, day))
        return std::nullopt;
    return daysSinceEpoch(year, month, day) * msPerDay + ((hour * 60 + minute) * 60 + second) * 1000;
}

} // namespace

namespace {

// A zone database id, also behind the vendor prefix of a globally unique id
// ("/mozilla.org/20070129_1/America/New_York", "/freeassociation.sourceforge.net/Europe/Berlin").
std::optional<QTimeZone> databaseZone(QStringView tzId)
{
    if (std::optional<QTimeZone> zone = timeZoneFromId(tzId))
        return zone;
    if (!tzId.startsWith(u'/'))
        return std::nullopt;
    for (qsizetype slash = tzId.indexOf(u'/', 1); slash > 0; slash = tzId.indexOf(u'/', slash + 1)) {
        if (std::optional<QTimeZone> zone = timeZoneFromId(tzId.sliced(slash + 1)))
            return zone;
    }
    return std::nullopt;
}

} // namespace

ICZoneOffsets::ICZoneOffsets(QTimeZone zone) : m_zone(std::move(zone)) {}

ICZoneOffsets::ICZoneOffsets(std::shared_ptr<const ICZoneRules> rules) : m_rules(std::move(rules)) {}

qint64 ICZoneOffsets::offsetAtMs(qint64 utcMs)
{
    auto it = std::upper_bound(m_intervals.begin(), m_intervals.end(), utcMs,
                               [](qint64 at, const Interval &interval) { return at < interval.start; });
    if (it != m_intervals.begin() && utcMs < std::prev(it)->end)
        return std::prev(it)->offsetMs;
    if (m_rules) {
        const ICZoneRules::Interval found = m_rules->intervalAt(utcMs);
        const Interval interval{found.start, found.end, found.offsetMs};
        if ((it == m_intervals.end() || interval.end <= it->start) &&
            (it == m_intervals.begin() || std::prev(it)->end <= interval.start))
            m_intervals.insert(it, interval);
        return interval.offsetMs;
    }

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

ICDateFormatter::ICDateFormatter(Pattern pattern, std::shared_ptr<ICZoneOffsets> zone,
                                 std::shared_ptr<ICZoneOffsets> floating)
    : m_pattern(pattern), m_zone(std::move(zone)), m_floating(std::move(floating))
{}

std::optional<ICDateFormatter::Wall> ICDateFormatter::readWall(QStringView text) const
{
    qsizetype expected = m_pattern == Pattern::utcDateTime ? 16 : m_pattern == Pattern::localDateTime ? 15 : 8;
    if (m_pattern == Pattern::utcDateTime && m_floating && text.size() == 15)
        expected = 15;
    const std::optional<qint64> wall = readWallClock(text, expected);
    if (!wall)
        return std::nullopt;
    return Wall{*wall, expected == 16};
}

const std::shared_ptr<ICZoneOffsets> &ICDateFormatter::zoneFor(const Wall &wall) const
{
    static const std::shared_ptr<ICZoneOffsets> none;
    if (m_pattern == Pattern::utcDateTime)
        return wall.utc ? none : m_floating;
    return m_zone;
}

std::optional<QDateTime> ICDateFormatter::read(QStringView text) const
{
    const std::optional<Wall> wall = readWall(text);
    if (!wall)
        return std::nullopt;
    const std::shared_ptr<ICZoneOffsets> &zone = zoneFor(*wall);
    return QDateTime::fromMSecsSinceEpoch(zone ? zone->localToUtcMs(wall->ms) : wall->ms, Qt::UTC);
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
    if (m_last && m_last->id.size() == tzId.size() && std::equal(tzId.begin(), tzId.end(), m_last->id.constData()))
        return *m_last;
    const QString key = tzId.toString();
    std::shared_ptr<const Entry> &entry = m_zones[key];
    if (!entry) {
        Entry made{key, nullptr, Source::unknown};
        if (std::optional<QTimeZone> zone = databaseZone(tzId)) {
            made.zone = std::make_shared<ICZoneOffsets>(std::move(*zone));
            made.source = Source::database;
        } else if (isWindowsZoneName(tzId)) {
            made.source = Source::windows;
        }
        entry = std::make_shared<const Entry>(std::move(made));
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

void ICZoneCache::defineFileZone(const QString &tzId, std::shared_ptr<const ICZoneRules> rules)
{
    if (!rules || zone(tzId).source != Source::unknown)
        return;
    auto offsets = std::make_shared<ICZoneOffsets>(std::move(rules));
    // Values read from now on use the file's zone; those read before are read again at the end.
    m_zones.insert(tzId, std::make_shared<const Entry>(Entry{tzId, std::move(offsets), Source::file}));
    m_last = nullptr;
}

std::shared_ptr<ICZoneOffsets> ICZoneCache::fileZone(const QString &tzId) const
{
    const auto it = m_zones.constFind(tzId);
    return it != m_zones.cend() && (*it)->source == Source::file ? (*it)->zone : nullptr;
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime)
{
    // The formatter holds its zone: the cache may go.
    ICZoneCache zones;
    return makeDateFormatter(tzId, dateTime, zones);
}

ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones)
{
    // A date is a day of the reader's calendar: a zone does not apply to it.
    if (!dateTime)
        return ICDateFormatter(ICDateFormatter::Pattern::date, zones.systemZone());
    if (!tzId)
        return ICDateFormatter(ICDateFormatter::Pattern::utcDateTime, nullptr, zones.systemZone());
    const ICZoneCache::Entry &entry = zones.zone(*tzId);
    return ICDateFormatter(ICDateFormatter::Pattern::localDateTime, entry.zone ? entry.zone : zones.systemZone());
}

ICDateReading readDateProperty(QStringView name, QStringView value, ICZoneCache &zones, ICFloating floating)
{
    const DateParameters parameters = readDateParameters(name);
    value = withoutTrailingBlanks(value);
    // An event's dates go by their form, as every calendar program reads them: a date written without
    // VALUE=DATE is a date, and a date-time under VALUE=DATE a date-time.
    const bool dateTime = floating == ICFloating::currentZone ? value.size() != 8 : parameters.dateTime;
    return readDateValue(value, dateTime, parameters.tzId, zones, floating);
}

ICDateReading readDateValue(QStringView value, bool dateTime, std::optional<QStringView> tzId, ICZoneCache &zones,
                            ICFloating floating)
{
    ICDateReading reading;
    value = withoutTrailingBlanks(value);
    const ICZoneCache::Entry *entry = nullptr;
    // The form the value must have, and the zone its wall-clock time is read in.
    // The current zone is looked up only for a value read in it: a rule's UTC end, read with a cache
    // of its own, needs none.
    qsizetype length = 8;
    ICZoneOffsets *zone = nullptr;
    bool currentZone = true;
    if (dateTime && tzId) {
        entry = &zones.zone(*tzId);
        length = 15;
        if (entry->zone) {
            zone = entry->zone.get();
            currentZone = false;
        }
    } else if (dateTime) {
        length = 16;
        if (value.size() == 15 && floating == ICFloating::currentZone)
            length = 15; // floating: the current zone
        else
            currentZone = false;
    }
    const std::optional<qint64> wall = readWallClock(value, length);
    if (!wall)
        return reading;
    if (currentZone)
        zone = zones.system();
    reading.wallMs = *wall;
    reading.zone = zone;
    QDateTime instant = QDateTime::fromMSecsSinceEpoch(zone ? zone->localToUtcMs(*wall) : *wall, Qt::UTC);
    if (!dateTime) {
        reading.value.emplace(std::move(instant));
        return reading;
    }
    std::optional<QString> zoneId;
    if (entry) {
        zoneId = entry->id;
        reading.unknownZone = entry->source == ICZoneCache::Source::unknown;
    }
    reading.value.emplace(std::move(instant), std::move(zoneId));
    return reading;
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value)
{
    ICZoneCache zones;
    return parseDateTime(name, value, zones);
}

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones)
{
    return readDateProperty(name, value, zones, ICFloating::currentZone).value;
}

std::optional<ICDuration> parseDuration(QStringView text)
{
    // [+|-] P (n W | [n D] [T [n H] [n M] [n S]]), at least one part, none after weeks.
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    if (at >= text.size() || text[at++] != u'P')
        return std::nullopt;
    ICDuration duration;
    qint64 number = 0;
    qsizetype unitIndex = 0;
    bool any = false;
    if (at < text.size() && text[at] != u'T') {
        if (!readDurationPart(text, at, u"WD", unitIndex, number))
            return std::nullopt;
        duration.days = text[at - 1] == u'W' ? number * 7 : number;
        any = true;
        if (text[at - 1] == u'W')
            return at == text.size() ? std::optional(negative ? ICDuration{-duration.days, 0} : duration)
                                     : std::nullopt;
    }
    if (at < text.size()) {
        if (text[at++] != u'T' || at == text.size())
            return std::nullopt;
        unitIndex = 0;
        while (at < text.size()) {
            if (!readDurationPart(text, at, u"HMS", unitIndex, number))
                return std::nullopt;
            const QChar unit = text[at - 1];
            duration.exactMs += number * (unit == u'H' ? 3'600'000 : unit == u'M' ? 60'000 : 1'000);
        }
        any = true;
    }
    if (!any)
        return std::nullopt;
    if (negative) {
        duration.days = -duration.days;
        duration.exactMs = -duration.exactMs;
    }
    return duration;
}
