/*
 * Maps RRULE text onto ICRRule. Two tables tie each frequency and weekday to its code and display
 * name, and the list helpers split comma lists and BYDAY entries. parseRecurrenceRule makes two
 * passes over the parameters: one to find FREQ, which the constructor needs, and one that applies
 * every part through applyRecurrenceRulePart, which ignores keys it does not know. Because
 * setCount and setUntil clear each other, a rule text holding both keeps whichever comes later.
 */
#include "ICRRule.h"
#include "ICPropertyValues.h"
#include "ICScan.h"

#include <QStringTokenizer>

namespace {

struct FrequencyName
{
    ICRRule::Frequency frequency;
    QStringView text;
    QStringView caseName;
};

// Must stay in enum order: caseName indexes this table by the enum's integer value.
constexpr FrequencyName frequencies[] = {
    {ICRRule::Frequency::secondly, u"SECONDLY", u"secondly"}, {ICRRule::Frequency::minutely, u"MINUTELY", u"minutely"},
    {ICRRule::Frequency::hourly, u"HOURLY", u"hourly"},       {ICRRule::Frequency::daily, u"DAILY", u"daily"},
    {ICRRule::Frequency::weekly, u"WEEKLY", u"weekly"},       {ICRRule::Frequency::monthly, u"MONTHLY", u"monthly"},
    {ICRRule::Frequency::yearly, u"YEARLY", u"yearly"},
};

struct DayName
{
    ICRRule::DayOfWeek day;
    QStringView code;
    QStringView caseName;
    int weekdayNumber;
};

// Must stay in enum order, Monday first, because dayName indexes by the enum value. weekdayNumber
// still puts Sunday at 1.
constexpr DayName days[] = {
    {ICRRule::DayOfWeek::monday, u"MO", u"monday", 2},       {ICRRule::DayOfWeek::tuesday, u"TU", u"tuesday", 3},
    {ICRRule::DayOfWeek::wednesday, u"WE", u"wednesday", 4}, {ICRRule::DayOfWeek::thursday, u"TH", u"thursday", 5},
    {ICRRule::DayOfWeek::friday, u"FR", u"friday", 6},       {ICRRule::DayOfWeek::saturday, u"SA", u"saturday", 7},
    {ICRRule::DayOfWeek::sunday, u"SU", u"sunday", 1},
};

const DayName &dayName(ICRRule::DayOfWeek day)
{
    return days[static_cast<int>(day)];
}

// Splits at every "," and keeps what `read` accepts.
template <typename T, typename Read> QList<T> readList(QStringView text, Read read)
{
    QList<T> items;
    // Empty pieces are kept and handed to `read`, which refuses them. Example: "1,,x,3" gives [1,
    // 3].
    for (const QStringView piece : text.tokenize(u',')) {
        if (std::optional<T> item = read(piece))
            items.append(std::move(*item));
    }
    return items;
}

} // namespace

ICRRule::ICRRule(Frequency frequency) : d(new Data)
{
    d->frequency = frequency;
}

// Stores every field directly, bypassing setCount and setUntil, so their exclusion is not applied
// here.
ICRRule::ICRRule(std::optional<QList<Day>> byDay, IntegerList byDayOfMonth, IntegerList byDayOfYear, IntegerList byHour,
                 IntegerList byMinute, IntegerList byMonth, IntegerList bySecond, IntegerList bySetPos,
                 IntegerList byWeekOfYear, std::optional<qint64> count, Frequency frequency,
                 std::optional<qint64> interval, std::optional<DayOfWeek> startOfWorkweek,
                 std::optional<ICDateTime> until)
    : d(new Data)
{
    d->byDay = std::move(byDay);
    d->byDayOfMonth = std::move(byDayOfMonth);
    d->byDayOfYear = std::move(byDayOfYear);
    d->byHour = std::move(byHour);
    d->byMinute = std::move(byMinute);
    d->byMonth = std::move(byMonth);
    d->bySecond = std::move(bySecond);
    d->bySetPos = std::move(bySetPos);
    d->byWeekOfYear = std::move(byWeekOfYear);
    d->count = count;
    d->frequency = frequency;
    d->interval = interval;
    d->startOfWorkweek = startOfWorkweek;
    d->until = std::move(until);
}

void ICRRule::setCount(std::optional<qint64> value)
{
    // Only a value clears `until`; passing nothing leaves `until` as it was.
    if (value)
        d->until.reset();
    d->count = value;
}

void ICRRule::setUntil(std::optional<ICDateTime> value)
{
    if (value)
        d->count.reset();
    d->until = std::move(value);
}

std::optional<ICRRule::Frequency> parseFrequency(QStringView text)
{
    for (const FrequencyName &entry : frequencies) {
        if (sameName(text, entry.text))
            return entry.frequency;
    }
    return std::nullopt;
}

std::optional<ICRRule::DayOfWeek> parseDayOfWeek(QStringView text)
{
    for (const DayName &entry : days) {
        if (sameName(text, entry.code))
            return entry.day;
    }
    return std::nullopt;
}

int weekdayNumber(ICRRule::DayOfWeek day)
{
    return dayName(day).weekdayNumber;
}

QString caseName(ICRRule::Frequency value)
{
    return frequencies[static_cast<int>(value)].caseName.toString();
}

QString caseName(ICRRule::DayOfWeek value)
{
    return dayName(value).caseName.toString();
}

QList<qint64> parseIntegerList(QStringView text)
{
    return readList<qint64>(text, parseInteger);
}

std::optional<ICRRule::Day> parseDay(QStringView entry)
{
    // Entries too short to hold a day code are skipped like those with a wrong code.
    if (entry.size() < 2)
        return std::nullopt;
    // The last two characters are the day code, and whatever comes before is the ordinal. Example:
    // "-1SU" gives -1 and Sunday, and "MO" gives no ordinal. "XMO" also keeps Monday with no
    // ordinal, since the unreadable prefix just becomes nothing.
    const std::optional<ICRRule::DayOfWeek> day = parseDayOfWeek(entry.last(2));
    if (!day)
        return std::nullopt;
    return ICRRule::Day(parseInteger(entry.first(entry.size() - 2)), *day);
}

QList<ICRRule::Day> parseDayList(QStringView text)
{
    return readList<ICRRule::Day>(text, parseDay);
}

void applyRecurrenceRulePart(QStringView key, QStringView value, ICRRule &rule)
{
    // A repeated key overwrites the earlier one. An unreadable INTERVAL, COUNT or WKST becomes
    // nothing, clearing any earlier value.
    if (sameName(key, u"INTERVAL"))
        rule.setInterval(parseInteger(value));
    else if (sameName(key, u"UNTIL"))
        // A date for rules of all-day events; a local time for those of floating ones.
        rule.setUntil(parseDateTime(u"UNTIL", value));
    else if (sameName(key, u"COUNT"))
        rule.setCount(parseInteger(value));
    else if (sameName(key, u"BYSECOND"))
        rule.setBySecond(parseIntegerList(value));
    else if (sameName(key, u"BYMINUTE"))
        rule.setByMinute(parseIntegerList(value));
    else if (sameName(key, u"BYHOUR"))
        rule.setByHour(parseIntegerList(value));
    else if (sameName(key, u"BYDAY"))
        rule.setByDay(parseDayList(value));
    else if (sameName(key, u"BYMONTHDAY"))
        rule.setByDayOfMonth(parseIntegerList(value));
    else if (sameName(key, u"BYYEARDAY"))
        rule.setByDayOfYear(parseIntegerList(value));
    else if (sameName(key, u"BYWEEKNO"))
        rule.setByWeekOfYear(parseIntegerList(value));
    else if (sameName(key, u"BYMONTH"))
        rule.setByMonth(parseIntegerList(value));
    else if (sameName(key, u"BYSETPOS"))
        rule.setBySetPos(parseIntegerList(value));
    else if (sameName(key, u"WKST"))
        rule.setStartOfWorkweek(parseDayOfWeek(value));
}

std::optional<ICRRule> parseRecurrenceRule(QStringView value)
{
    std::optional<QStringView> frequencyText;
    // Stops at the first FREQ. If that value is unreadable, the rule is refused even when a later
    // FREQ would read.
    forEachParameter(value, [&](QStringView key, QStringView text) {
        if (!sameName(key, u"FREQ"))
            return true;
        frequencyText = text;
        return false;
    });
    if (!frequencyText)
        return std::nullopt;
    const std::optional<ICRRule::Frequency> frequency = parseFrequency(*frequencyText);
    if (!frequency)
        return std::nullopt;
    ICRRule rule(*frequency);
    // The FREQ part passes through again, but applyRecurrenceRulePart has no branch for it.
    forEachParameter(value, [&](QStringView key, QStringView text) {
        applyRecurrenceRulePart(key, text, rule);
        return true;
    });
    return rule;
}
