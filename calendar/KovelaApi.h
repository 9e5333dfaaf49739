#pragma once

#include "Event.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace kovela {

// Position selects the method name: GET, PUT, POST, DELETE.
enum class RequestMethod { get, put, post, remove };

using DataCallback = std::function<void(const QByteArray &body)>;
using EventsCallback = std::function<void(const QList<Event> &events)>;
using SuccessCallback = std::function<void(bool success)>;

// The one network access manager of the process (main thread).
QNetworkAccessManager &sharedNetworkManager();

// Sends one request to the calendar service's REST API (see the request core in KovelaApi.cpp).
// The completion runs later on the event loop, only when the reply has data and no transport error. Redirects are
// followed within the service's own origin only.
void sendRequest(const QString &path, RequestMethod method, const std::optional<QJsonObject> &body, bool useSharedKey,
                 DataCallback completion);
// How long a whole exchange may take, however steadily its bytes come: 60 s unless a test shortens it.
void setRequestTimeout(std::chrono::milliseconds timeout);
// A larger reply body is cut off as it arrives and dropped (with a console line), never held whole in memory.
inline constexpr qint64 maxReplySize = 16 * 1024 * 1024;

// The user's own calendar key taken from the stored "userUrl"; absent without it or without a configuration.
std::optional<QString> userKey();

// Percent-encodes a value put into a request path or query so it stays one segment or one value.
QString pathValue(const QString &value);

void fetchEvents(const QString &startDate, const QString &endDate, EventsCallback callback);
void createEvent(const QList<qint64> &subcalendarIds, const QString &remoteId, const QDateTime &start,
                 const QDateTime &end, const QString &title, const std::optional<QString> &location,
                 const std::optional<QString> &notes, SuccessCallback callback);
void updateEvent(const Event &event, const QString &remoteId, const QDateTime &start, const QDateTime &end,
                 const QString &title, const std::optional<QString> &location, const std::optional<QString> &notes,
                 SuccessCallback callback);
void deleteEvent(const Event &event, SuccessCallback callback);

void parseEvents(const QByteArray &body, const EventsCallback &callback);
std::optional<Event> eventFromJSON(const QJsonObject &object);
void parseWriteReply(const QByteArray &body, const SuccessCallback &callback);

// Writes a date as the service's "yyyy-MM-dd'T'HH:mm:ssZ" (offset as +0100) in the current time zone.
QString serviceDateText(const QDateTime &date);
// Reads the service's date text; accepts the offset as +0100 and as +01:00 (and Z). Invalid when unreadable.
QDateTime apiDate(const QString &text);

} // namespace kovela
