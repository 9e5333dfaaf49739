#include "ICZoneRules.h"
#include "ICDateFormatter.h"

#include <QDate>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 julianDayOfEpoch = 2'440'588;
// Past this many RDATEs a part is not a time zone but a list of something else.
constexpr size_t mostOnsets = 1000;

// Qt numbers the days of the week from Monday (1) to Sunday (7).
int qtDayOfWeek(ICRRule::DayOfWeek day)
{
    return (weekdayNumber(day) + 5) % 7 + 1;
}

// The days of one month that a yearly rule's BYDAY and BYMONTHDAY select, ascending; the given day
// when it has neither.
std::vector<int> daysOfMonth(const ICRRule &rule, int year, int month, int defaultDay)
{
    const int length = QDate(year, month, 1).daysInMonth();
    std::vector<int> days;
    const auto monthDayMatches = [&](int day) {
        if (!rule.byDayOfMonth() || rule.byDayOfMonth()->isEmpty())
            return true;
        for (qint64 wanted : *rule.byDayOfMonth()) {
            if (wanted == day || (wanted < 0 && length + 1 + wanted == day))
                return true;
        }
        return false;
    };
    if (rule.byDay() && !rule.byDay()->isEmpty()) {
        const int firstWeekday = QDate(year, month, 1).dayOfWeek();
        for (const ICRRule::Day &entry : *rule.byDay()) {
            const int first = 1 + (qtDayOfWeek(entry.dayOfWeek()) - firstWeekday + 7) % 7;
            std::vector<int> matching;
            for (int day = first; day <= length; day += 7)
                matching.push_back(day);
            if (const std::optional<qint64> week = entry.week()) {
                const qint64 index = *week > 0 ? *week - 1 : qint64(matching.size()) + *week;
                if (index >= 0 && index < qint64(matching.size()) && monthDayMatches(matching[size_t(index)]))
                    days.push_back(matching[size_t(index)]);
            } else {
                for (int day : matching) {
                    if (monthDayMatches(day))
                        days.push_back(day);
                }
            }
        }
    } else if (rule.byDayOfMonth() && !rule.byDayOfMonth()->isEmpty()) {
        for (int day = 1; day <= length; ++day) {
            if (monthDayMatches(day))
                days.push_back(day);
        }
    } else if (defaultDay <= length) {
        days.push_back(defaultDay);
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

qint64 wallMsOf(int year, int month, int day, qint64 timeOfDayMs)
{
    return (QDate(year, month, day).toJulianDay() - julianDayOfEpoch) * msPerDay + timeOfDayMs;
}

} // namespace

std::optional<qint64> parseUtcOffset(QStringView text)
{
    if ((text.size() != 5 && text.size() != 7) || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (qsizetype i = 1, part = 0; i < text.size(); i += 2, ++part) {
        const char16_t high = text[i].unicode();
        const char16_t low = text[i + 1].unicode();
        if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
            return std::nullopt;
        parts[part] = (high - u'0') * 10 + (low - u'0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    const qint64 ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * qint64(1000);
    return text[0] == u'-' ? -ms : ms;
}

std::optional<ICZoneRules::Part> ICZoneRules::readPart(ICLineSpan lines)
{
    const ICContentLine *start = firstWithPrefix(lines, u"DTSTART");
    const ICContentLine *offsetFrom = firstWithPrefix(lines, u"TZOFFSETFROM");
    const ICContentLine *offsetTo = firstWithPrefix(lines, u"TZOFFSETTO");
    if (!start || !offsetFrom || !offsetTo)
        return std::nullopt;
    Part part;
    const std::optional<qint64> from = parseUtcOffset(offsetFrom->value);
    const std::optional<qint64> to = parseUtcOffset(offsetTo->value);
    if (!from || !to)
        return std::nullopt;
    part.fromMs = *from;
    part.toMs = *to;
    // The onsets are local times in the offset the part goes from; a "Z" form is read as it says.
    const auto onsetOf = [&part](QStringView value) -> std::optional<qint64> {
        const ICDateFormatter local(ICDateFormatter::Pattern::localDateTime, nullptr);
        if (const std::optional<ICDateFormatter::Wall> wall = local.readWall(value))
            return wall->ms - part.fromMs;
        const ICDateFormatter utc(ICDateFormatter::Pattern::utcDateTime, nullptr);
        if (const std::optional<ICDateFormatter::Wall> wall = utc.readWall(value))
            return wall->ms;
        // Some writers give the first onset as a date: its midnight.
        const ICDateFormatter date(ICDateFormatter::Pattern::date, nullptr);
        if (const std::optional<ICDateFormatter::Wall> wall = date.readWall(value))
            return wall->ms - part.fromMs;
        return std::nullopt;
    };
    const std::optional<qint64> firstOnset = onsetOf(start->value);
    if (!firstOnset)
        return std::nullopt;
    part.firstOnsetMs = *firstOnset;
    const qint64 startWall = *firstOnset + part.fromMs;
    const qint64 startDay = startWall >= 0 ? startWall / msPerDay : -((-startWall + msPerDay - 1) / msPerDay);
    const QDate startDate = QDate::fromJulianDay(startDay + julianDayOfEpoch);
    part.startYear = startDate.year();
    part.startMonth = startDate.month();
    part.startDay = startDate.day();
    part.timeOfDayMs = startWall - startDay * msPerDay;
    part.onsets.push_back(*firstOnset);
    for (const ICContentLine &line : lines) {
        if (!nameStartsWith(line.name, u"RDATE"))
            continue;
        for (const QStringView value : line.value.tokenize(u',')) {
            if (part.onsets.size() >= mostOnsets)
                break;
            if (const std::optional<qint64> onset = onsetOf(value))
                part.onsets.push_back(*onset);
        }
    }
    std::sort(part.onsets.begin(), part.onsets.end());
    if (const ICContentLine *rrule = firstWithPrefix(lines, u"RRULE")) {
        std::optional<ICRRule> rule = parseRecurrenceRule(rrule->value);
        if (rule && rule->frequency() == ICRRule::Frequency::yearly)
            part.rule = std::move(rule);
    }
    return part;
}

std::shared_ptr<const ICZoneRules> ICZoneRules::fromChildren(ICLineSpan children)
{
    auto rules = std::make_shared<ICZoneRules>();
    for (const QStringView name : {QStringView(u"STANDARD"), QStringView(u"DAYLIGHT")}) {
        forEachComponent(name, children, [&](ICLineSpan own, ICLineSpan) {
            if (std::optional<Part> part = readPart(own))
                rules->m_parts.push_back(std::move(*part));
            return rules->m_parts.size() < 64;
        });
    }
    if (rules->m_parts.empty())
        return nullptr;
    return rules;
}

void ICZoneRules::onsetsAround(const Part &part, qint64 utcMs, int year, Neighbours &around)
{
    const auto take = [&](qint64 onset) {
        if (onset <= utcMs) {
            if (!around.before || onset > *around.before)
                around.before = onset;
        } else if (!around.after || onset < *around.after) {
            around.after = onset;
        }
    };
    const auto listed = std::upper_bound(part.onsets.begin(), part.onsets.end(), utcMs);
    if (listed != part.onsets.begin())
        take(*std::prev(listed));
    if (listed != part.onsets.end())
        take(*listed);
    if (!part.rule)
        return;
    const ICRRule &rule = *part.rule;
    const qint64 interval = std::max<qint64>(1, rule.interval().value_or(1));
    std::optional<qint64> until;
    if (rule.until())
        until = rule.until()->date.toMSecsSinceEpoch();
    QList<qint64> months;
    if (rule.byMonth() && !rule.byMonth()->isEmpty())
        months = *rule.byMonth();
    else
        months = {part.startMonth};
    std::sort(months.begin(), months.end());
    // The onsets of the years around the instant, and of the year a rule that ended long before it
    // ended in, since its last onset may still be the one in force.
    QList<int> years{year - 1, year, year + 1};
    const auto yearOf = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date().year(); };
    if (until && *until < utcMs)
        years << yearOf(*until + part.fromMs) - 1 << yearOf(*until + part.fromMs);
    if (rule.count() && *rule.count() > 0 && *rule.count() < 100'000)
        years << int(part.startYear + (*rule.count() - 1) / qint64(months.size()) * interval);
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    for (const int y : years) {
        if (y < part.startYear || (y - part.startYear) % interval != 0)
            continue;
        qint64 index = (y - part.startYear) / interval * qint64(months.size());
        for (qint64 month : months) {
            if (month < 1 || month > 12)
                continue;
            for (int day : daysOfMonth(rule, y, int(month), part.startDay)) {
                const qint64 onset = wallMsOf(y, int(month), day, part.timeOfDayMs) - part.fromMs;
                if (onset < part.firstOnsetMs || (until && onset > *until) || (rule.count() && index >= *rule.count()))
                    continue;
                ++index;
                take(onset);
            }
        }
    }
}

ICZoneRules::Interval ICZoneRules::intervalAt(qint64 utcMs) const
{
    // The part whose onset came last is in force, until the next onset of any part; before every
    // onset, the offset the first one leaves. Rules are looked at over three years: past them the
    // interval is cut short, never made too long.
    const int year = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).date().year();
    Interval found{wallMsOf(year - 1, 1, 1, 2 * msPerDay), wallMsOf(year + 2, 1, 1, -2 * msPerDay), 0};
    const Part *current = nullptr;
    qint64 currentOnset = std::numeric_limits<qint64>::min();
    const Part *earliest = nullptr;
    for (const Part &part : m_parts) {
        if (!earliest || part.firstOnsetMs < earliest->firstOnsetMs)
            earliest = &part;
        Neighbours around;
        onsetsAround(part, utcMs, year, around);
        if (around.before && (!current || *around.before > currentOnset)) {
            current = &part;
            currentOnset = *around.before;
        }
        if (around.before)
            found.start = std::max(found.start, *around.before);
        if (around.after)
            found.end = std::min(found.end, *around.after);
    }
    found.offsetMs = current ? current->toMs : earliest ? earliest->fromMs : 0;
    found.start = std::min(found.start, utcMs);
    found.end = std::max(found.end, utcMs + 1);
    return found;
}

qint64 ICZoneRules::offsetAtMs(qint64 utcMs) const
{
    return intervalAt(utcMs).offsetMs;
}
