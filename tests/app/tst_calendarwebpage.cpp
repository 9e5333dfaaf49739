// The local service's calendar page in a real web engine: its buttons move the week in the page, write the
// picker in the service's form and report their clicks.
#include "CalendarWebPages.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace kovela;

namespace {

// The path segment the calendar is served under: each load() asks for /key followed by its query.
const QString key = QStringLiteral("ks0123456789abcdef");
// The password the password page asks for; it is typed into the page's form and also handed to
// CalendarWebPages as its first setting.
const QString password = QStringLiteral("abcdefg");

} // namespace

// Each slot drives the same QWebEnginePage against CalendarWebPages, served by a QHttpServer on a
// local port. Slots run in declaration order: the later ones load the calendar with no password
// step, so they rely on the session the sign-in in passwordPageOpensTheCalendar leaves in the
// profile.
class TestCalendarWebPage : public QObject
{
    Q_OBJECT

private:
    QHttpServer m_server;
    CalendarWebPages *m_pages = nullptr;
    quint16 m_port = 0;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;

    // runJavaScript answers later, so the event loop runs until the callback sets done, for at
    // most 60 s. qFatal ends the process, so the callback, which holds references to these locals,
    // can never run after they are gone.
    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool done = false;
        m_page->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 60000))
            qFatal("script did not complete");
        return result;
    }

    // The week label with its caret, as innerHTML: "22 - 28 09 2025<span class=\"caret\"></span>".
    QString header()
    {
        return evaluate(QStringLiteral("document.getElementsByClassName('calendar-picker-trigger')[0].innerHTML"))
            .toString();
    }

    void load(const QString &query)
    {
        // The spy exists before load() starts, so a load that finishes at once is still counted;
        // its first argument is the ok flag.
        QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
        m_page->load(QUrl(QStringLiteral("http://127.0.0.1:%1/%2%3").arg(m_port).arg(key, query)));
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded.first().first().toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The service's events, whatever its argument: one event whose title holds markup, to show
        // it comes out as text.
        const auto events = [](const QString &) {
            return QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("<b>Atlas</b>")},
                                          {QStringLiteral("start_dt"), QStringLiteral("2025-09-23T09:00:00+02:00")},
                                          {QStringLiteral("end_dt"), QStringLiteral("2025-09-23T12:00:00+02:00")}}};
        };
        // The password and the events callback; the other two settings are left empty.
        m_pages = new CalendarWebPages(m_server, {password, {}, events, {}}, this);
        // A fixed today, so the today button always leads to the week of 2025-12-31: 29 12 2025 -
        // 04 01 2026.
        m_pages->setToday(QDate(2025, 12, 31));
        // Port 0 lets the system choose a free port; listen returns 0 on failure.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
        m_profile = new QWebEngineProfile(this); // off the record: no cookie survives the test
        m_page = new QWebEnginePage(m_profile, this);
    }

    void cleanupTestCase()
    {
        // The page goes before the profile it uses, so both are deleted here in that order.
        delete m_page;
        delete m_profile;
    }

    void passwordPageOpensTheCalendar()
    {
        load(QStringLiteral("?date=2025-09-24"));
        QCOMPARE(m_page->title(), QStringLiteral("Ouvrir - Kovela"));
        // Made after the first load and before the click, so it sees only the load the form's
        // submit starts.
        QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
        evaluate(QStringLiteral("document.getElementById('form_password').value = '%1';").arg(password));
        evaluate(QStringLiteral("document.getElementsByClassName('btn__green-primary')[0].click();"));
        QVERIFY(loaded.wait(60000));
        QVERIFY(m_page->title() != QStringLiteral("Ouvrir - Kovela"));
        QCOMPARE(header(), QStringLiteral("22 - 28 09 2025<span class=\"caret\"></span>"));
    }

    void eventsShowOnTheirDayAsText()
    {
        load(QStringLiteral("?date=2025-09-24"));
        const QString script =
            QStringLiteral("Array.prototype.map.call(document.getElementsByClassName('calendar-event'),"
                           " function (e) { return e.parentNode.firstChild.textContent + ' | ' +"
                           " e.textContent; }).join('\\n')");
        // Each event's line is its day cell's first child text, then its own text; the markup of
        // the title shows as literal text, and 09:00–12:00 is the event's +02:00 time.
        QCOMPARE(evaluate(script).toString(), QStringLiteral("mardi 23/09 | 09:00–12:00 <b>Atlas</b>"));
        // No load is awaited: the week changes within the page, so the next evaluate already reads
        // the empty following week.
        evaluate(QStringLiteral("document.getElementsByClassName('toolbar-button next')[0].click()"));
        QCOMPARE(evaluate(script).toString(), QString());
    }

    void buttonsMoveTheWeek()
    {
        load(QStringLiteral("?date=2025-09-24"));
        // Clicks are counted across loads; starting from zero lets the totals below be exact.
        m_pages->resetClicks();
        const auto click = [this](const char *className) {
            evaluate(QStringLiteral("document.getElementsByClassName('%1')[0].click()").arg(QLatin1String(className)));
            // Only the label, cut at the caret's '<'.
            return header().section(QLatin1Char('<'), 0, 0);
        };
        QCOMPARE(click("toolbar-button next"), QStringLiteral("29 09 - 05 10 2025"));
        QCOMPARE(click("toolbar-button next"), QStringLiteral("06 - 12 10 2025"));
        QCOMPARE(click("toolbar-button prev"), QStringLiteral("29 09 - 05 10 2025"));
        QCOMPARE(click("calendar-refresh toolbar-button tooltip-item"), QStringLiteral("29 09 - 05 10 2025"));
        QCOMPARE(click("toolbar-button today"), QStringLiteral("29 12 2025 - 04 01 2026"));
        QCOMPARE(click("toolbar-button next"), QStringLiteral("05 - 11 01 2026"));
        // Across the change to winter time.
        load(QStringLiteral("?date=2025-10-20"));
        QCOMPARE(click("toolbar-button next"), QStringLiteral("27 10 - 02 11 2025"));
        QCOMPARE(click("toolbar-button next"), QStringLiteral("03 - 09 11 2025"));

        // The page reports clicks to the service after the fact, hence QTRY. Next: three before
        // the second load and two after it, five in all.
        QTRY_COMPARE(m_pages->clicks(QStringLiteral("next")), 5);
        QTRY_COMPARE(m_pages->clicks(QStringLiteral("prev")), 1);
        QTRY_COMPARE(m_pages->clicks(QStringLiteral("refresh")), 1);
        QTRY_COMPARE(m_pages->clicks(QStringLiteral("today")), 1);
    }
};

QTEST_MAIN(TestCalendarWebPage)
#include "tst_calendarwebpage.moc"
