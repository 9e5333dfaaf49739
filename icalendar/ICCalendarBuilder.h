#pragma once

// The calendar being read, fed one content line at a time, in file order; shared by the reader of a
// whole text and the reader of pieces.

#include "ICContentLines.h"
#include "ICDateFormatter.h"
#include "ICScan.h"
#include "ICSharedTexts.h"
#include "ICalendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class ICCalendarBuilder
{
public:
    // `expectedLength`: about how long the whole text is, 0 when not known; the event list is then
    // reserved once instead of copied as it grows.
    explicit ICCalendarBuilder(qsizetype expectedLength);

    // `unfolded` holds the text of a folded line (null otherwise); the line's views point into it or
    // into the text, which must stay put while a block is open.
    void take(const ICContentLine &line, const QString &unfolded);
    // Whether a block is open, holding views of lines taken since it opened.
    bool isInBlock() const { return !m_refused && (m_eventCutter.isOpen() || m_zoneCutter.isOpen()); }
    // Nothing when the text holds no calendar (no BEGIN:VCALENDAR, PRODID line or event, or a PRODID
    // value without a segment) or its blocks nest deeper than any calendar does.
    std::optional<ICalendar> finish();

    // A date of an event (or its rule's UNTIL) read in the current zone because its TZID was not
    // defined yet; read again at the end if a later VTIMEZONE block defines it.
    struct PendingDate
    {
        enum Field { start, end, recurrenceId, until };
        qsizetype event;
        Field field;
        qint64 wallMs;  // wall-clock time as if UTC
        qint64 exactMs; // added once the wall-clock time is an instant (the rest of a DURATION)
        QString tzId;
    };

private:
    bool m_refused = false;
    bool m_sawCalendar = false;
    qsizetype m_depth = 0;
    std::vector<PendingDate> m_pending;
    std::optional<QString> m_productText;
    std::optional<QString> m_method;
    std::optional<QString> m_calendarScale;
    ICZoneCache m_zones;
    ICSharedTexts m_shared;
    QDateTime m_now;
    qsizetype m_expectedLength;
    qsizetype m_takenLength = 0; // about how much of the text the lines taken so far cover
    QList<ICEvent> m_events;
    QList<ICTimeZone> m_timeZones;
    ICComponentCutter m_eventCutter;
    ICComponentCutter m_zoneCutter;
};
