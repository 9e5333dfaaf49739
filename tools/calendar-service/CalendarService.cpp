#include "CalendarService.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QUrlQuery>

namespace kovela {

namespace {

// Shared by the router rule and by handle(), which strips it by length before splitting the path.
const QString apiPrefix = QStringLiteral("/api/");

// Takes every path under "/api/", whatever its segments hold, so ids with odd characters reach the service.
class ApiRule : public QHttpServerRouterRule
{
public:
    using QHttpServerRouterRule::QHttpServerRouterRule;

protected:
    // Compares the still-encoded path, so a "%2F" inside a key or event id neither breaks the
    // match nor adds a segment; no captures are filled, and handle() splits the path itself.
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *) const override
    {
        return request.url().path(QUrl::FullyEncoded).startsWith(apiPrefix);
    }
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Unlisted methods come back as "OTHER", which no handler accepts.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// The service reads offsets as +0100, +01:00 or Z.
QDateTime readTime(const QJsonValue &value)
{
    static const QRegularExpression compactOffset(QStringLiteral("[+-]\\d{4}$"));
    QString text = value.toString();
    // A compact offset gets its colon two characters from the end: "2024-03-05T14:30:00+0100"
    // becomes "...+01:00".
    if (compactOffset.match(text).hasMatch())
        text.insert(text.size() - 2, QLatin1Char(':'));
    // Only whole seconds with an explicit offset pass: 19 characters of date and time plus 6 of
    // "+01:00", or 20 ending in "Z"; fractional seconds or no offset give an invalid time.
    if (text.size() != 19 + 6 && !(text.size() == 20 && text.endsWith(QLatin1Char('Z'))))
        return {};
    return QDateTime::fromString(text, Qt::ISODate);
}

// The service answers in its own zone with a colon in the offset.
QString writeTime(const QDateTime &time)
{
    // The offset is the one the local zone has at this instant; in a +01:00 zone, 13:30Z is
    // written "...T14:30:00+01:00".
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Builds the {"error": {"id", "message"}} body that every refusal shares.
CalendarService::Reply refusal(int status, const QString &id, const QString &message)
{
    const QJsonObject error{{QStringLiteral("id"), id}, {QStringLiteral("message"), message}};
    return {status, json({{QStringLiteral("error"), error}})};
}

CalendarService::Reply success(const QJsonObject &object, int status = 200)
{
    return {status, json(object)};
}

// Both ends readable, the end not before the start.
bool hasOrderedTimes(const QJsonObject &event)
{
    const QDateTime start = readTime(event.value(QStringLiteral("start_dt")));
    const QDateTime end = readTime(event.value(QStringLiteral("end_dt")));
    // An unreadable time on either end fails; equal start and end pass.
    return start.isValid() && end.isValid() && start <= end;
}

CalendarService::Reply invalidTimes()
{
    return refusal(400, QStringLiteral("validation_error"), QStringLiteral("start_dt and end_dt are invalid."));
}

// Accepts only a non-empty array whose items are all JSON numbers; a string such as "5" is
// refused.
bool isIdList(const QJsonValue &value)
{
    if (!value.isArray() || value.toArray().isEmpty())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isDouble())
            return false;
    }
    return true;
}

} // namespace

// Returns the first header whose name matches ignoring case; later duplicates are not seen.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Collects every value under this exact name, in order, which is how repeated items such as
// "subcalendarId[]" are read.
QStringList RecordedRequest::queryValues(const QString &name) const
{
    QStringList values;
    for (const auto &[itemName, value] : query) {
        if (itemName == name)
            values.append(value);
    }
    return values;
}

// Each default is a fixed literal; the constructor copies them into members, and answer() checks
// incoming requests against those copies.
QString CalendarService::defaultApiKey()
{
    return QStringLiteral("5c0f3a9e7b21d4c68e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f");
}

QString CalendarService::defaultCalendarKeyPrefix()
{
    return QStringLiteral("ks");
}

QString CalendarService::defaultSharedCalendarKey()
{
    return QStringLiteral("ks4f2e9a1c7b3d5e60");
}

QString CalendarService::defaultCalendarPassword()
{
    return QStringLiteral("sesamek");
}

CalendarService::CalendarService(QObject *parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()), m_apiKey(defaultApiKey()),
      m_calendarKeyPrefix(defaultCalendarKeyPrefix()), m_sharedCalendarKey(defaultSharedCalendarKey()),
      m_calendarPassword(defaultCalendarPassword())
{
    // ApiRule's own prefix match, not the pattern string, decides which requests reach handle().
    m_server->route<ApiRule>(apiPrefix, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
}

CalendarService::~CalendarService() = default;

bool CalendarService::listen(quint16 port)
{
    // QHttpServer::listen returns the bound port, or 0 on failure; with port 0 the system picks
    // one, which port() then reports.
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 CalendarService::port() const
{
    return m_port;
}

QString CalendarService::apiBaseUrl() const
{
    return webBaseUrl() + QStringLiteral("api/");
}

QString CalendarService::webBaseUrl() const
{
    // Uses the numeric loopback address the server is bound to, so no name lookup is involved.
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QHttpServer &CalendarService::httpServer()
{
    return *m_server;
}

void CalendarService::addUserKey(const QString &key, qint64 subcalendarId)
{
    m_userKeys.insert(key, subcalendarId);
}

QJsonObject CalendarService::addEvent(QJsonObject event)
{
    // An id is made only when missing or not a string, counting up from 1001; a given id is kept.
    if (!event.value(QStringLiteral("id")).isString())
        event.insert(QStringLiteral("id"), QString::number(m_nextId++));
    if (!event.value(QStringLiteral("version")).isString())
        event.insert(QStringLiteral("version"), nextVersion());
    // Readable times are rewritten in the service's form; unreadable ones are stored as given.
    for (const QString &name : {QStringLiteral("start_dt"), QStringLiteral("end_dt")}) {
        const QDateTime time = readTime(event.value(name));
        if (time.isValid())
            event.insert(name, writeTime(time));
    }
    // all_day and custom get defaults only when absent, so a caller's explicit values survive.
    if (!event.contains(QStringLiteral("all_day")))
        event.insert(QStringLiteral("all_day"), false);
    if (!event.contains(QStringLiteral("custom")))
        event.insert(QStringLiteral("custom"), QJsonObject());
    // An event whose id is already stored replaces that one at its position instead of being
    // appended.
    const qsizetype index = eventIndex(event.value(QStringLiteral("id")).toString());
    if (index >= 0)
        m_events[index] = event;
    else
        m_events.append(event);
    return event;
}

std::optional<QJsonObject> CalendarService::eventById(const QString &id) const
{
    const qsizetype index = eventIndex(id);
    return index >= 0 ? std::optional<QJsonObject>(m_events.at(index)) : std::nullopt;
}

void CalendarService::clearEvents()
{
    m_events.clear();
}

void CalendarService::queueReply(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_queuedReplies.append({Reply{status, body, contentType}, QByteArray()});
}

void CalendarService::queueRedirect(int status, const QString &location)
{
    // A redirect's body is an empty JSON object; the status and the Location header carry the
    // answer.
    m_queuedReplies.append({Reply{status, "{}", "application/json"}, location.toUtf8()});
}

void CalendarService::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    RecordedRequest record;
    record.method = methodName(request.method());
    record.path = request.url().path(QUrl::FullyEncoded);
    // Segments are split while still encoded and decoded one by one, so "/api/k/events/12%2Fa"
    // gives key "k" and segments {"events", "12/a"}; split always yields at least one item for the
    // key.
    const QStringList encoded = record.path.mid(apiPrefix.size()).split(QLatin1Char('/'));
    record.key = QUrl::fromPercentEncoding(encoded.first().toUtf8());
    for (qsizetype i = 1; i < encoded.size(); ++i)
        record.segments.append(QUrl::fromPercentEncoding(encoded.at(i).toUtf8()));
    for (const auto &[name, value] : request.query().queryItems(QUrl::FullyDecoded))
        record.query.append({name, value});
    record.headers = request.headers();
    record.body = request.body();
    // Recorded before answering; the index lets respond() store the status on this record.
    m_requests.append(record);
    const qsizetype index = m_requests.size() - 1;

    // The responder is move-only and must outlive this call to answer later, so it is moved to the
    // heap alongside a copy of the record.
    if (m_silent)
        m_unanswered.push_back({record, index, std::make_unique<QHttpServerResponder>(std::move(responder))});
    else
        respond(record, index, responder);
    // Emitted after the answer is written or held, so a listener sees the status filled in unless
    // the service is silent.
    Q_EMIT requestReceived(int(index));
}

void CalendarService::respond(const RecordedRequest &record, qsizetype index, QHttpServerResponder &responder)
{
    // A queued reply is used once and takes precedence; answer() runs only when the queue is
    // empty, so a queued reply also skips any change to events.
    const QueuedReply queued =
        m_queuedReplies.isEmpty() ? QueuedReply{answer(record), QByteArray()} : m_queuedReplies.takeFirst();
    const Reply &reply = queued.reply;
    // The bound check keeps a cleared requests list from being written out of range.
    if (index < m_requests.size())
        m_requests[index].status = reply.status;
    const auto status = QHttpServerResponder::StatusCode(reply.status);
    if (queued.location.isEmpty())
        responder.write(reply.body, reply.contentType, status);
    else
        responder.write(reply.body, {{"Content-Type", reply.contentType}, {"Location", queued.location}}, status);
}

void CalendarService::answerUnanswered()
{
    // std::exchange empties the held list first, so each held request is answered once, from the
    // queue or from the state at this moment.
    for (Held &held : std::exchange(m_unanswered, {}))
        respond(held.record, held.index, *held.responder);
}

CalendarService::Reply CalendarService::answer(const RecordedRequest &request)
{
    // The checks run in a fixed order: token and password (401), then content type (415), then
    // calendar key (404), so a request reports only the first failing check.
    if (request.header("Kovela-Token") != m_apiKey.toUtf8() ||
        request.header("Kovela-Password") != m_calendarPassword.toUtf8())
        return refusal(401, QStringLiteral("unauthorized"), QStringLiteral("Invalid API key or password."));
    // Parameters after ';' and letter case are ignored: "Application/JSON; charset=utf-8" passes.
    // GET and DELETE must send the header too.
    if (request.header("Content-type").split(';').first().trimmed().toLower() != "application/json")
        return refusal(415, QStringLiteral("unsupported_media_type"),
                       QStringLiteral("The Content-type header must be application/json."));
    // Either kind of key opens the same events and sub-calendars; nothing below filters by a
    // user's sub-calendar.
    if (request.key != m_sharedCalendarKey && !m_userKeys.contains(request.key))
        return refusal(404, QStringLiteral("calendar_not_found"), QStringLiteral("No calendar for this key."));

    const QStringList &segments = request.segments;
    const QString resource = segments.value(0);
    // Routing goes by resource name and segment count: one segment for a collection, two for a
    // single event; anything else, such as "events/1/x", is 404.
    if (segments.size() == 1 && resource == QLatin1String("events"))
        return answerEvents(request);
    if (segments.size() == 2 && resource == QLatin1String("events"))
        return answerEvent(request, segments.at(1));
    if (segments.size() == 1 && resource == QLatin1String("subcalendars"))
        return answerSubcalendars(request);
    if (segments.size() == 1 && resource == QLatin1String("keys") && request.method == QLatin1String("GET"))
        return success({{QStringLiteral("keys"), m_keys}});
    return refusal(404, QStringLiteral("not_found"), QStringLiteral("No such resource."));
}

CalendarService::Reply CalendarService::answerEvents(const RecordedRequest &request)
{
    if (request.method == QLatin1String("POST")) {
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        if (!body.isObject())
            return refusal(400, QStringLiteral("invalid_json"), QStringLiteral("The body is not a JSON object."));
        return createEvent(body.object());
    }
    if (request.method != QLatin1String("GET"))
        return refusal(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed."));

    // Days are whole days of the service's zone; both ends are included.
    QDateTime from;
    QDateTime to;
    const QStringList starts = request.queryValues(QStringLiteral("startDate"));
    const QStringList ends = request.queryValues(QStringLiteral("endDate"));
    if (!starts.isEmpty())
        from = QDate::fromString(starts.first(), QStringLiteral("yyyy-MM-dd")).startOfDay();
    if (!ends.isEmpty())
        to = QDate::fromString(ends.first(), QStringLiteral("yyyy-MM-dd")).addDays(1).startOfDay();
    // A date that fails to parse yields an invalid bound, which is refused rather than treated as
    // absent.
    if ((!starts.isEmpty() && !from.isValid()) || (!ends.isEmpty() && !to.isValid()))
        return refusal(400, QStringLiteral("invalid_date"), QStringLiteral("Dates are written yyyy-MM-dd."));
    QSet<qint64> wanted;
    for (const QString &value : request.queryValues(QStringLiteral("subcalendarId[]"))) {
        bool ok = false;
        // One id that is not a whole number refuses the whole request.
        wanted.insert(value.toLongLong(&ok));
        if (!ok)
            return refusal(400, QStringLiteral("invalid_subcalendar"), QStringLiteral("Invalid sub-calendar id."));
    }

    QJsonArray found;
    for (const QJsonObject &event : std::as_const(m_events)) {
        const QDateTime start = readTime(event.value(QStringLiteral("start_dt")));
        const QDateTime end = readTime(event.value(QStringLiteral("end_dt")));
        // An event that started before the range and ends at or before its start is dropped; from
        // 23:00 on 03-05 to 01:00 on 03-06 overlaps a 03-06 range and is kept.
        if (from.isValid() && start < from && end <= from)
            continue;
        if (to.isValid() && start >= to)
            continue;
        // With no sub-calendar filter every event passes; otherwise one shared id is enough.
        bool inSubcalendar = wanted.isEmpty();
        for (const QJsonValue &id : event.value(QStringLiteral("subcalendar_ids")).toArray())
            inSubcalendar = inSubcalendar || wanted.contains(qint64(id.toDouble()));
        if (inSubcalendar)
            found.append(event);
    }
    return success({{QStringLiteral("events"), found}});
}

CalendarService::Reply CalendarService::answerEvent(const RecordedRequest &request, const QString &id)
{
    // The id is looked up before the method, so an unknown id answers 404 whatever the method.
    const qsizetype index = eventIndex(id);
    if (index < 0)
        return refusal(404, QStringLiteral("event_not_found"), QStringLiteral("No event with this id."));
    if (request.method == QLatin1String("GET"))
        return success({{QStringLiteral("event"), m_events.at(index)}});
    if (request.method == QLatin1String("PUT")) {
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        if (!body.isObject())
            return refusal(400, QStringLiteral("invalid_json"), QStringLiteral("The body is not a JSON object."));
        return updateEvent(index, body.object());
    }
    if (request.method == QLatin1String("DELETE")) {
        // Only the first version value counts; a missing version gives 400, a stale one 409, and
        // in both cases the event stays stored.
        const QStringList versions = request.queryValues(QStringLiteral("version"));
        if (versions.isEmpty())
            return refusal(400, QStringLiteral("version_missing"), QStringLiteral("The version is required."));
        if (versions.first() != m_events.at(index).value(QStringLiteral("version")).toString())
            return refusal(409, QStringLiteral("event_version_conflict"), QStringLiteral("The event has changed."));
        m_events.removeAt(index);
        // The undo id is a fresh version string and advances the version counter like a write.
        return success({{QStringLiteral("undo_id"), nextVersion()}});
    }
    return refusal(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed."));
}

CalendarService::Reply CalendarService::answerSubcalendars(const RecordedRequest &request)
{
    if (request.method == QLatin1String("GET"))
        return success({{QStringLiteral("subcalendars"), m_subcalendars}});
    if (request.method != QLatin1String("POST"))
        return refusal(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed."));
    // A body that is not an object reads as empty and fails the name check with 400.
    QJsonObject subcalendar = QJsonDocument::fromJson(request.body).object();
    if (!subcalendar.value(QStringLiteral("name")).isString() ||
        subcalendar.value(QStringLiteral("name")).toString().isEmpty())
        return refusal(400, QStringLiteral("validation_error"), QStringLiteral("A sub-calendar needs a name."));
    // The new id is one more than the largest stored id and at least 1: ids 1 and 4 give 5, and an
    // empty list gives 1.
    qint64 id = 1;
    for (const QJsonValue &existing : std::as_const(m_subcalendars))
        id = std::max(id, qint64(existing.toObject().value(QStringLiteral("id")).toDouble()) + 1);
    subcalendar.insert(QStringLiteral("id"), id);
    m_subcalendars.append(subcalendar);
    return success({{QStringLiteral("subcalendar"), subcalendar}}, 201);
}

CalendarService::Reply CalendarService::createEvent(const QJsonObject &body)
{
    if (!isIdList(body.value(QStringLiteral("subcalendar_ids"))))
        return refusal(400, QStringLiteral("validation_error"), QStringLiteral("subcalendar_ids is required."));
    if (!hasOrderedTimes(body))
        return invalidTimes();
    // An empty or absent remote_id skips the uniqueness check, so any number of events may lack
    // one.
    const QString remoteId = body.value(QStringLiteral("remote_id")).toString();
    if (!remoteId.isEmpty()) {
        for (const QJsonObject &event : std::as_const(m_events)) {
            if (event.value(QStringLiteral("remote_id")).toString() == remoteId)
                return refusal(400, QStringLiteral("event_remote_id_exists"),
                               QStringLiteral("An event with this remote_id exists."));
        }
    }
    QJsonObject event = body;
    // Client-sent id and version are dropped, so addEvent() assigns a new id and a first version
    // instead of taking the client's.
    event.remove(QStringLiteral("id"));
    event.remove(QStringLiteral("version"));
    return success({{QStringLiteral("event"), addEvent(event)}}, 201);
}

CalendarService::Reply CalendarService::updateEvent(qsizetype index, const QJsonObject &body)
{
    // Works on a copy, so a refused update leaves the stored event untouched.
    QJsonObject event = m_events.at(index);
    const QString id = event.value(QStringLiteral("id")).toString();
    if (body.contains(QStringLiteral("id")) && body.value(QStringLiteral("id")).toString() != id)
        return refusal(400, QStringLiteral("validation_error"), QStringLiteral("The id does not match the path."));
    // A version in the body must equal the current one; leaving it out skips the conflict check.
    if (body.contains(QStringLiteral("version")) &&
        body.value(QStringLiteral("version")).toString() != event.value(QStringLiteral("version")).toString())
        return refusal(409, QStringLiteral("event_version_conflict"), QStringLiteral("The event has changed."));
    // Body members overwrite stored ones and the rest are kept, so times are checked on the merged
    // event: a body with only end_dt is checked against the stored start_dt.
    for (auto it = body.begin(); it != body.end(); ++it)
        event.insert(it.key(), it.value());
    if (!hasOrderedTimes(event))
        return invalidTimes();
    event.insert(QStringLiteral("version"), nextVersion());
    // addEvent() finds the same id and replaces the stored event in place, keeping the version set
    // just above.
    return success({{QStringLiteral("event"), addEvent(event)}});
}

// Linear search returning the first event with this id, or -1.
qsizetype CalendarService::eventIndex(const QString &id) const
{
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        if (m_events.at(i).value(QStringLiteral("id")).toString() == id)
            return i;
    }
    return -1;
}

QString CalendarService::nextVersion()
{
    // Looks like the service's short hexadecimal versions, and never repeats within a run.
    const quint32 value = (++m_versionCounter) * 2654435761u;
    // Multiplying by an odd constant gives a different 32-bit product for each counter value until
    // the counter wraps; the result is printed as eight hexadecimal digits, padded with zeros.
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace kovela
