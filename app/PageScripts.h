#pragma once

#include "Event.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kovela {

// Writes value as the inside of a JavaScript string literal (single or double quoted): quotes, backslashes,
// line breaks, U+2028/U+2029, other control characters and "<" are escaped, so a value can never end the
// literal, the script or an enclosing <script> element.
QString jsStringContent(const QString &value);

// Whether the shared web view has been given a page: until a user is chosen it holds none.
bool calendarPageLoaded();

// Runs script in the calendar page of the shared web view; nothing is reported back. Without a page, nothing runs.
void runScript(const QString &script);

// (result, error): error is set when the script threw; result is what the script's expression gave.
using ScriptCompletion = std::function<void(const QVariant &result, const std::optional<QString> &error)>;
// Runs the expression script in the calendar page; completion gets its value, or the message of what it threw.
// Without a page nothing runs and completion is never called.
void evaluateJavaScript(const QString &expression, ScriptCompletion completion);

// Adds a style element holding rule (trusted text of ours, inserted as it is) to the page's head.
QString styleScript(const QString &rule);

// The page scripts.
QString hideCalendarHeaderScript();
QString passwordScript(const QString &password);
QString passwordButtonScript();
QString activityFieldScript(const QString &activity);
QString titleFieldScript(const QString &title);
QString numeroFieldScript(const QString &numero);
QString weekHeaderScript();
QString eventNotesScript();

void hideCalendarHeader();
// After each finished navigation: hides the header and answers the password page, once per load that the user
// or the application started; when the service shows it again right after the answer, one alert says that the
// password was refused, and the page is left as it is.
void pageLoaded();
// Types the parts of a picked name into the event form.
void fillEventForm(const QString &text);
void fillActivity(const QString &text);

void clickPrevious();
void clickToday();
void clickNext();
void clickRefresh();

// Timesheet: reads the week shown, fetches its events and hands them to the timesheet builder.
void copyWeekTimesheet();
void weekHeaderRead(const QVariant &result, const std::optional<QString> &error);
void weekEventsReceived(const QList<Event> &events);

// Reads the open event's notes and opens its first meeting link.
void openMeetingLink();
void meetingNotesRead(const QVariant &result, const std::optional<QString> &error);

} // namespace kovela
