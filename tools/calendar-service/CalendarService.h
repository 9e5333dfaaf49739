#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace kovela {

// One request as the local calendar service received it.
struct RecordedRequest
{
    QString method;                               // "GET", "PUT", "POST", "DELETE", ...
    QString path;                                 // as sent, still percent-encoded: "/api/<key>/events/12%2F.."
    QString key;                                  // the calendar key, decoded; empty outside "/api/"
    QStringList segments;                         // decoded segments after the key: {"events", "12/.."}
    QList<QPair<QString, QString>> query;         // decoded query items, in order
    QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
    QByteArray body;
    int status = 0; // status of the answer; 0 while unanswered

    // Case-insensitive header lookup; empty when absent.
    QByteArray header(const QByteArray &name) const;
    QStringList queryValues(const QString &name) const;
    // The decoded segments after the key joined by "/": "events/123".
    QString resource() const { return segments.join(QLatin1Char('/')); }
};

// Local stand-in for the Kovela calendar service, bound to 127.0.0.1, for tests and the run command.
//
// REST API under "/api/<key>/" (apiBaseUrl()):
//   GET    events?startDate=yyyy-MM-dd&endDate=yyyy-MM-dd&subcalendarId[]=N...  -> {"events": [...]}
//   GET    events/<id>                    -> {"event": {...}}
//   POST   events                         -> 201 {"event": {...}}; refused (400) when "remote_id" is taken
//   PUT    events/<id>                    -> {"event": {...}}; 409 when a "version" member is stale
//   DELETE events/<id>?version=V          -> {"undo_id": "..."}; 409 when V is not the current version
//   GET    subcalendars / POST subcalendars -> {"subcalendars": [...]} / 201 {"subcalendar": {...}}
//   GET    keys                           -> {"keys": [...]}
// Every request must carry "Kovela-Token" = apiKey() and "Kovela-Password" = calendarPassword(), else 401,
// and "Content-type" = "application/json", else 415;
// the key must be sharedCalendarKey() or a user key, else 404. Refusals are {"error": {"id", "message"}}.
// Events are answered with times in the local zone with a colon in the offset
// ("2024-03-05T14:30:00+01:00"), "all_day" as a boolean and "custom" holding the custom fields.
//
// Web pages are added by others on httpServer(); the REST rule is registered first and only takes "/api/".
class CalendarService : public QObject
{
    Q_OBJECT
public:
    // One answer: status, body and its content type.
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    // The fixed secrets of the stand-in (written into the configuration by --config-out).
    static QString defaultApiKey();
    static QString defaultCalendarKeyPrefix();
    static QString defaultSharedCalendarKey();
    static QString defaultCalendarPassword();

    explicit CalendarService(QObject *parent = nullptr);
    ~CalendarService() override;

    // Binds 127.0.0.1; port 0 lets the system pick. False when it cannot listen.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString apiBaseUrl() const; // "http://127.0.0.1:<port>/api/"
    QString webBaseUrl() const; // "http://127.0.0.1:<port>/"
    QHttpServer &httpServer();

    QString apiKey() const { return m_apiKey; }
    QString calendarKeyPrefix() const { return m_calendarKeyPrefix; }
    QString sharedCalendarKey() const { return m_sharedCalendarKey; }
    QString calendarPassword() const { return m_calendarPassword; }

    // A user key opens the calendar for one user's sub-calendar; its calendar URL is webBaseUrl() + key.
    void addUserKey(const QString &key, qint64 subcalendarId);
    QHash<QString, qint64> userKeys() const { return m_userKeys; }
    QString userUrl(const QString &key) const { return webBaseUrl() + key; }

    // Stores an event as given (an "id" and a "version" are made when missing; times are rewritten in the
    // service's form) and returns it as the service would answer it.
    QJsonObject addEvent(QJsonObject event);
    QList<QJsonObject> events() const { return m_events; }
    std::optional<QJsonObject> eventById(const QString &id) const;
    void clearEvents();

    void setSubcalendars(const QJsonArray &subcalendars) { m_subcalendars = subcalendars; }
    QJsonArray subcalendars() const { return m_subcalendars; }
    void setKeys(const QJsonArray &keys) { m_keys = keys; }
    QJsonArray keys() const { return m_keys; }

    // The next "/api/" requests get these answers instead, first in first out (after being recorded).
    void queueReply(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // Likewise, an answer sending the client to location.
    void queueRedirect(int status, const QString &location);
    // While silent, "/api/" requests are recorded but never answered (a client's time-out shows).
    void setSilent(bool silent) { m_silent = silent; }
    // Answers the requests held while silent, oldest first, as they would have been answered on arrival
    // (a late reply shows).
    void answerUnanswered();

    QList<RecordedRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A small calendar to look at: two users with keys, two projects, and a few events this week.
    void seedSampleData();

Q_SIGNALS:
    // Emitted once per request received, with its index in requests().
    void requestReceived(int index);

private:
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Reply answer(const RecordedRequest &request);
    Reply answerEvents(const RecordedRequest &request);
    Reply answerEvent(const RecordedRequest &request, const QString &id);
    Reply answerSubcalendars(const RecordedRequest &request);
    Reply createEvent(const QJsonObject &body);
    Reply updateEvent(qsizetype index, const QJsonObject &body);
    qsizetype eventIndex(const QString &id) const;
    QString nextVersion();

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_apiKey;
    QString m_calendarKeyPrefix;
    QString m_sharedCalendarKey;
    QString m_calendarPassword;
    QHash<QString, qint64> m_userKeys;
    QList<QJsonObject> m_events;
    QJsonArray m_subcalendars;
    QJsonArray m_keys;
    struct QueuedReply
    {
        Reply reply;
        QByteArray location; // sent as the "Location" header when not empty
    };
    QList<QueuedReply> m_queuedReplies;
    QList<RecordedRequest> m_requests;
    // Answers record, which is m_requests[index] unless the requests were cleared meanwhile.
    void respond(const RecordedRequest &record, qsizetype index, QHttpServerResponder &responder);

    struct Held
    {
        RecordedRequest record;
        qsizetype index;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    std::vector<Held> m_unanswered;
    bool m_silent = false;
    qint64 m_nextId = 1001;
    quint32 m_versionCounter = 0;
};

} // namespace kovela
