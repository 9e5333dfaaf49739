/*
 * Builds the calendar service's event requests and reads its replies. fetchEvents asks for a date
 * range on the user's subcalendar with the shared key, and parseEvents turns the reply into Event
 * values through eventFromJSON, dropping all-day entries. createEvent, updateEvent and deleteEvent
 * send with the user's own key, and writeReplyForwarder routes each reply to parseWriteReply,
 * which reports success or failure as one boolean. serviceDateText and apiDate convert between
 * QDateTime and the service's date text with a numeric UTC offset.
 */
#include "KovelaApi.h"

#include "Console.h"
#include "Defaults.h"
#include "JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kovela {

namespace {

std::optional<QString> optionalText(const QJsonValue &value)
{
    // A null, number or missing value gives nothing, so an absent member and a non-text one look
    // the same.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QList<qint64> integerList(const QJsonValue &value)
{
    // A missing or non-array value gives an empty list, because QJsonValue::toArray returns an
    // empty array for it; one non-integer item also empties the whole list.
    QList<qint64> numbers;
    for (const QJsonValue &item : value.toArray()) {
        const std::optional<qint64> number = jsonInteger(item);
        if (!number)
            return {};
        numbers.append(*number);
    }
    return numbers;
}

std::optional<QString> firstText(const QJsonValue &value)
{
    const QJsonArray items = value.toArray();
    // Only the first string is taken, yet every item must be a string: ["a", 2] gives nothing
    // rather than "a".
    if (!value.isArray() || items.isEmpty())
        return std::nullopt;
    for (const QJsonValue &item : items) {
        if (!item.isString())
            return std::nullopt;
    }
    return items.first().toString();
}

QJsonArray jsonNumbers(const QList<qint64> &numbers)
{
    QJsonArray array;
    for (qint64 number : numbers)
        array.append(number);
    return array;
}

// The members that a creation and an update both send.
QJsonObject writeBody(const QList<qint64> &subcalendarIds, const QString &remoteId, const QDateTime &start,
                      const QDateTime &end, const QString &title, const std::optional<QString> &location,
                      const std::optional<QString> &notes)
{
    // all_day is always false and rrule, who are always empty, so every event written here is a
    // single, timed occurrence; an absent location or notes is sent as an empty string.
    return QJsonObject{
        {QStringLiteral("subcalendar_ids"), jsonNumbers(subcalendarIds)},
        {QStringLiteral("remote_id"), remoteId},
        {QStringLiteral("start_dt"), serviceDateText(start)},
        {QStringLiteral("end_dt"), serviceDateText(end)},
        {QStringLiteral("all_day"), false},
        {QStringLiteral("rrule"), QString()},
        {QStringLiteral("title"), title},
        {QStringLiteral("who"), QString()},
        {QStringLiteral("location"), location.value_or(QString())},
        {QStringLiteral("notes"), notes.value_or(QString())},
    };
}

DataCallback writeReplyForwarder(SuccessCallback callback)
{
    // The callback is moved into the closure, so each request keeps its own copy until the reply
    // or its drop.
    return [callback = std::move(callback)](const QByteArray &body) { parseWriteReply(body, callback); };
}

} // namespace

void fetchEvents(const QString &startDate, const QString &endDate, EventsCallback callback)
{
    // Without a stored user ID no request is sent and the callback is never called.
    const std::optional<QString> userIdValue = userIdText();
    if (!userIdValue) {
        consolePrint("User ID is missing.");
        return;
    }
    const QString path = QStringLiteral("events?startDate=") + startDate + QStringLiteral("&endDate=") + endDate +
                         QStringLiteral("&subcalendarId[]=") + pathValue(*userIdValue);
    // true selects the shared calendar key, unlike the writes below, which use the user's own key;
    // only the user ID is percent-encoded here, the dates go into the query as given.
    sendRequest(path, RequestMethod::get, std::nullopt, true,
                [callback = std::move(callback)](const QByteArray &body) { parseEvents(body, callback); });
}

void createEvent(const QList<qint64> &subcalendarIds, const QString &remoteId, const QDateTime &start,
                 const QDateTime &end, const QString &title, const std::optional<QString> &location,
                 const std::optional<QString> &notes, SuccessCallback callback)
{
    sendRequest(QStringLiteral("events"), RequestMethod::post,
                writeBody(subcalendarIds, remoteId, start, end, title, location, notes), false,
                writeReplyForwarder(std::move(callback)));
}

void updateEvent(const Event &event, const QString &remoteId, const QDateTime &start, const QDateTime &end,
                 const QString &title, const std::optional<QString> &location, const std::optional<QString> &notes,
                 SuccessCallback callback)
{
    // The event keeps the subcalendars it already had; only the time, title, texts and remoteId
    // are replaced, and the body also carries the event's id.
    QJsonObject body = writeBody(event.subcalendar_ids, remoteId, start, end, title, location, notes);
    body.insert(QStringLiteral("id"), event.id);
    sendRequest(QStringLiteral("events/") + pathValue(event.id), RequestMethod::put, body, false,
                writeReplyForwarder(std::move(callback)));
}

void deleteEvent(const Event &event, SuccessCallback callback)
{
    // The version goes in the query, and no body is sent with the DELETE.
    sendRequest(QStringLiteral("events/") + pathValue(event.id) + QStringLiteral("?version=") +
                    pathValue(event.version),
                RequestMethod::remove, std::nullopt, false, writeReplyForwarder(std::move(callback)));
}

void parseEvents(const QByteArray &body, const EventsCallback &callback)
{
    const std::optional<QJsonArray> items = replyObjects(body, QStringLiteral("events"));
    // A reply that is not an object holding an "events" array of objects is only printed, and the
    // callback is not called at all.
    if (!items)
        return;
    QList<Event> decoded;
    for (const QJsonValue &item : *items) {
        // Events that eventFromJSON refuses are skipped one by one; the rest keep the reply's
        // order.
        if (std::optional<Event> event = eventFromJSON(item.toObject()))
            decoded.append(std::move(*event));
    }
    if (callback)
        callback(decoded);
}

std::optional<Event> eventFromJSON(const QJsonObject &object)
{
    // All-day events, and events that do not say, are left out.
    const std::optional<qint64> allDay = jsonInteger(object.value(QStringLiteral("all_day")));
    if (allDay != 0)
        return std::nullopt;

    Event event;
    // id, the dates, title and version read as empty strings when missing or not text; they are
    // not checked here.
    event.id = object.value(QStringLiteral("id")).toString();
    event.remote_id = optionalText(object.value(QStringLiteral("remote_id")));
    event.series_id = jsonInteger(object.value(QStringLiteral("series_id")));
    event.subcalendar_ids = integerList(object.value(QStringLiteral("subcalendar_ids")));
    event.start_dt = object.value(QStringLiteral("start_dt")).toString();
    event.end_dt = object.value(QStringLiteral("end_dt")).toString();
    event.all_day = false;
    event.title = object.value(QStringLiteral("title")).toString();
    event.rrule = optionalText(object.value(QStringLiteral("rrule")));
    event.version = object.value(QStringLiteral("version")).toString();
    const QJsonValue custom = object.value(QStringLiteral("custom"));
    // Without a "custom" object entite, activite and numero stay absent. Note that activite is
    // read from the member "activites".
    if (custom.isObject()) {
        const QJsonObject fields = custom.toObject();
        event.entite = firstText(fields.value(QStringLiteral("entite")));
        event.activite = optionalText(fields.value(QStringLiteral("activites")));
        event.numero = optionalText(fields.value(QStringLiteral("numero")));
    }
    return event;
}

void parseWriteReply(const QByteArray &body, const SuccessCallback &callback)
{
    // Bare strings, numbers, booleans and null are accepted at the top level: wrap them to read them.
    QJsonParseError error;
    // "[" + body + "\n]" parses as a one-element array for any single JSON value; an empty body
    // gives [] and "1,2" gives two elements, so values.size() != 1 catches both.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "\n]", &error);
    const QJsonArray values = wrapped.array();
    if (error.error != QJsonParseError::NoError || values.size() != 1) {
        // The body is parsed again alone so the printed message describes the body as it was
        // received; the wrapped parse's message is used only when the body alone parses.
        QJsonParseError plain;
        QJsonDocument::fromJson(body, &plain);
        consolePrint(plain.error != QJsonParseError::NoError ? plain.errorString() : error.errorString());
        if (callback)
            callback(false);
        return;
    }
    const QJsonValue reply = values.first();
    if (!reply.isObject()) {
        // Not the service's answer to a write: nothing confirms that it was done.
        consolePrint("JSON", reply);
        if (callback)
            callback(false);
        return;
    }
    const QJsonObject object = reply.toObject();
    // Any "error" member, whatever its value, counts as a failure, and the object is printed with
    // that flag.
    const bool failed = object.contains(QStringLiteral("error"));
    consolePrint("JSON", object, failed);
    if (callback)
        callback(!failed);
}

QString serviceDateText(const QDateTime &date)
{
    // The instant is shown in the current time zone, whatever zone the argument carries.
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    // Example: an offset of -9000 s gives 150 minutes, printed as "-0230"; +3600 s gives "+0100".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime apiDate(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:(Z)|([+-])(\\d{2}):?(\\d{2}))")));
    const QRegularExpressionMatch match = form.match(text);
    // Anything beyond the anchored form (fractional seconds, a missing offset, trailing text)
    // makes the whole date invalid.
    if (!match.hasMatch())
        return {};
    // Date and time are read apart: read as one local time, a wall time in this zone's spring-forward gap
    // would be invalid although the text names a real instant.
    const QString wall = match.captured(1);
    const QDate day = QDate::fromString(wall.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(wall.mid(11), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return {};
    int offset = 0;
    // Group 2 holds "Z" when present; then the offset stays 0 and groups 3 to 5 are empty.
    if (match.captured(2).isEmpty()) {
        const int hours = match.captured(4).toInt();
        const int minutes = match.captured(5).toInt();
        if (hours > 23 || minutes > 59)
            return {};
        // Example: "+01:30" gives (1 × 60 + 30) × 60 = 5400 s, and "-0500" gives -18000 s.
        offset = (hours * 60 + minutes) * 60 * (match.captured(3) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

QString Event::weekdayName() const
{
    const QDateTime start = apiDate(start_dt);
    if (!start.isValid())
        return QString();
    // QDate::dayOfWeek counts 1 for Monday to 7 for Sunday, matching QLocale::dayName's numbering.
    return QLocale(QLocale::French).dayName(start.toLocalTime().date().dayOfWeek());
}

QString Event::startHour() const
{
    const QDateTime start = apiDate(start_dt);
    // The hour is shown in the current time zone, not in the offset the text carries.
    return start.isValid() ? start.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace kovela
