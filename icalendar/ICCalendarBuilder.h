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
    bool isInBlock() const { return m_eventCutter.isOpen() || m_zoneCutter.isOpen(); }
    // Nothing when there is no PRODID line or its value has no segment.
    std::optional<ICalendar> finish();

private:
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
