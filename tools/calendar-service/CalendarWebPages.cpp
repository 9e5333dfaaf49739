/*
 * Serves a password-protected week calendar for each calendar key over a Qt HTTP server. The
 * constructor registers routes whose handlers reach the object through a guarded pointer. A GET of
 * "/<key>" shows the password form until the request carries a session cookie, which a successful
 * POST to the same path creates. After that it fills the week template with today, the week's
 * Monday, the week header, the notes and the key's events as JSON. The page's own script draws the
 * seven days and moves between weeks in the browser, posting each button press to a click counter
 * that routes and accessors expose.
 */
#include "CalendarWebPages.h"

#include "CalendarService.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kovela {

// The same name is written by passwordAnswer's Set-Cookie and looked for by hasSession when it
// parses Cookie headers, so the two must agree.
const QString CalendarWebPages::sessionCookieName = QStringLiteral("kovela_session");

namespace {

// The only bodies clickReport accepts and the keys GET /_test/clicks reports; they match the
// data-nav values of the page's four toolbar buttons.
const QStringList buttonNames = {QStringLiteral("prev"), QStringLiteral("today"), QStringLiteral("next"),
                                 QStringLiteral("refresh")};

// %1 is the escaped page path used as the form action, %2 the error paragraph or nothing; the form
// posts a url-encoded "password" field, which passwordAnswer reads.
const char passwordPage[] = R"html(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Ouvrir - Kovela</title>
<style>
body { font-family: sans-serif; background: #f4f5f7; display: flex; justify-content: center; padding-top: 10vh; }
form { background: #fff; padding: 2em; border-radius: 8px; box-shadow: 0 1px 4px #0002; }
.error { color: #b00020; }
.btn__green-primary { background: #2e9e5b; color: #fff; border: 0; padding: .5em 1.5em; border-radius: 4px; }
</style>
</head>
<body>
<form method="post" action="%1">
<h1>Calendrier protégé</h1>
%2<label for="form_password">Mot de passe</label>
<input type="password" id="form_password" name="password" autocomplete="current-password" autofocus>
<button type="submit" class="btn__green-primary">Ouvrir</button>
</form>
</body>
</html>
)html";

// %1 today, %2 monday, %3 week header, %4 notes, %5 events as JSON.
const char calendarPage[] = R"html(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Calendrier - Kovela</title>
<style>
body { font-family: sans-serif; margin: 0; background: #f4f5f7; }
.calendar-header { background: #26323f; color: #fff; padding: .8em 1em; font-weight: bold; }
.calendar-toolbar { display: flex; gap: .4em; align-items: center; padding: .6em 1em; background: #fff; }
.toolbar-button { border: 1px solid #ccd; background: #fff; border-radius: 4px; padding: .3em .8em; cursor: pointer; }
.calendar-picker-trigger { margin-left: 1em; font-weight: bold; }
.caret { display: inline-block; margin-left: .4em; border-top: 5px solid #333;
         border-left: 4px solid transparent; border-right: 4px solid transparent; }
.calendar-days { display: grid; grid-template-columns: repeat(7, 1fr); gap: 2px; padding: 1em; }
.calendar-day { background: #fff; min-height: 8em; padding: .4em; }
.calendar-day.today { outline: 2px solid #2e9e5b; }
.calendar-day-title { font-weight: bold; margin-bottom: .4em; }
.calendar-event { background: #e3f1e8; border-left: 3px solid #2e9e5b; margin: .2em 0; padding: .2em .4em; }
.event-panel { display: flex; gap: 2em; padding: 1em; }
.event-form label { display: block; margin-bottom: .5em; }
.wysiwyg { background: #fff; padding: .6em 1em; min-width: 20em; }
</style>
</head>
<body data-today="%1">
<div class="calendar-header">Kovela · Sorbel</div>
<div class="calendar-toolbar">
<button type="button" class="toolbar-button prev" data-nav="prev">&lsaquo;</button>
<button type="button" class="toolbar-button today" data-nav="today">Aujourd’hui</button>
<button type="button" class="toolbar-button next" data-nav="next">&rsaquo;</button>
<button type="button" class="calendar-refresh toolbar-button tooltip-item" data-nav="refresh">&#x21bb;</button>
<a class="calendar-picker-trigger" data-monday="%2">%3<span class="caret"></span></a>
</div>
<div class="calendar-days"></div>
<div class="event-panel">
<form class="event-form" onsubmit="return false">
<label>Titre <input type="text" name="title"></label>
<label>Numéro <input type="text" name="custom.numero"></label>
<label>Activités <input type="text" name="custom.activites"></label>
</form>
<div class="wysiwyg">%4</div>
</div>
<script type="application/json" id="calendar-events">%5</script>
<script>
(function () {
    var names = ['lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi', 'dimanche'];
    var trigger = document.getElementsByClassName('calendar-picker-trigger')[0];
    var days = document.getElementsByClassName('calendar-days')[0];
    // Noon keeps day arithmetic clear of daylight-saving changes.
    function parseDay(text) { var p = text.split('-'); return new Date(+p[0], +p[1] - 1, +p[2], 12); }
    function addDays(day, n) { var d = new Date(day); d.setDate(d.getDate() + n); return d; }
    function two(n) { return (n < 10 ? '0' : '') + n; }
    function iso(d) { return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()); }
    function mondayOf(d) { return addDays(d, -((d.getDay() + 6) % 7)); }
    function header(monday) {
        var end = addDays(monday, 6);
        var endText = two(end.getDate()) + ' ' + two(end.getMonth() + 1) + ' ' + end.getFullYear();
        var start = two(monday.getDate());
        if (monday.getFullYear() !== end.getFullYear())
            start += ' ' + two(monday.getMonth() + 1) + ' ' + monday.getFullYear();
        else if (monday.getMonth() !== end.getMonth())
            start += ' ' + two(monday.getMonth() + 1);
        return start + ' - ' + endText;
    }
    var events = JSON.parse(document.getElementById('calendar-events').textContent);
    var today = parseDay(document.body.dataset.today);
    var monday = parseDay(trigger.dataset.monday);
    function show(newMonday) {
        monday = newMonday;
        trigger.dataset.monday = iso(monday);
        trigger.innerHTML = header(monday) + '<span class="caret"></span>';
        days.textContent = '';
        for (var i = 0; i < 7; ++i) {
            var day = addDays(monday, i);
            var cell = document.createElement('div');
            cell.className = 'calendar-day' + (iso(day) === iso(today) ? ' today' : '');
            var title = document.createElement('div');
            title.className = 'calendar-day-title';
            title.textContent = names[i] + ' ' + two(day.getDate()) + '/' + two(day.getMonth() + 1);
            cell.appendChild(title);
            events.forEach(function (event) {
                if (String(event.start).slice(0, 10) !== iso(day))
                    return;
                var item = document.createElement('div');
                item.className = 'calendar-event';
                item.textContent = String(event.start).slice(11, 16) + '–' + String(event.end).slice(11, 16) +
                                   ' ' + event.title;
                cell.appendChild(item);
            });
            days.appendChild(cell);
        }
    }
    var moves = {
        prev: function () { show(addDays(monday, -7)); },
        today: function () { show(mondayOf(today)); },
        next: function () { show(addDays(monday, 7)); },
        refresh: function () { show(monday); }
    };
    Array.prototype.forEach.call(document.querySelectorAll('[data-nav]'), function (button) {
        button.addEventListener('click', function () {
            var report = new XMLHttpRequest();
            report.open('POST', '/_test/clicks');
            report.send(button.dataset.nav);
            moves[button.dataset.nav]();
        });
    });
    show(monday);
})();
</script>
</body>
</html>
)html";

// %1 title, %2 heading, %3 the page's own content.
const char settingsPageFrame[] = R"html(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>%1 - Kovela</title>
<style>
body { font-family: sans-serif; margin: 0; background: #f4f5f7; }
nav { background: #26323f; padding: .8em 1em .8em 4em; }
nav a { color: #fff; margin-right: 1.5em; }
main { padding: 1em 2em; }
.setting { background: #fff; padding: .8em 1em; margin: .5em 0; display: flex; gap: 1em; align-items: center; }
.btn__state-green { background: #2e9e5b; color: #fff; border: 0; padding: .3em 1em; border-radius: 4px; }
</style>
</head>
<body>
<nav><a id="settings-general" href="list">Général</a><a id="settings-sharing" href="sharing">Partage</a>
<a id="settings-help" href="https://aide.example.com/kovela/parametres">Aide en ligne</a></nav>
<main>
<h1>%2</h1>
%3
</main>
</body>
</html>
)html";

// Inserted as %3 of settingsPageFrame by settingsPage for the name "list"; the frame's relative
// links "list" and "sharing" resolve inside the same settings directory.
const char settingsGeneral[] = R"html(<div class="setting"><span>Calendrier Sorbel</span>
<button type="button" class="btn__state-green">Actif</button></div>
<div class="setting"><span>Fuseau horaire : Europe/Paris</span></div>
<div class="setting"><span>Premier jour de la semaine : lundi</span></div>
)html";

// Inserted as %3 of settingsPageFrame by settingsPage for the name "sharing".
const char settingsSharing[] = R"html(<div class="setting"><span>Lien de partage</span>
<button type="button" class="btn__state-green">Activé</button></div>
<div class="setting"><a id="sharing-guide" href="https://aide.example.com/kovela/partage" target="_blank">Guide du
partage (nouvelle fenêtre)</a></div>
)html";

// Used for text placed in attributes or element content, such as the form action and the week
// header, so characters like & and quotes cannot break the markup.
QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

QHttpServerResponse htmlResponse(const QString &body)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), body.toUtf8());
}

// A "date" query of the form yyyy-MM-dd naming a real day; anything else is ignored.
QDate queryDay(const QUrlQuery &query)
{
    // Static so the pattern is built once; the exact four-two-two digit shape is checked first,
    // then fromString returns an invalid date for shapes such as 2025-02-30, so callers only test
    // isValid().
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    if (!form.match(text).hasMatch())
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// The page's own path, keeping a valid "date" so that the password answer lands on the same week.
QString pagePath(const QString &key, QDate day)
{
    // Percent-encoding keeps a key holding "/" or "?" as a single segment, so the path routes back
    // to the same key; for example key "abc" with day 2025-09-08 gives "/abc?date=2025-09-08".
    QString path = QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key));
    if (day.isValid())
        path += QStringLiteral("?date=") + day.toString(QStringLiteral("yyyy-MM-dd"));
    return path;
}

// The password page, whose form posts back to the page's own path; error is an HTML paragraph or empty.
QHttpServerResponse passwordResponse(const QString &key, QDate day, const QString &error = {})
{
    // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside an encoded path (as in
    // "%2F") is not replaced by the error text.
    return htmlResponse(QString::fromUtf8(passwordPage).arg(html(pagePath(key, day)), error));
}

QString newSessionId()
{
    // 24 bytes from the system generator give a 48-character hex id; each successful password
    // creates a new one, kept in m_sessions.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

CalendarWebPages::CalendarWebPages(QHttpServer &server, Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_notesHtml(QStringLiteral("<p>Point d’avancement hebdomadaire.</p>"
                                 "<p>Ordre du jour : <a href=\"https://docs.example.com/ordre-du-jour\">"
                                 "https://docs.example.com/ordre-du-jour</a></p>"
                                 "<p>Rejoindre : <a href=\"https://teams.example.com/l/meetup-join/kovela\">"
                                 "https://teams.example.com/l/meetup-join/kovela</a></p>"))
{
    // The routes outlive nothing: once this object is gone they answer 404.
    QPointer<CalendarWebPages> self(this);
    // Answer of every route once the object is destroyed, since the server keeps the handlers.
    const auto gone = [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound); };
    // The page script posts a button's data-nav value here on each click.
    server.route(
        QStringLiteral("/_test/clicks"), QHttpServerRequest::Method::Post,
        [self, gone](const QHttpServerRequest &request) { return self ? self->clickReport(request) : gone(); });
    server.route(QStringLiteral("/_test/clicks"), QHttpServerRequest::Method::Get, [self, gone] {
        if (!self)
            return gone();
        QJsonObject counts;
        // All four names are always present; a button never clicked reports 0 because QHash::value
        // returns a default-constructed int.
        for (const QString &name : buttonNames)
            counts.insert(name, self->clicks(name));
        return QHttpServerResponse(counts);
    });
    // The password form or the week view, depending on the session cookie.
    server.route(QStringLiteral("/<arg>"), QHttpServerRequest::Method::Get,
                 [self, gone](const QString &key, const QHttpServerRequest &request) {
                     return self ? self->page(key, request) : gone();
                 });
    // The second argument is the settings page name, "list" or "sharing"; anything else answers
    // 404.
    server.route(QStringLiteral("/<arg>/settings/general/<arg>"), QHttpServerRequest::Method::Get,
                 [self, gone](const QString &key, const QString &name) {
                     return self ? self->settingsPage(key, name) : gone();
                 });
    // Same path as the password form's action, so the form posts here.
    server.route(QStringLiteral("/<arg>"), QHttpServerRequest::Method::Post,
                 [self, gone](const QString &key, const QHttpServerRequest &request) {
                     return self ? self->passwordAnswer(key, request) : gone();
                 });
}

CalendarWebPages *CalendarWebPages::install(CalendarService &service)
{
    // Looking among direct children first makes a second call return the existing object instead
    // of registering the same routes on the server again.
    if (auto *pages = service.findChild<CalendarWebPages *>(QString(), Qt::FindDirectChildrenOnly))
        return pages;
    // The callbacks read the service on each request, so a key added after install is known at
    // once; they hold the service by reference, and the pages object is the service's child.
    const auto knownKey = [&service](const QString &key) {
        return key == service.sharedCalendarKey() || service.userKeys().contains(key);
    };
    // A user's page shows the events of the user's sub-calendar, the shared one shows them all.
    const auto events = [&service](const QString &key) {
        // A user key yields its sub-calendar id; any other known key, such as the shared one,
        // yields nullopt and therefore every event.
        const std::optional<qint64> user =
            service.userKeys().contains(key) ? std::optional(service.userKeys().value(key)) : std::nullopt;
        QJsonArray shown;
        for (const QJsonObject &event : service.events()) {
            // For example, with user id 11, an event whose subcalendar_ids is [11] is shown and
            // one with [12] is not.
            if (!user || event.value(QLatin1String("subcalendar_ids")).toArray().contains(*user))
                shown.append(event);
        }
        return shown;
    };
    // The shared key becomes the settings key, so only the shared calendar has settings pages.
    return new CalendarWebPages(service.httpServer(),
                                {service.calendarPassword(), knownKey, events, service.sharedCalendarKey()}, &service);
}

QString CalendarWebPages::weekHeaderText(QDate monday)
{
    // For example, Monday 2025-03-31 ends on 2025-04-06: the year is the same and the month
    // differs, so the result is "31 03 - 06 04 2025".
    const QDate end = monday.addDays(6);
    QString start = monday.toString(QStringLiteral("dd"));
    if (monday.year() != end.year())
        start = monday.toString(QStringLiteral("dd MM yyyy"));
    else if (monday.month() != end.month())
        start = monday.toString(QStringLiteral("dd MM"));
    return start + QStringLiteral(" - ") + end.toString(QStringLiteral("dd MM yyyy"));
}

QDate CalendarWebPages::mondayOf(QDate day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday; Sunday 2025-09-14 moves back 6 days to
    // 2025-09-08, and a Monday stays put.
    return day.addDays(1 - day.dayOfWeek());
}

void CalendarWebPages::setNotesHtml(const QString &html)
{
    m_notesHtml = html;
}

QString CalendarWebPages::notesHtml() const
{
    return m_notesHtml;
}

void CalendarWebPages::setToday(QDate day)
{
    m_today = day;
}

QDate CalendarWebPages::today() const
{
    // An unset date reads the system date on every call, so the value follows midnight without
    // being set again.
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void CalendarWebPages::setRefusingPassword(bool refusing)
{
    m_refusingPassword = refusing;
}

int CalendarWebPages::passwordAnswers() const
{
    return m_passwordAnswers;
}

void CalendarWebPages::endSessions()
{
    // Browsers keep their cookies, but hasSession no longer finds those ids, so the next page
    // shows the password form.
    m_sessions.clear();
}

int CalendarWebPages::clicks(const QString &button) const
{
    return m_clicks.value(button);
}

void CalendarWebPages::resetClicks()
{
    m_clicks.clear();
}

bool CalendarWebPages::isKnownKey(const QString &key) const
{
    // A set callback decides alone; the letters-and-digits pattern applies only when none is
    // given.
    if (m_options.knownKey)
        return m_options.knownKey(key);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    return plain.match(key).hasMatch();
}

bool CalendarWebPages::hasSession(const QHttpServerRequest &request) const
{
    // Every Cookie header counts and its name is matched case-insensitively; each header can carry
    // several name=value pairs separated by ';'.
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray cookie = part.trimmed();
            // equals > 0 skips pairs with no name; the value after the first '=' must match a
            // stored id exactly.
            const qsizetype equals = cookie.indexOf('=');
            if (equals > 0 && QString::fromLatin1(cookie.left(equals)) == sessionCookieName &&
                m_sessions.contains(QString::fromLatin1(cookie.mid(equals + 1))))
                return true;
        }
    }
    return false;
}

QHttpServerResponse CalendarWebPages::page(const QString &key, const QHttpServerRequest &request) const
{
    // An unknown key answers 404 before any session check, so no password form appears for it.
    if (!isKnownKey(key))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    // The date is kept even for the password form, so the redirect after the password lands on
    // that week.
    const QDate day = queryDay(request.query());
    if (!hasSession(request))
        return passwordResponse(key, day);
    return htmlResponse(calendarHtml(key, day.isValid() ? day : today()));
}

QHttpServerResponse CalendarWebPages::settingsPage(const QString &key, const QString &name) const
{
    // The emptiness test keeps an unset settings key from matching anything.
    if (m_options.settingsKey.isEmpty() || key != m_options.settingsKey)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    if (name == QLatin1String("list"))
        return htmlResponse(QString::fromUtf8(settingsPageFrame)
                                .arg(QStringLiteral("Paramètres"), QStringLiteral("Paramètres généraux"),
                                     QString::fromUtf8(settingsGeneral)));
    if (name == QLatin1String("sharing"))
        return htmlResponse(QString::fromUtf8(settingsPageFrame)
                                .arg(QStringLiteral("Partage"), QStringLiteral("Partage du calendrier"),
                                     QString::fromUtf8(settingsSharing)));
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
}

QHttpServerResponse CalendarWebPages::passwordAnswer(const QString &key, const QHttpServerRequest &request)
{
    if (!isKnownKey(key))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    const QDate day = queryDay(request.query());
    // Form encoding writes spaces as '+', which QUrlQuery leaves as is; replacing them before
    // decoding keeps a typed '+', sent as %2B, intact.
    QString body = QString::fromUtf8(request.body());
    body.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QString typed = QUrlQuery(body).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    // Counted before any check, so refused and accepted answers both count.
    ++m_passwordAnswers;
    // An empty configured password refuses every answer, so an empty field never opens the
    // calendar.
    if (m_refusingPassword || m_options.password.isEmpty() || typed != m_options.password)
        return passwordResponse(key, day, QStringLiteral("<p class=\"error\">Mot de passe incorrect.</p>\n"));
    const QString session = newSessionId();
    m_sessions.insert(session);
    // See Other turns the form's POST into a GET of the page, so a reload does not post the password again.
    QHttpServerResponse response(QHttpServerResponse::StatusCode::SeeOther);
    // The Location keeps the validated date, so the following GET shows the same week.
    response.addHeader(QByteArrayLiteral("Location"), pagePath(key, day).toLatin1());
    // Path=/ sends the cookie with every key's page, and hasSession does not compare keys, so one
    // login opens all calendars; HttpOnly hides it from page scripts.
    response.addHeader(QByteArrayLiteral("Set-Cookie"), (sessionCookieName + QLatin1Char('=') + session +
                                                         QStringLiteral("; Path=/; HttpOnly; SameSite=Lax"))
                                                            .toLatin1());
    return response;
}

QHttpServerResponse CalendarWebPages::clickReport(const QHttpServerRequest &request)
{
    // Trimmed, so a trailing newline does not make the body fail the name check.
    const QString button = QString::fromUtf8(request.body()).trimmed();
    if (!buttonNames.contains(button))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    ++m_clicks[button];
    // Emitted after counting, so a slot calling clicks() already sees the new count.
    Q_EMIT clicked(button);
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
}

QString CalendarWebPages::calendarHtml(const QString &key, QDate day) const
{
    // Only title, start and end reach the page; the script takes the first 10 characters of start
    // as the day and characters 11 to 16 as the time, so "2025-09-08T07:00:00Z" shows on
    // 2025-09-08 at "07:00".
    QJsonArray events;
    if (m_options.events) {
        for (const QJsonValue &value : m_options.events(key)) {
            const QJsonObject event = value.toObject();
            events.append(QJsonObject{{QStringLiteral("title"), event.value(QLatin1String("title"))},
                                      {QStringLiteral("start"), event.value(QLatin1String("start_dt"))},
                                      {QStringLiteral("end"), event.value(QLatin1String("end_dt"))}});
        }
    }
    // "<" cannot end the data block early once written as an escape; JSON reads it back the same.
    const QString eventsJson = QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact))
                                   .replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    // The template gets the Monday of the week holding day, not day itself.
    const QDate monday = mondayOf(day);
    // One arg() call fills all five markers in a single pass, so a '%' in the notes or the event
    // JSON is not taken as a marker; notes go in as HTML, without escaping.
    return QString::fromUtf8(calendarPage)
        .arg(today().toString(QStringLiteral("yyyy-MM-dd")), monday.toString(QStringLiteral("yyyy-MM-dd")),
             html(weekHeaderText(monday)), m_notesHtml, eventsJson);
}

} // namespace kovela
