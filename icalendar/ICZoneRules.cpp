/*
 * Reads the STANDARD and DAYLIGHT parts of a time zone block, then answers which UTC offset holds
 * at a given UTC instant. fromChildren gives each part's own lines to readPart, which keeps the
 * part's two offsets, a sorted list of UTC onsets and, for open-ended yearly rules only, the rule
 * itself. intervalAt combines every part's listed onsets with the rule onsets of three years;
 * onsetsOfYear computes each year once and keeps it in m_years. All times are milliseconds since
 * the epoch, and wall times are the same count read as local clock time.
 */
#include "ICZoneRules.h"
#include "ICDateFormatter.h"
#include "ICRRule.h"

#include <QDate>

#include <algorithm>
#include <limits>

namespace {

// A day in milliseconds; the next constant is the Julian day of 1970-01-01, so wallMsOf gives 0
// for that date.
constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 julianDayOfEpoch = 2'440'588;
// Past this many RDATEs a part is not a time zone but a list of something else.
constexpr size_t mostOnsets = 1000;

// Qt numbers the days of the week from Monday (1) to Sunday (7).
int qtDayOfWeek(ICRRule::DayOfWeek day)
{
    return (weekdayNumber(day) + 5) % 7 + 1;
}

// Sorted, unique lists are what upper_bound in intervalAt needs, and a date listed twice counts
// once.
template <typename T> void sortUnique(std::vector<T> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Past this many onsets, a rule bounded by COUNT is read as if it had none.
constexpr int mostCountedOnsets = 1000;
// Past this many onsets in a year, a rule is not a time zone's.
constexpr size_t mostYearlyOnsets = 12;
// Parts beyond this many are ignored: zones have a handful.
constexpr size_t mostParts = 64;

// Milliseconds from the epoch to a date's wall clock time. A negative or too large timeOfDayMs
// moves into the days around it, which intervalAt relies on for its bounds.
qint64 wallMsOf(int year, int month, int day, qint64 timeOfDayMs)
{
    return (QDate(year, month, day).toJulianDay() - julianDayOfEpoch) * msPerDay + timeOfDayMs;
}

} // namespace

// Accepts only "+HHMM" or "+HHMMSS" (sign either way); each pair must be digits, with hours up to
// 23. For example, "-0530" gives parts {5, 30, 0} and returns -19,800,000.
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

// The part is dropped unless it has a DTSTART and two offsets that parse; only the first line with
// each name counts.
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
        // The formatters are tried in order, so a value that reads as local time is never read as
        // UTC or as a date.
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
    // Floor division, so that wall times before the epoch fall on the right day: startWall = -1
    // gives startDay = -1 and timeOfDayMs = 86,399,999.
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
        // RDATE values are comma lists; values that do not read are skipped, and reading stops
        // once the part holds mostOnsets onsets.
        for (const QStringView value : line.value.tokenize(u',')) {
            if (part.onsets.size() >= mostOnsets)
                break;
            if (const std::optional<qint64> onset = onsetOf(value))
                part.onsets.push_back(*onset);
        }
    }
    const ICContentLine *rrule = firstWithPrefix(lines, u"RRULE");
    const std::optional<ICRRule> rule = rrule ? parseRecurrenceRule(rrule->value) : std::nullopt;
    // Only yearly rules are kept; any other frequency leaves the part with its listed onsets
    // alone.
    if (rule && rule->frequency() == ICRRule::Frequency::yearly) {
        YearlyRule &yearly = part.rule.emplace();
        // Without BYMONTH the rule repeats in the month of DTSTART.
        for (const qint64 month : rule->byMonth().value_or(QList<qint64>{part.startMonth})) {
            if (month >= 1 && month <= 12)
                yearly.months.push_back(int(month));
        }
        for (const ICRRule::Day &day : rule->byDay().value_or(QList<ICRRule::Day>())) {
            // A BYDAY entry without a week number gets 0, which ruleOnsets reads as every such
            // weekday of the month.
            const qint64 week = day.week().value_or(0);
            if (week >= -5 && week <= 5)
                yearly.weekdays.emplace_back(int(week), qtDayOfWeek(day.dayOfWeek()));
        }
        for (const qint64 monthDay : rule->byDayOfMonth().value_or(QList<qint64>())) {
            if (monthDay != 0 && monthDay >= -31 && monthDay <= 31)
                yearly.monthDays.push_back(int(monthDay));
        }
        // A list given but left empty selects nothing.
        const bool selectsNothing =
            (rule->byDay() && !rule->byDay()->isEmpty() && yearly.weekdays.empty()) ||
            (rule->byDayOfMonth() && !rule->byDayOfMonth()->isEmpty() && yearly.monthDays.empty());
        sortUnique(yearly.months);
        sortUnique(yearly.weekdays);
        sortUnique(yearly.monthDays);
        // Must be at least 1: ruleOnsets takes the year's distance modulo the interval.
        yearly.interval = int(std::clamp<qint64>(rule->interval().value_or(1), 1, 10000));
        if (rule->until())
            yearly.untilMs = rule->until()->date.toMSecsSinceEpoch();
        std::vector<qint64> year;
        // One repeat after the start year serves as a sample; more than twelve onsets there, or a
        // list that selects nothing, drops the rule.
        ruleOnsets(part, part.startYear + yearly.interval, year);
        if (selectsNothing || year.size() > mostYearlyOnsets) {
            // Offsets change a few times a year; a rule that changes them more often is no zone's.
            part.rule.reset();
        } else if (rule->count()) {
            // A counted rule is its onsets.
            qint64 left = std::min<qint64>(*rule->count(), mostCountedOnsets);
            // Years run from the start by the interval, up to 9999 and at most ten thousand years
            // on, until COUNT onsets are listed.
            for (int y = part.startYear; left > 0 && y <= 9999 && y < part.startYear + 10 * mostCountedOnsets;
                 y += yearly.interval) {
                year.clear();
                ruleOnsets(part, y, year);
                for (qsizetype i = 0; i < qsizetype(year.size()) && left > 0; ++i, --left)
                    part.onsets.push_back(year[size_t(i)]);
            }
            // Past the cap the rule stays, so that the onsets after the listed ones are still
            // computed.
            if (*rule->count() <= mostCountedOnsets)
                part.rule.reset();
        } else if (yearly.untilMs) {
            // The last onset of a rule that ended stays in force until another part's onset.
            const int untilYear = QDateTime::fromMSecsSinceEpoch(*yearly.untilMs + part.fromMs, Qt::UTC).date().year();
            // Searches back from UNTIL's local year by at most two intervals for the last onset
            // the rule gave.
            for (int y = untilYear; y >= std::max(part.startYear, untilYear - 2 * yearly.interval); --y) {
                year.clear();
                ruleOnsets(part, y, year);
                if (!year.empty()) {
                    part.onsets.push_back(year.back());
                    break;
                }
            }
        }
    }
    sortUnique(part.onsets);
    return part;
}

void ICZoneRules::ruleOnsets(const Part &part, int year, std::vector<qint64> &out)
{
    const YearlyRule &rule = *part.rule;
    // Nothing before the start year, after 9999, or in a year the interval skips.
    if (year < part.startYear || year > 9999 || (year - part.startYear) % rule.interval != 0)
        return;
    for (const int month : rule.months) {
        const QDate first(year, month, 1);
        const int length = first.daysInMonth();
        const auto monthDayMatches = [&](int day) {
            if (rule.monthDays.empty())
                return true;
            for (const int wanted : rule.monthDays) {
                if (wanted == day || (wanted < 0 && length + 1 + wanted == day))
                    return true;
            }
            return false;
        };
        std::vector<int> days;
        if (!rule.weekdays.empty()) {
            const int firstWeekday = first.dayOfWeek();
            for (const auto &[week, weekday] : rule.weekdays) {
                // The first day of the month that falls on the weekday: a month starting on
                // Wednesday (3) has its first Sunday (7) on 1 + (7 - 3 + 7) % 7 = 5. With 31 days,
                // count is (31 - 5) / 7 + 1 = 4.
                const int firstDay = 1 + (weekday - firstWeekday + 7) % 7;
                const int count = (length - firstDay) / 7 + 1;
                if (week == 0) {
                    for (int day = firstDay; day <= length; day += 7) {
                        if (monthDayMatches(day))
                            days.push_back(day);
                    }
                    continue;
                }
                // Week 2 is the second such weekday and week -1 the last; a fifth one in a month
                // that has four is skipped.
                const int index = week > 0 ? week - 1 : count + week;
                const int day = firstDay + 7 * index;
                if (index >= 0 && index < count && monthDayMatches(day))
                    days.push_back(day);
            }
        } else if (!rule.monthDays.empty()) {
            for (int day = 1; day <= length; ++day) {
                if (monthDayMatches(day))
                    days.push_back(day);
            }
        } else if (part.startDay <= length) {
            days.push_back(part.startDay);
        }
        sortUnique(days);
        for (const int day : days) {
            // Onsets are local times in the offset the part leaves, so subtracting fromMs gives
            // UTC; those before DTSTART or after UNTIL are dropped.
            const qint64 onset = wallMsOf(year, month, day, part.timeOfDayMs) - part.fromMs;
            if (onset < part.firstOnsetMs || (rule.untilMs && onset > *rule.untilMs))
                continue;
            out.push_back(onset);
        }
    }
}

const std::vector<ICZoneRules::Onset> &ICZoneRules::onsetsOfYear(int year) const
{
    auto found = m_years.constFind(year);
    if (found != m_years.constEnd())
        return *found;
    std::vector<Onset> onsets;
    std::vector<qint64> ofPart;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (!m_parts[i].rule)
            continue;
        ofPart.clear();
        ruleOnsets(m_parts[i], year, ofPart);
        for (const qint64 at : ofPart)
            onsets.push_back({at, int(i)});
    }
    // Onsets from every part, in time order, each with the index of its part so intervalAt can
    // tell which part is in force.
    std::sort(onsets.begin(), onsets.end(), [](const Onset &a, const Onset &b) { return a.atMs < b.atMs; });
    return *m_years.insert(year, std::move(onsets));
}

std::shared_ptr<const ICZoneRules> ICZoneRules::fromChildren(ICLineSpan children)
{
    auto rules = std::make_shared<ICZoneRules>();
    for (const QStringView name : {QStringView(u"STANDARD"), QStringView(u"DAYLIGHT")}) {
        // STANDARD parts are read before DAYLIGHT ones; the walk over a name stops once mostParts
        // are held.
        forEachComponent(name, children, [&](ICLineSpan own, ICLineSpan) {
            if (std::optional<Part> part = readPart(own))
                rules->m_parts.push_back(std::move(*part));
            return rules->m_parts.size() < mostParts;
        });
    }
    // A block where no part reads has no rules: callers get null.
    if (rules->m_parts.empty())
        return nullptr;
    return rules;
}

ICZoneRules::Interval ICZoneRules::intervalAt(qint64 utcMs) const
{
    // The part whose onset came last is in force, until the next onset of any part; before every
    // onset, the offset the first one leaves. Rules are looked at over three years: past them the
    // interval is cut short, never made too long. A rule's onsets in years of its local time cover
    // every instant of the UTC years looked at, but for the two days at either end.
    const int year = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).date().year();
    // The starting bounds lie two days inside the three UTC years searched, so an interval never
    // stretches past what was looked at.
    Interval found{wallMsOf(year - 1, 1, 1, 2 * msPerDay), wallMsOf(year + 2, 1, 1, -2 * msPerDay), 0};
    int current = -1;
    qint64 currentOnset = std::numeric_limits<qint64>::min();
    const auto take = [&](qint64 at, int part) {
        // An onset at or before the instant may be the one in force and raises the start; a later
        // one can only lower the end.
        if (at <= utcMs) {
            if (current < 0 || at > currentOnset) {
                current = part;
                currentOnset = at;
            }
            found.start = std::max(found.start, at);
        } else {
            found.end = std::min(found.end, at);
        }
    };
    int earliest = -1;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts[i];
        if (earliest < 0 || part.firstOnsetMs < m_parts[size_t(earliest)].firstOnsetMs)
            earliest = int(i);
        // The last listed onset at or before the instant and the first one after it are the only
        // ones that can bound the interval.
        const auto listed = std::upper_bound(part.onsets.begin(), part.onsets.end(), utcMs);
        if (listed != part.onsets.begin())
            take(*std::prev(listed), int(i));
        if (listed != part.onsets.end())
            take(*listed, int(i));
    }
    // Kept off the first and last years so that year - 1 and year + 1 stay within the years
    // ruleOnsets computes.
    if (year > 1 && year < 9999) {
        for (int y = year - 1; y <= year + 1; ++y) {
            const std::vector<Onset> &onsets = onsetsOfYear(y);
            const auto next = std::upper_bound(onsets.begin(), onsets.end(), utcMs,
                                               [](qint64 at, const Onset &onset) { return at < onset.atMs; });
            if (next != onsets.begin())
                take(std::prev(next)->atMs, std::prev(next)->part);
            if (next != onsets.end())
                take(next->atMs, next->part);
        }
    }
    found.offsetMs = current >= 0    ? m_parts[size_t(current)].toMs
                     : earliest >= 0 ? m_parts[size_t(earliest)].fromMs
                                     : 0;
    // The interval always holds the instant itself, even if an onset lies exactly there or the
    // bounds were never narrowed.
    found.start = std::min(found.start, utcMs);
    found.end = std::max(found.end, utcMs + 1);
    return found;
}

qint64 ICZoneRules::offsetAtMs(qint64 utcMs) const
{
    return intervalAt(utcMs).offsetMs;
}
