#pragma once

#include "ICDateTime.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A recurrence rule as read, never expanded. `count` and `until` exclude each other: setting
// either to a value clears the other, so the fields are reached through accessors.
class ICRRule
{
public:
    enum class Frequency { secondly, minutely, hourly, daily, weekly, monthly, yearly };
    enum class DayOfWeek { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

    // One BYDAY entry: an optional ordinal (1 first, -1 last) and the day.
    class Day
    {
    public:
        Day(std::optional<qint64> week, DayOfWeek dayOfWeek) : m_week(week), m_dayOfWeek(dayOfWeek) {}
        static Day every(DayOfWeek dayOfWeek) { return Day(std::nullopt, dayOfWeek); }
        static Day first(DayOfWeek dayOfWeek) { return Day(1, dayOfWeek); }
        static Day last(DayOfWeek dayOfWeek) { return Day(-1, dayOfWeek); }

        std::optional<qint64> week() const { return m_week; }
        DayOfWeek dayOfWeek() const { return m_dayOfWeek; }

        friend bool operator==(const Day &a, const Day &b) = default;

    private:
        std::optional<qint64> m_week;
        DayOfWeek m_dayOfWeek;
    };

    using IntegerList = std::optional<QList<qint64>>;

    explicit ICRRule(Frequency frequency);
    // Stores `count` and `until` as given, even both.
    ICRRule(std::optional<QList<Day>> byDay, IntegerList byDayOfMonth, IntegerList byDayOfYear, IntegerList byHour,
            IntegerList byMinute, IntegerList byMonth, IntegerList bySecond, IntegerList bySetPos,
            IntegerList byWeekOfYear, std::optional<qint64> count, Frequency frequency, std::optional<qint64> interval,
            std::optional<DayOfWeek> startOfWorkweek, std::optional<ICDateTime> until);

    const std::optional<QList<Day>> &byDay() const { return m_byDay; }
    const IntegerList &byDayOfMonth() const { return m_byDayOfMonth; }
    const IntegerList &byDayOfYear() const { return m_byDayOfYear; }
    const IntegerList &byHour() const { return m_byHour; }
    const IntegerList &byMinute() const { return m_byMinute; }
    const IntegerList &byMonth() const { return m_byMonth; }
    const IntegerList &bySecond() const { return m_bySecond; }
    const IntegerList &bySetPos() const { return m_bySetPos; }
    const IntegerList &byWeekOfYear() const { return m_byWeekOfYear; }
    std::optional<qint64> count() const { return m_count; }
    Frequency frequency() const { return m_frequency; }
    std::optional<qint64> interval() const { return m_interval; }
    std::optional<DayOfWeek> startOfWorkweek() const { return m_startOfWorkweek; }
    const std::optional<ICDateTime> &until() const { return m_until; }

    void setByDay(std::optional<QList<Day>> value) { m_byDay = std::move(value); }
    void setByDayOfMonth(IntegerList value) { m_byDayOfMonth = std::move(value); }
    void setByDayOfYear(IntegerList value) { m_byDayOfYear = std::move(value); }
    void setByHour(IntegerList value) { m_byHour = std::move(value); }
    void setByMinute(IntegerList value) { m_byMinute = std::move(value); }
    void setByMonth(IntegerList value) { m_byMonth = std::move(value); }
    void setBySecond(IntegerList value) { m_bySecond = std::move(value); }
    void setBySetPos(IntegerList value) { m_bySetPos = std::move(value); }
    void setByWeekOfYear(IntegerList value) { m_byWeekOfYear = std::move(value); }
    void setCount(std::optional<qint64> value);
    void setFrequency(Frequency value) { m_frequency = value; }
    void setInterval(std::optional<qint64> value) { m_interval = value; }
    void setStartOfWorkweek(std::optional<DayOfWeek> value) { m_startOfWorkweek = value; }
    void setUntil(std::optional<ICDateTime> value);

private:
    std::optional<QList<Day>> m_byDay;
    IntegerList m_byDayOfMonth;
    IntegerList m_byDayOfYear;
    IntegerList m_byHour;
    IntegerList m_byMinute;
    IntegerList m_byMonth;
    IntegerList m_bySecond;
    IntegerList m_bySetPos;
    IntegerList m_byWeekOfYear;
    std::optional<qint64> m_count;
    Frequency m_frequency;
    std::optional<qint64> m_interval;
    std::optional<DayOfWeek> m_startOfWorkweek;
    std::optional<ICDateTime> m_until;
};

// The value of an RRULE line; nothing without a readable FREQ.
std::optional<ICRRule> parseRecurrenceRule(QStringView value);
void applyRecurrenceRulePart(QStringView key, QStringView value, ICRRule &rule);
std::optional<ICRRule::Frequency> parseFrequency(QStringView text);
std::optional<ICRRule::DayOfWeek> parseDayOfWeek(QStringView text);
QList<qint64> parseIntegerList(QStringView text);
QList<ICRRule::Day> parseDayList(QStringView text);
std::optional<ICRRule::Day> parseDay(QStringView entry);
// Gregorian numbering: Sunday is 1, Saturday 7.
int weekdayNumber(ICRRule::DayOfWeek day);

// Case names as users see them in the listing of a rule ("weekly", "monday").
QString caseName(ICRRule::Frequency value);
QString caseName(ICRRule::DayOfWeek value);

constexpr size_t qHash(ICRRule::Frequency value, size_t seed = 0) noexcept
{
    return seed ^ static_cast<size_t>(value);
}
constexpr size_t qHash(ICRRule::DayOfWeek value, size_t seed = 0) noexcept
{
    return seed ^ static_cast<size_t>(value);
}
