#pragma once

#include "Event.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kovela {

// One timesheet line while it is built.
struct KovelaItemWeek
{
    QString event;       // the raw title of the line's events
    QString numero;      // billing number of the line's first event, empty when none
    QString activite;    // the activity
    QString description; // description column of the line's first event
    // Seconds per French weekday name ("lundi" … "dimanche") of the events' starts, local time.
    QMap<QString, qint64> times;
};

// The lines of a week's events, one per title, billing number and activity, in the order of each
// line's first event. Events whose dates do not read are left out.
QList<KovelaItemWeek> timesheetItems(const QList<Event> &events);
// The timesheet text: one line per item, joined by "\n", no final line feed.
QString timesheetText(const QList<Event> &events);

// Writes the week's timesheet text to the clipboard, then queues the "copied" alert on the event loop.
void buildTimesheet(const QList<Event> &events);

// Cell 1: the event's project number when it belongs to the user's entity, else the billing number the
// entity settings give for the other entity (empty when unknown or no entity is chosen). The user's entity is that
// of the settings in force, else the one stored in the preferences.
QString billingNumber(const Event &event);
// Cell 10: the raw title (with its number) for a project of the other entity, else empty.
QString descriptionColumn(const Event &event);
// Cell 2: the line's title without tabs, line breaks, activity marks and project number.
QString cleanTitle(const KovelaItemWeek &line);
// The ten tab-separated cells of one line, without line feed.
QString timesheetLine(const KovelaItemWeek &line);

// The alert that ends the timesheet command; it says so when a project of the other entity has no billing number
// because the entity settings were not read from Dropbox.
void showTimesheetCopied(bool billingSettingsMissing = false);

} // namespace kovela
