#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kovela {

// One calendar event as the service returns it; the field names are the service's JSON names.
struct Event
{
    QString id;
    std::optional<QString> remote_id;
    std::optional<qint64> series_id;
    QList<qint64> subcalendar_ids;
    QString start_dt;
    QString end_dt;
    bool all_day = false;
    QString title;
    std::optional<QString> rrule;
    std::optional<QDate> sinceDay;
    QString version;
    std::optional<QString> activite;
    std::optional<QString> numero;
    std::optional<QString> entite;

    // The French weekday name ("lundi") of the start in the current time zone; empty when start_dt is unreadable.
    QString weekdayName() const;
    // The start as "HH:mm" in the current time zone; empty when start_dt is unreadable.
    QString startHour() const;
};

} // namespace kovela
