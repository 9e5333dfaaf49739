#pragma once

#include "ICDateTime.h"

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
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
    // Copies share the fields until one of them changes. No moves: a moved-from rule would lose its
    // fields, where a copy costs one count.
    ICRRule(const ICRRule &) = default;
    ICRRule &operator=(const ICRRule &) = default;
    // Stores `count` and `until` as given, even both.
    ICRRule(std::optional<QList<Day>> byDay, IntegerList byDayOfMonth, IntegerList byDayOfYear, IntegerList byHour,
            IntegerList byMinute, IntegerList byMonth, IntegerList bySecond, IntegerList bySetPos,
            IntegerList byWeekOfYear, std::optional<qint64> count, Frequency frequency, std::optional<qint64> interval,
            std::optional<DayOfWeek> startOfWorkweek, std::optional<ICDateTime> until);

    const std::optional<QList<Day>> &byDay() const { return d->byDay; }
    const IntegerList &byDayOfMonth() const { return d->byDayOfMonth; }
    const IntegerList &byDayOfYear() const { return d->byDayOfYear; }
    const IntegerList &byHour() const { return d->byHour; }
    const IntegerList &byMinute() const { return d->byMinute; }
    const IntegerList &byMonth() const { return d->byMonth; }
    const IntegerList &bySecond() const { return d->bySecond; }
    const IntegerList &bySetPos() const { return d->bySetPos; }
    const IntegerList &byWeekOfYear() const { return d->byWeekOfYear; }
    std::optional<qint64> count() const { return d->count; }
    Frequency frequency() const { return d->frequency; }
    std::optional<qint64> interval() const { return d->interval; }
    std::optional<DayOfWeek> startOfWorkweek() const { return d->startOfWorkweek; }
    const std::optional<ICDateTime> &until() const { return d->until; }

    void setByDay(std::optional<QList<Day>> value) { d->byDay = std::move(value); }
    void setByDayOfMonth(IntegerList value) { d->byDayOfMonth = std::move(value); }
    void setByDayOfYear(IntegerList value) { d->byDayOfYear = std::move(value); }
    void setByHour(IntegerList value) { d->byHour = std::move(value); }
    void setByMinute(IntegerList value) { d->byMinute = std::move(value); }
    void setByMonth(IntegerList value) { d->byMonth = std::move(value); }
    void setBySecond(IntegerList value) { d->bySecond = std::move(value); }
    void setBySetPos(IntegerList value) { d->bySetPos = std::move(value); }
    void setByWeekOfYear(IntegerList value) { d->byWeekOfYear = std::move(value); }
    void setCount(std::optional<qint64> value);
    void setFrequency(Frequency value) { d->frequency = value; }
    void setInterval(std::optional<qint64> value) { d->interval = value; }
    void setStartOfWorkweek(std::optional<DayOfWeek> value) { d->startOfWorkweek = value; }
    void setUntil(std::optional<ICDateTime> value);

private:
    // Held apart and shared between copies: most events have no rule, and an event with an empty
    // optional rule then pays one pointer for it.
    struct Data : QSharedData
    {
        std::optional<QList<Day>> byDay;
        IntegerList byDayOfMonth;
        IntegerList byDayOfYear;
        IntegerList byHour;
        IntegerList byMinute;
        IntegerList byMonth;
        IntegerList bySecond;
        IntegerList bySetPos;
        IntegerList byWeekOfYear;
        std::optional<qint64> count;
        Frequency frequency = Frequency::daily;
        std::optional<qint64> interval;
        std::optional<DayOfWeek> startOfWorkweek;
        std::optional<ICDateTime> until;
    };
    QSharedDataPointer<Data> d;
};

// The value of an RRULE line; nothing without a readable FREQ. Keys, frequencies and days are read in
// any case of letters.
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
