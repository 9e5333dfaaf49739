/*
 * Builds the JavaScript snippets that drive the calendar page in the shared web view, and runs
 * them. runScript sends a script and gets nothing back. evaluateJavaScript wraps an expression so
 * the page returns a [ok, value] pair, which the completion unpacks. User text reaches a script
 * only inside quoted literals escaped by jsStringContent. pageLoaded, called after each finished
 * navigation, hides the header and answers the password page; a file-level state and a navigation
 * watcher track whether an answer was already sent for the current load. The timesheet and
 * meeting-link actions take two steps: a page read completes later into weekHeaderRead or
 * meetingNotesRead, which parse the text and go on to fetchEvents or openUrl.
 */
#include "PageScripts.h"

#include "Console.h"
#include "Dialogs.h"
#include "KovelaApi.h"
#include "LinkFinder.h"
#include "ServiceConfig.h"
#include "Timesheet.h"
#include "TitleParser.h"
#include "UrlOpener.h"
#include "WebView.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kovela {

namespace {

// Clicks the first element carrying every class in buttonClass; a space-separated list, as the
// toolbar calls pass, matches only elements having all of those classes.
QString clickScript(const char *buttonClass)
{
    return QStringLiteral("document.getElementsByClassName('%1')[0].click()").arg(QLatin1String(buttonClass));
}

// Sets the value of the first element named fieldName. The value sits between single quotes after
// jsStringContent, so O'Brien is written as 'O\'Brien'. fieldName is inserted as it is; callers
// pass fixed names.
QString fieldScript(const char *fieldName, const QString &value)
{
    return QStringLiteral("document.getElementsByName('%1')[0].value = '").arg(QLatin1String(fieldName)) +
           jsStringContent(value) + QLatin1Char('\'');
}

// A list of texts as console lines show it: ["2025-09-08", "2025-09-14"].
QString textListForConsole(const QStringList &texts)
{
    QStringList quoted;
    // Texts are quoted as they stand, with no escaping, since the line is only printed.
    for (const QString &text : texts)
        quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Prints events in the same bracketed form as the console lists, one Event(...) item each, with
// all_day spelled true or false; no events give [].
QString eventsForConsole(const QList<Event> &events)
{
    QStringList items;
    for (const Event &event : events) {
        items.append(QStringLiteral("Event(id: \"%1\", title: \"%2\", start_dt: \"%3\", end_dt: \"%4\", all_day: %5)")
                         .arg(event.id, event.title, event.start_dt, event.end_dt,
                              event.all_day ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The text a page script gave, or nothing once the reason has been printed (unexpected: for another type).
std::optional<QString> scriptText(const QVariant &result, const std::optional<QString> &error, const char *unexpected)
{
    // A thrown exception takes precedence; evaluateJavaScript leaves the result empty in that
    // case.
    if (error) {
        consolePrint(QStringLiteral("JavaScript evaluation error: ") + *error);
        return std::nullopt;
    }
    // Any non-string value fails here, including the empty variant evaluateJavaScript passes when
    // the page's answer was not a pair.
    if (result.typeId() != QMetaType::QString) {
        consolePrint(unexpected);
        return std::nullopt;
    }
    return result.toString();
}

// The password page is answered once per load that the user or the application started. Shown again right
// after that answer, the password was refused: answering again would only hammer the service.
enum class PasswordPage { toAnswer, answered, refused };
// State shared by pageLoaded and the navigation watcher; it starts at toAnswer so the first
// password page is answered.
PasswordPage passwordPage = PasswordPage::toAnswer;

// Loads the application starts (typed) and the user's reload, back and forward make the page worth answering
// again; the answer's own form submission and redirects, and what the page does by itself, do not.
void watchStartedLoads()
{
    // Connected at most once, on the first pageLoaded; the shared web view is the context object,
    // so the connection ends with it.
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(sharedWebView()->page(), &QWebEnginePage::navigationRequested, sharedWebView(),
                     [](QWebEngineNavigationRequest &request) {
                         using Type = QWebEngineNavigationRequest::NavigationType;
                         const Type type = request.navigationType();
                         // Only main-frame navigations count, so a frame reloading inside the
                         // password page does not re-arm the answer.
                         if (request.isMainFrame() &&
                             (type == Type::TypedNavigation || type == Type::ReloadNavigation ||
                              type == Type::BackForwardNavigation))
                             passwordPage = PasswordPage::toAnswer;
                     });
}

void showPasswordRefused()
{
    // Shown once per refusal: pageLoaded moves to refused before queuing this, so later shows of
    // the same page stay silent.
    showAlert(QStringLiteral("Mot de passe du calendrier refusé"),
              QStringLiteral("Le calendrier a refusé le mot de passe que Kovela lui a donné. Ce mot de passe est un "
                             "réglage de l'administrateur (calendarPassword, dans la configuration du service) : "
                             "demandez-lui de le vérifier."),
              QStringLiteral("OK"));
}

} // namespace

QString jsStringContent(const QString &value)
{
    QString out;
    // The 8 spare characters cover a few escapes without reallocating; longer output simply grows.
    out.reserve(value.size() + 8);
    // Works on UTF-16 code units: each half of a surrogate pair falls in no escaped range and
    // passes through unchanged.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\'':
            out += QStringLiteral("\\'");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'<': // keeps "</script>" and "<!--" inert if the script ever sits in markup
            out += QStringLiteral("\\x3C");
            break;
        case 0x2028:
            out += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            break;
        default:
            // Remaining control characters become two-digit hex escapes: a tab (0x09) becomes \x09
            // and DEL becomes \x7f.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

bool calendarPageLoaded()
{
    const QUrl url = sharedWebView()->url();
    // about:blank counts as no page too, as does an empty URL.
    return !url.isEmpty() && url != QUrl(QStringLiteral("about:blank"));
}

void runScript(const QString &script)
{
    // Every script helper goes through this check, so calls made before a page is given are
    // dropped without notice.
    if (!calendarPageLoaded())
        return;
    sharedWebView()->page()->runJavaScript(script);
}

void evaluateJavaScript(const QString &expression, ScriptCompletion completion)
{
    if (!calendarPageLoaded())
        return;
    // The web engine reports no exception to the caller: catch it in the page and hand its message back.
    const QString wrapped = QStringLiteral("(function () { try { return [true, (") + expression +
                            QStringLiteral(")]; } catch (e) { return [false, String(e && e.message !== undefined "
                                           "? e.message : e)]; } })()");
    // The expression runs inside a function so its value comes back as a two-element array: 1+1
    // gives [true, 2], throw new Error('x') gives [false, 'x']. The completion is moved into the
    // callback and called when the page answers.
    sharedWebView()->page()->runJavaScript(wrapped, [completion = std::move(completion)](const QVariant &value) {
        const QVariantList pair = value.toList();
        // Anything other than a two-element list is passed on as an empty result with no error.
        if (pair.size() != 2) {
            completion(QVariant(), std::nullopt);
            return;
        }
        // The first element tells success; the second is then the value, or else the thrown
        // message as text.
        if (pair.at(0).toBool())
            completion(pair.at(1), std::nullopt);
        else
            completion(QVariant(), pair.at(1).toString());
    });
}

QString styleScript(const QString &rule)
{
    return QStringLiteral("var style = document.createElement('style'); style.innerHTML = '") + rule +
           QStringLiteral("'; document.head.appendChild(style);");
}

QString hideCalendarHeaderScript()
{
    return styleScript(QStringLiteral(".calendar-header { display: none }"));
}

QString passwordScript(const QString &password)
{
    return QStringLiteral("document.getElementById('form_password').value = '") + jsStringContent(password) +
           QStringLiteral("';");
}

QString passwordButtonScript()
{
    return QStringLiteral("document.getElementsByClassName('btn__green-primary')[0].click();");
}

QString activityFieldScript(const QString &activity)
{
    return fieldScript("custom.activites", activity);
}

QString titleFieldScript(const QString &title)
{
    return fieldScript("title", title);
}

QString numeroFieldScript(const QString &numero)
{
    return fieldScript("custom.numero", numero);
}

QString weekHeaderScript()
{
    return QStringLiteral("document.getElementsByClassName('calendar-picker-trigger')[0].innerHTML");
}

QString eventNotesScript()
{
    return QStringLiteral("document.getElementsByClassName('wysiwyg')[0].innerHTML");
}

void hideCalendarHeader()
{
    runScript(hideCalendarHeaderScript());
}

void pageLoaded()
{
    // Only the first call connects the watcher; later calls return at once.
    watchStartedLoads();
    consolePrint("finished");
    hideCalendarHeader();
    const QString title = sharedWebView()->page()->title();
    consolePrint(QStringLiteral("title : ") + title);
    // The title tells the password page from the calendar; any other title counts as signed in.
    if (title != QLatin1String("Ouvrir - Kovela")) {
        // Signed in: when the service asks again later, the password is answered again.
        passwordPage = PasswordPage::toAnswer;
        return;
    }
    // First password page: toAnswer becomes answered and the password is submitted. If the page
    // comes back without a started load in between, answered becomes refused and one alert is
    // queued. Later shows stay refused until a typed load, reload, back/forward or a signed-in
    // page resets the state.
    switch (passwordPage) {
    case PasswordPage::refused:
        return;
    case PasswordPage::answered:
        passwordPage = PasswordPage::refused;
        // Not inside the load's own notification: the alert runs an event loop of its own.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &showPasswordRefused, Qt::QueuedConnection);
        return;
    case PasswordPage::toAnswer:
        break;
    }
    // Without a valid configuration there is no password to type.
    const ServiceConfig *config = serviceConfig();
    if (!config)
        return;
    // Marked before the scripts run, since runScript reports nothing and the answer counts as sent
    // once issued.
    passwordPage = PasswordPage::answered;
    // The field is filled before the button is clicked; both scripts are issued in that order to
    // the same page.
    runScript(passwordScript(config->calendarPassword));
    runScript(passwordButtonScript());
}

void fillEventForm(const QString &text)
{
    // The picked text is parsed once and its parts typed field by field; the activity field is
    // written first and again last.
    const ParsedTitle parts = parsePickedText(text);
    runScript(activityFieldScript(parts.activite));
    runScript(titleFieldScript(parts.title));
    runScript(numeroFieldScript(parts.numero));
    runScript(activityFieldScript(parts.activite));
}

void fillActivity(const QString &text)
{
    runScript(activityFieldScript(parsePickedText(text).activite));
}

void clickPrevious()
{
    runScript(clickScript("toolbar-button prev"));
}

void clickToday()
{
    runScript(clickScript("toolbar-button today"));
}

void clickNext()
{
    runScript(clickScript("toolbar-button next"));
}

void clickRefresh()
{
    runScript(clickScript("calendar-refresh toolbar-button tooltip-item"));
}

void copyWeekTimesheet()
{
    // The header's innerHTML comes back later to weekHeaderRead; without a page nothing happens.
    evaluateJavaScript(weekHeaderScript(), weekHeaderRead);
}

void weekHeaderRead(const QVariant &result, const std::optional<QString> &error)
{
    const std::optional<QString> header = scriptText(result, error, "Unexpected innerHTML format.");
    if (!header)
        return;
    const QStringList dates = parseWeekHeader(*header);
    consolePrint("DATES", textListForConsole(dates));
    // Only exactly two parsed dates, a first and a last, go on to fetchEvents; any other count
    // prints a message and fetches nothing.
    if (dates.size() == 2)
        fetchEvents(dates.at(0), dates.at(1), weekEventsReceived);
    else
        consolePrint("Invalid weekDate format.");
}

void weekEventsReceived(const QList<Event> &events)
{
    // The events are printed in eventsForConsole's form before the timesheet builder gets them.
    consolePrint("WEEKARRAY", eventsForConsole(events));
    buildTimesheet(events);
}

void openMeetingLink()
{
    evaluateJavaScript(eventNotesScript(), meetingNotesRead);
}

void meetingNotesRead(const QVariant &result, const std::optional<QString> &error)
{
    const std::optional<QString> notes = scriptText(result, error, "Unexpected result format. Expected a String.");
    if (!notes)
        return;
    // Only the first meeting link in the notes is opened; notes without one print a message and
    // open nothing.
    if (const std::optional<QUrl> link = firstMeetingLink(*notes))
        openUrl(*link);
    else
        consolePrint("No matching URL found.");
}

} // namespace kovela
