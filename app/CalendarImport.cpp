/*
 * Imports an .ics file into the user's calendar through the service's create, update, delete and
 * fetch calls. The file is read with a size limit and parsed, and then each event is handled in
 * file order. A cancelled event is looked up by uid among fetched events and then deleted. Any
 * other event is confirmed and created, and if the service refuses it, the event with the same uid
 * is offered for update. Dialogs that follow a service reply are queued on the event loop, and
 * each reply ends by passing the event's start day to the caller's GoToDate.
 */
#include "CalendarImport.h"

#include "Console.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "FileRead.h"
#include "ImportDates.h"
#include "KovelaApi.h"
#include "ServiceConfig.h"
#include "TextCompare.h"
#include "ValueListing.h"

#include <ICCalendarReader.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace kovela {

namespace {

// Stands in for a missing SUMMARY in dialog titles and in the title of the created event.
const QString untitled = u"sans titre"_s;

QString titleOf(const ICEvent &event)
{
    return event.summary.value_or(untitled);
}

// Location, then the given line, then the dates: the message of every dialog about one event.
QString eventMessage(const ICEvent &event, const QString &secondLine, const QString &datesText)
{
    return event.location.value_or(QString()) + u'\n' + secondLine + u"\n\n"_s + datesText;
}

// Dialogs that follow a reply are posted to the event loop, never shown inside the reply's handler.
void onMainQueue(std::function<void()> step)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

// Events without a remote id are skipped, and the comparison goes through sameText. Among
// duplicates the first in the fetched order wins.
std::optional<Event> firstWithUid(const QList<Event> &events, const QString &uid)
{
    for (const Event &event : events) {
        if (event.remote_id && sameText(*event.remote_id, uid))
            return event;
    }
    return std::nullopt;
}

// Without both dates nothing can be sent; the user learns which event was left out.
std::optional<EventDates> readableDates(const ICEvent &event)
{
    auto dates = eventDates(event);
    if (!dates)
        showAlert(titleOf(event), u"Les dates de cet événement ne peuvent pas être lues, il n'est pas importé."_s,
                  u"OK"_s);
    return dates;
}

void showExistsElsewhere()
{
    showAlert(u"Événement déjà existant"_s, u"Veuillez le cherchez dans le calendrier d'un autre utilisateur"_s,
              u"OK"_s);
}

void showEventNotFound(const ICEvent &event)
{
    showAlert(titleOf(event) + u"\nANNULÉ"_s, u"Événement non trouvé…"_s, u"OK"_s);
}

// The existing event keeps its own title; only its dates, location and description are replaced
// with the file's. Cancelling sends nothing and never calls the completion.
void modifyExistingEvent(const ICEvent &event, const EventDates &dates, const Event &existing,
                         const GoToDate &completion)
{
    if (!showConfirm(u"EVENEMENT EXISTANT\n"_s + existing.title,
                     eventMessage(event, event.description.value_or(QString()), dates.text), u"Modifier"_s)) {
        consolePrint("annuler");
        return;
    }
    consolePrint(describeEvent(existing));
    if (event.description)
        consolePrint(*event.description);
    const QDateTime start = dates.start;
    // The completion runs after the reply whether or not the update succeeded, with the day of the
    // file's start.
    updateEvent(existing, event.uid, dates.start, dates.end, existing.title, event.location, event.description,
                [start, completion](bool success) {
                    consolePrint("RESULT", success);
                    completion(dayString(start));
                });
}

void findExistingEvent(const QList<Event> &events, const ICEvent &event, const EventDates &dates,
                       const GoToDate &goToDate)
{
    const auto existing = firstWithUid(events, event.uid);
    if (!existing) {
        onMainQueue(showExistsElsewhere);
        return;
    }
    // Prints the day before passing it on, so each step of this path shows in the console.
    GoToDate announced = [goToDate](const QString &day) {
        consolePrint(day);
        goToDate(day);
    };
    onMainQueue(
        [event, dates, existing = *existing, announced] { modifyExistingEvent(event, dates, existing, announced); });
}

void handleCreateResult(bool success, const EventDates &dates, const ICEvent &event, const GoToDate &goToDate)
{
    // Only a failure triggers the search for the duplicate; a success needs nothing more.
    if (!success) {
        // The service refuses a second event with the same remote id: offer to update the one it has.
        consolePrint("DEJA EXISTANT");
        const auto [from, to] = searchRange(dates.start);
        fetchEvents(from, to, [event, dates, goToDate](const QList<Event> &events) {
            findExistingEvent(events, event, dates, goToDate);
        });
    }
    // Runs at once for both outcomes, so the calendar moves to the day before the fetch that
    // follows a failure has replied.
    goToDate(dayString(dates.start));
}

// The steps run in a fixed order: readable dates, a recurrence warning, confirmation, a check for
// a chosen user, then creation. A cancelled confirmation returns before the user is checked.
void addImportedEvent(const ICEvent &event, const GoToDate &goToDate)
{
    const auto dates = readableDates(event);
    if (!dates)
        return;
    // The rule is only reported; the event is still created once with its own dates.
    if (event.recurrenceRule)
        showAlert(u"Attention"_s,
                  u"Cet événement semble inclure une récurrence…\nIl faut la recréer manuellement.\n\n"_s +
                      describeValue(*event.recurrenceRule),
                  u"OK"_s);
    if (!showConfirm(titleOf(event), eventMessage(event, event.description.value_or(QString()), dates->text),
                     u"Ajouter"_s)) {
        consolePrint("annuler");
        return;
    }
    // The chosen user's id serves as the single subcalendar of the new event.
    const std::optional<qint64> subcalendarId = userId();
    if (!subcalendarId) {
        showAlert(u"Aucun utilisateur"_s,
                  u"Il faut d'abord choisir un utilisateur dans les préférences avant d'importer un événement."_s,
                  u"OK"_s);
        return;
    }
    if (event.description)
        consolePrint(*event.description);
    // The "∆∆∆ " prefix marks events created by an import in the calendar's titles.
    createEvent({*subcalendarId}, event.uid, dates->start, dates->end, u"∆∆∆ "_s + titleOf(event), event.location,
                event.description, [dates = *dates, event, goToDate](bool success) {
                    handleCreateResult(success, dates, event, goToDate);
                });
}

// The deletion is sent once the alert closes, whichever way it is closed.
void confirmDeleteEvent(const ICEvent &event, const EventDates &dates, const Event &existing, const GoToDate &goToDate)
{
    // A notice, not a question: the file says the event is cancelled.
    showAlert(u"SUPPRIMER\n"_s + titleOf(event) + u" ?"_s, eventMessage(event, titleOf(event), dates.text),
              u"Supprimer"_s);
    const QDateTime start = dates.start;
    // The day is passed on after the reply, success or not.
    deleteEvent(existing, [start, goToDate](bool success) {
        consolePrint(success);
        goToDate(dayString(start));
    });
}

void findCancelledEvent(const QList<Event> &events, const ICEvent &event, const EventDates &dates,
                        const GoToDate &goToDate)
{
    const auto existing = firstWithUid(events, event.uid);
    if (!existing) {
        onMainQueue([event] { showEventNotFound(event); });
        return;
    }
    onMainQueue(
        [event, dates, existing = *existing, goToDate] { confirmDeleteEvent(event, dates, existing, goToDate); });
}

// Nothing is created for a cancelled event; when its dates can't be read, no fetch is made.
void removeCancelledEvent(const ICEvent &event, const GoToDate &goToDate)
{
    const auto dates = readableDates(event);
    if (!dates)
        return;
    const auto [from, to] = searchRange(dates->start);
    fetchEvents(from, to, [event, dates = *dates, goToDate](const QList<Event> &events) {
        findCancelledEvent(events, event, dates, goToDate);
    });
}

// Invitations and calendar exports stay far below this; the reader needs a few times a file's size in memory.
constexpr qint64 maxImportBytes = 32 * 1024 * 1024;

void showNotImported(const QString &path, const QString &reason)
{
    // Only the file name is shown, not the full path.
    showAlert(u"Fichier non importé"_s, u"« "_s + QFileInfo(path).fileName() + u" » "_s + reason, u"OK"_s);
}

// The whole file, or nothing once the reason has been printed or shown.
std::optional<QByteArray> readFileBytes(const QUrl &url)
{
    // A non-local URL is only printed to the console, and the user sees no dialog.
    if (!url.isLocalFile()) {
        consolePrint(u"Le fichier n'est pas un fichier local :"_s, url.toDisplayString());
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    const QString cannotRead = u"ne peut pas être lu."_s;
    FileRead read = readRegularFile(path, maxImportBytes);
    switch (read.status) {
    case FileRead::Status::read:
        return std::move(read.bytes);
    case FileRead::Status::cannotOpen:
        consolePrint(read.reason);
        // Errno picks the wording: ENOENT gives "not found", EACCES or EPERM give "access denied",
        // and any other code gives the general message.
        showNotImported(path, read.error == ENOENT                          ? u"est introuvable."_s
                              : read.error == EACCES || read.error == EPERM ? u"ne peut pas être lu : accès refusé."_s
                                                                            : cannotRead);
        break;
    case FileRead::Status::notRegular:
        showNotImported(path, u"n'est pas un fichier ordinaire : seul un fichier de calendrier (.ics) peut être "
                              u"importé."_s);
        break;
    case FileRead::Status::tooLarge:
        showNotImported(
            path, u"dépasse %1 Mo, la taille maximale d'un fichier de calendrier importé."_s.arg(maxImportBytes >> 20));
        break;
    case FileRead::Status::failed:
        consolePrint(read.reason);
        showNotImported(path, cannotRead);
        break;
    }
    return std::nullopt;
}

} // namespace

void importICSFile(const QUrl &url, GoToDate goToDate)
{
    // Nothing could reach the service: its confirmations would offer an import that does nothing.
    if (!serviceConfig()) {
        showNotImported(url.toLocalFile(), u"n'a pas été importé : la configuration du service est incomplète."_s);
        return;
    }
    std::optional<ICalendar> calendar;
    {
        // The file's bytes are let go before the dialogs. The reader decodes them a few kilobytes at a time: the
        // whole text in UTF-16 would take twice the file's size.
        const auto bytes = readFileBytes(url);
        if (!bytes)
            return;
        // The reader gets the byte count in advance. The UTF-8 check comes after finish(), so a
        // file that is not UTF-8 is refused even when it parsed into a calendar.
        ICCalendarReader reader(bytes->size());
        reader.appendUtf8(*bytes);
        calendar = reader.finish();
        if (!reader.isUtf8()) {
            showNotImported(url.toLocalFile(), u"n'est pas écrit en UTF-8, le seul codage des fichiers de calendrier "
                                               u"que Kovela sait lire."_s);
            return;
        }
    }
    if (!calendar) {
        showAlert(u"Fichier illisible"_s, u"Ce fichier n'est pas un calendrier que Kovela sait lire."_s, u"OK"_s);
        return;
    }
    // Tolerates an empty GoToDate, which then only prints the day.
    const GoToDate announced = [goToDate](const QString &day) {
        consolePrint("DATE", day);
        if (goToDate)
            goToDate(day);
    };
    // Each event takes its own path, and its dialogs appear before the next event's, except
    // dialogs that wait for a service reply.
    for (const ICEvent &event : calendar->events) {
        // STATUS is an enumerated value: programs write it in any case of letters.
        if (event.status && event.status->compare(u"CANCELLED", Qt::CaseInsensitive) == 0) {
            consolePrint("CANCELLED");
            removeCancelledEvent(event, announced);
        } else {
            consolePrint("ADD/MODIFY");
            addImportedEvent(event, announced);
        }
    }
}

} // namespace kovela
