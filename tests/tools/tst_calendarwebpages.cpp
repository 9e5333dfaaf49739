/*
 * Tests the calendar's HTML pages on a local QHttpServer. Each test function gets a new server
 * with CalendarWebPages for one key and password, a fixed today, and a new network manager whose
 * cookie jar carries the session cookie between fetches. fetch gets or posts a path without
 * following redirects and returns status, body, Location and Set-Cookie, and signIn posts the
 * right password. The tests cover week headers, the password gate and session cookie, the date
 * query, settings pages, notes, escaping in pages installed on a CalendarService, and click
 * counting.
 */
#include "CalendarService.h"
#include "CalendarWebPages.h"
#include "TitleParser.h"

#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace kovela;

namespace {

// The only key the pages in init accept, and the password that opens it.
const QString key = QStringLiteral("ks0123456789abcdef");
const QString password = QStringLiteral("abcdefg");

// Location and Set-Cookie are kept raw because redirects are not followed and the tests inspect
// both headers.
struct Answer
{
    int status = 0;
    QString body;
    QByteArray location;
    QByteArray setCookie;
};

} // namespace

class TestCalendarWebPages : public QObject
{
    Q_OBJECT

private:
    QHttpServer *m_server = nullptr;
    CalendarWebPages *m_pages = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    quint16 m_port = 0;

    // Manual redirect policy leaves a 303 as the answer itself, so its Location and cookie can be
    // checked; post is a separate flag so that a POST with an empty body is possible.
    Answer fetch(const QString &path, const QByteArray &postBody = {}, bool post = false)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = post ? m_network->post(request, postBody) : m_network->get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(5000))
            qFatal("no answer from the local service");
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      QString::fromUtf8(reply->readAll()), reply->rawHeader("Location"),
                      reply->rawHeader("Set-Cookie")};
        reply->deleteLater();
        return answer;
    }

    // The session cookie from this answer goes into the manager's jar for later fetches. A failing
    // QCOMPARE only returns from this helper, and the calling test goes on.
    void signIn()
    {
        const Answer answer = fetch(QLatin1Char('/') + key, "password=" + password.toUtf8(), true);
        QCOMPARE(answer.status, 303);
    }

private Q_SLOTS:
    void init()
    {
        m_server = new QHttpServer;
        // The pages are a child of the server, so deleting the server in cleanup deletes them too.
        m_pages =
            new CalendarWebPages(*m_server, {password, [](const QString &k) { return k == key; }, {}, key}, m_server);
        // Fixing today at Wednesday 2025-09-10 makes the default week 08 - 14 09 2025 in the rows
        // below.
        m_pages->setToday(QDate(2025, 9, 10));
        // Port 0 lets the system choose, and listen returns 0 when it fails.
        m_port = m_server->listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
        // A new manager per test gives each test an empty cookie jar, so no session carries over.
        m_network = new QNetworkAccessManager;
    }

    void cleanup()
    {
        delete m_network;
        delete m_server;
    }

    // The header repeats the month and year only where the two ends differ: 2025-10-01 is in the
    // week from Monday 29 09, giving "29 09 - 05 10 2025".
    void weekHeaderForms_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("header");
        QTest::newRow("same month, from Monday") << QDate(2025, 9, 8) << "08 - 14 09 2025";
        QTest::newRow("same month, from Sunday") << QDate(2025, 9, 14) << "08 - 14 09 2025";
        QTest::newRow("two months") << QDate(2025, 10, 1) << "29 09 - 05 10 2025";
        QTest::newRow("two years") << QDate(2026, 1, 4) << "29 12 2025 - 04 01 2026";
    }

    void weekHeaderForms()
    {
        QFETCH(QDate, day);
        QFETCH(QString, header);
        // A Sunday maps to the Monday six days before it, as 2025-09-14 maps to 2025-09-08.
        const QDate monday = CalendarWebPages::mondayOf(day);
        QCOMPARE(CalendarWebPages::weekHeaderText(monday), header);
        // The application reads it back as the week's first and last day.
        QCOMPARE(parseWeekHeader(header + QStringLiteral("<span class=\"caret\"></span>")),
                 QStringList({monday.toString(Qt::ISODate), monday.addDays(6).toString(Qt::ISODate)}));
    }

    // Without a session the calendar URL shows the password form, and its action keeps the date
    // query, so signing in returns to the same week.
    void passwordPageUntilSignedIn()
    {
        const Answer answer = fetch(QLatin1Char('/') + key + QStringLiteral("?date=2025-10-01"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.contains(QStringLiteral("<title>Ouvrir - Kovela</title>")));
        QVERIFY(answer.body.contains(QStringLiteral("id=\"form_password\"")));
        QVERIFY(answer.body.contains(QStringLiteral("class=\"btn__green-primary\"")));
        QVERIFY(answer.body.contains(QStringLiteral("action=\"/%1?date=2025-10-01\"").arg(key)));
        // The week picker only appears once signed in.
        QVERIFY(!answer.body.contains(QStringLiteral("calendar-picker-trigger")));
    }

    void wrongPasswordStaysOnPasswordPage_data()
    {
        // Rows are a wrong password, an empty one and a form without the password field.
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("wrong") << QByteArray("password=abcdefh");
        QTest::newRow("empty") << QByteArray("password=");
        QTest::newRow("missing") << QByteArray("other=abcdefg");
    }

    void wrongPasswordStaysOnPasswordPage()
    {
        QFETCH(QByteArray, form);
        const Answer answer = fetch(QLatin1Char('/') + key, form, true);
        QCOMPARE(answer.status, 200);
        // No cookie is set, and the later GET below still gets the password page.
        QVERIFY(answer.setCookie.isEmpty());
        QVERIFY(answer.body.contains(QStringLiteral("<title>Ouvrir - Kovela</title>")));
        QVERIFY(answer.body.contains(QStringLiteral("Mot de passe incorrect.")));
        QVERIFY(fetch(QLatin1Char('/') + key).body.contains(QStringLiteral("Ouvrir - Kovela")));
    }

    void rightPasswordShowsTheCalendar()
    {
        // Posting to the URL with the date query redirects back to that same URL.
        const Answer answer =
            fetch(QLatin1Char('/') + key + QStringLiteral("?date=2025-10-01"), "password=" + password.toUtf8(), true);
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.location, (QLatin1Char('/') + key + QStringLiteral("?date=2025-10-01")).toLatin1());
        QVERIFY(answer.setCookie.startsWith(CalendarWebPages::sessionCookieName.toLatin1() + '='));
        QVERIFY(answer.setCookie.contains("HttpOnly"));

        // The jar now holds the session cookie, so following Location shows the calendar itself.
        const Answer page = fetch(QString::fromLatin1(answer.location));
        QCOMPARE(page.status, 200);
        QVERIFY(!page.body.contains(QStringLiteral("Ouvrir - Kovela")));
        // QVERIFY2 puts the missing element in the failure message.
        for (const char *element :
             {"class=\"calendar-header\"", "class=\"toolbar-button prev\"", "class=\"toolbar-button today\"",
              "class=\"toolbar-button next\"", "class=\"calendar-refresh toolbar-button tooltip-item\"",
              "name=\"title\"", "name=\"custom.activites\"", "name=\"custom.numero\"", "class=\"wysiwyg\""})
            QVERIFY2(page.body.contains(QLatin1String(element)), element);
        // 2025-10-01 falls in the week from Monday 29 09, which spans two months.
        QVERIFY(page.body.contains(QStringLiteral(">29 09 - 05 10 2025<span class=\"caret\"></span>")));
    }

    void forgedSessionIsRefused()
    {
        // A cookie with the right name but a value the pages never issued still gets the password
        // page.
        m_network->cookieJar()->setCookiesFromUrl(
            {QNetworkCookie(CalendarWebPages::sessionCookieName.toLatin1(), "0123456789abcdef")},
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)));
        QVERIFY(fetch(QLatin1Char('/') + key).body.contains(QStringLiteral("Ouvrir - Kovela")));
    }

    // Anything that is not an ISO date of a real day falls back to today's week: 2025-02-30 does
    // not exist, 01/10/2025 is another format, and markup is not a date.
    void dateQueryChoosesTheWeek_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("monday");
        QTest::addColumn<QString>("header");
        QTest::newRow("none: today's week") << ""
                                            << "2025-09-08"
                                            << "08 - 14 09 2025";
        QTest::newRow("a Sunday") << "?date=2026-01-04"
                                  << "2025-12-29"
                                  << "29 12 2025 - 04 01 2026";
        QTest::newRow("not a day") << "?date=2025-02-30"
                                   << "2025-09-08"
                                   << "08 - 14 09 2025";
        QTest::newRow("other form") << "?date=01/10/2025"
                                    << "2025-09-08"
                                    << "08 - 14 09 2025";
        QTest::newRow("markup") << "?date=%3Cscript%3Ealert(1)"
                                << "2025-09-08"
                                << "08 - 14 09 2025";
    }

    void dateQueryChoosesTheWeek()
    {
        QFETCH(QString, query);
        QFETCH(QString, monday);
        QFETCH(QString, header);
        signIn();
        const Answer page = fetch(QLatin1Char('/') + key + query);
        // The picker carries the chosen Monday in data-monday and the header as its text.
        QVERIFY(page.body.contains(
            QStringLiteral("<a class=\"calendar-picker-trigger\" data-monday=\"%1\">%2<span").arg(monday, header)));
        // The markup row's query must not reach the page unescaped.
        QVERIFY(!page.body.contains(QStringLiteral("<script>alert")));
    }

    void unknownKeyIsNotFound()
    {
        // An unknown key gets 404 for both GET and POST, and so does a settings path under the
        // right key that is not a page.
        QCOMPARE(fetch(QStringLiteral("/ks0000000000000000")).status, 404);
        QCOMPARE(fetch(QStringLiteral("/ks0000000000000000"), "password=" + password.toUtf8(), true).status, 404);
        QCOMPARE(fetch(QLatin1Char('/') + key + QStringLiteral("/settings")).status, 404);
    }

    void settingsPages_data()
    {
        QTest::addColumn<QString>("path");
        // In the path, {key} is replaced by the accepted key.
        QTest::addColumn<QString>("title"); // empty: not found

        QTest::newRow("general") << QStringLiteral("/{key}/settings/general/list")
                                 << QStringLiteral("Paramètres - Kovela");
        QTest::newRow("sharing") << QStringLiteral("/{key}/settings/general/sharing")
                                 << QStringLiteral("Partage - Kovela");
        QTest::newRow("unknown page") << QStringLiteral("/{key}/settings/general/other") << QString();
        QTest::newRow("another key") << QStringLiteral("/ks0000000000000000/settings/general/list") << QString();
    }

    void settingsPages()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // Reached without the calendar's password.
        const Answer page = fetch(path.replace(QStringLiteral("{key}"), key));
        // The settings pages answer without the calendar's password, and any other path under
        // settings gets 404.
        QCOMPARE(page.status, title.isEmpty() ? 404 : 200);
        if (title.isEmpty())
            return;
        QVERIFY(page.body.contains(QStringLiteral("<title>") + title + QStringLiteral("</title>")));
        QVERIFY(page.body.contains(QStringLiteral("class=\"btn__state-green\"")));
        // Each page links to the other, and to the service's help site.
        QVERIFY(page.body.contains(QStringLiteral("href=\"list\"")));
        QVERIFY(page.body.contains(QStringLiteral("href=\"sharing\"")));
        QVERIFY(page.body.contains(QStringLiteral("href=\"https://aide.example.com/")));
    }

    void notesAreServedAsSet()
    {
        const QString notes = QStringLiteral("<p>Lien : <a href=\"https://zoom.example.com/j/1\">zoom</a></p>");
        // Notes are served exactly as given, markup included, right after the opening wysiwyg div.
        m_pages->setNotesHtml(notes);
        signIn();
        QVERIFY(fetch(QLatin1Char('/') + key).body.contains(QStringLiteral("<div class=\"wysiwyg\">") + notes));
    }

    // Installs the pages on a real CalendarService with two user keys on sub-calendars 11 and 12:
    // each user key shows only its own events, while the shared key shows both.
    void serviceInstallsItsPages()
    {
        CalendarService service;
        QVERIFY(service.listen());
        const QString alice = service.calendarKeyPrefix() + QStringLiteral("a1b2c3d4e5f60718");
        service.addUserKey(alice, 11);
        service.addUserKey(service.calendarKeyPrefix() + QStringLiteral("0f1e2d3c4b5a6978"), 12);
        const auto event = [](qint64 subcalendar, const QString &title) {
            return QJsonObject{{QStringLiteral("subcalendar_ids"), QJsonArray{subcalendar}},
                               {QStringLiteral("start_dt"), QStringLiteral("2025-09-08T09:00:00+02:00")},
                               {QStringLiteral("end_dt"), QStringLiteral("2025-09-08T12:00:00+02:00")},
                               {QStringLiteral("title"), title}};
        };
        // This title holds a closing script tag, to check how event data is escaped inside the
        // page.
        service.addEvent(event(11, QStringLiteral("Atlas </script><script>alert(1)</script>")));
        service.addEvent(event(12, QStringLiteral("Borée")));
        CalendarWebPages *pages = CalendarWebPages::install(service);
        // A second install returns the same pages object.
        QCOMPARE(CalendarWebPages::install(service), pages);
        m_port = service.port();

        QVERIFY(fetch(QLatin1Char('/') + alice).body.contains(QStringLiteral("Ouvrir - Kovela")));
        // This file's own password gets the form again with 200; only the service's calendar
        // password redirects.
        QCOMPARE(fetch(QLatin1Char('/') + alice, "password=" + password.toUtf8(), true).status, 200);
        QCOMPARE(fetch(QLatin1Char('/') + alice, "password=" + service.calendarPassword().toUtf8(), true).status, 303);
        const QString userPage = fetch(QLatin1Char('/') + alice).body;
        QVERIFY(userPage.contains(QStringLiteral("Atlas \\u003c/script>\\u003cscript>alert(1)\\u003c/script>")));
        QVERIFY(!userPage.contains(QStringLiteral("<script>alert")));
        QVERIFY(!userPage.contains(QStringLiteral("Borée")));
        const QString sharedPage = fetch(QLatin1Char('/') + service.sharedCalendarKey()).body;
        QVERIFY(sharedPage.contains(QStringLiteral("Borée")) && sharedPage.contains(QStringLiteral("Atlas")));
        // This file's key is not one of the service's keys, so it is 404 here.
        QCOMPARE(fetch(QStringLiteral("/ks0123456789abcdef")).status, 404);
        // The REST API keeps its own answers.
        QCOMPARE(fetch(QStringLiteral("/api/%1/keys").arg(service.sharedCalendarKey())).status, 401);
    }

    void clicksAreCounted()
    {
        QSignalSpy clicked(m_pages, &CalendarWebPages::clicked);
        // Each POSTed button name that is counted gets 204 and one clicked signal.
        QCOMPARE(fetch(QStringLiteral("/_test/clicks"), "next", true).status, 204);
        QCOMPARE(fetch(QStringLiteral("/_test/clicks"), "next", true).status, 204);
        QCOMPARE(fetch(QStringLiteral("/_test/clicks"), "refresh", true).status, 204);
        // An unknown name gets 400 and neither a count nor a signal, which is why clicked fired
        // three times.
        QCOMPARE(fetch(QStringLiteral("/_test/clicks"), "reload", true).status, 400);
        QCOMPARE(m_pages->clicks(QStringLiteral("next")), 2);
        QCOMPARE(m_pages->clicks(QStringLiteral("refresh")), 1);
        QCOMPARE(m_pages->clicks(QStringLiteral("prev")), 0);
        QCOMPARE(clicked.count(), 3);
        // A GET returns the counts, with next at 2.
        QVERIFY(fetch(QStringLiteral("/_test/clicks")).body.contains(QStringLiteral("\"next\":2")));
        // After resetClicks, next is back to 0.
        m_pages->resetClicks();
        QCOMPARE(m_pages->clicks(QStringLiteral("next")), 0);
    }
};

QTEST_GUILESS_MAIN(TestCalendarWebPages)
#include "tst_calendarwebpages.moc"
