#pragma once

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace kovela {

class CalendarService;

// The calendar's web pages as the application's page scripts see them, served at "/<key>":
// the password page ("Ouvrir - Kovela") until the session cookie is set, then the week view with its
// navigation buttons, week picker, event form and notes. The buttons work in the page and report each
// click to "/_test/clicks", so tests can count them.
// The shared calendar's settings pages, at "/<key>/settings/general/list" and ".../sharing" (linked from the
// first), each with a green state button (class btn__state-green) and a link to the service's help site.
class CalendarWebPages : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString password;
        // Keys that have a calendar page; unset: any key made of letters and digits.
        std::function<bool(const QString &key)> knownKey;
        // The events the page of a key shows (objects with "title", "start_dt", "end_dt"); unset: none.
        std::function<QJsonArray(const QString &key)> events;
        // The key whose calendar has settings pages; empty: none.
        QString settingsKey;
    };

    // Adds the routes to the server; once this object is gone they answer 404.
    CalendarWebPages(QHttpServer &server, Options options, QObject *parent = nullptr);

    // The pages of the local calendar service, made on the first call and owned by it: the service's password,
    // pages for its shared key and its user keys.
    static CalendarWebPages *install(CalendarService &service);

    // The picker's text for the week starting on monday, as the service writes it:
    // «08 - 14 09 2025», «29 09 - 05 10 2025», «29 12 2025 - 04 01 2026».
    static QString weekHeaderText(QDate monday);
    static QDate mondayOf(QDate day);

    // The inner HTML of the notes element (trusted: set by tests and the local set-up only).
    void setNotesHtml(const QString &html);
    QString notesHtml() const;

    // The day the "today" button and a page without "date" go to; an invalid date means the system's today.
    void setToday(QDate day);
    QDate today() const;

    // While refusing, every password sent to the password page is refused, the right one too.
    void setRefusingPassword(bool refusing);
    // Passwords sent to the password page, right or wrong.
    int passwordAnswers() const;
    // Every session ends: the next page asks for the password again.
    void endSessions();

    // Clicks reported by the page, per button: "prev", "today", "next", "refresh".
    int clicks(const QString &button) const;
    void resetClicks();

    static const QString sessionCookieName;

Q_SIGNALS:
    void clicked(const QString &button);

private:
    QHttpServerResponse page(const QString &key, const QHttpServerRequest &request) const;
    QHttpServerResponse settingsPage(const QString &key, const QString &name) const;
    QHttpServerResponse passwordAnswer(const QString &key, const QHttpServerRequest &request);
    QHttpServerResponse clickReport(const QHttpServerRequest &request);
    bool hasSession(const QHttpServerRequest &request) const;
    bool isKnownKey(const QString &key) const;
    QString calendarHtml(const QString &key, QDate day) const;

    Options m_options;
    QString m_notesHtml;
    QDate m_today;
    QSet<QString> m_sessions;
    bool m_refusingPassword = false;
    int m_passwordAnswers = 0;
    QHash<QString, int> m_clicks;
};

} // namespace kovela
