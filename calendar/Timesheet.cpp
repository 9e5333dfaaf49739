/*
 * Turns a week's events into timesheet lines and text. Events are grouped by the canonical forms
 * of title, billing number and activity, and each group sums its seconds per French weekday name
 * of the event's local start. Each line is rendered as ten tab-separated cells, with day cells
 * only for Monday to Friday. The billing number depends on the user's entity: an own project keeps
 * its number, and a project of the other entity takes the number held in the entity settings'
 * factu table. buildTimesheet copies the text to the clipboard, then queues an alert that says
 * when that number was missing for lack of settings.
 */
#include "Timesheet.h"

#include "Clipboard.h"
#include "Clock.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "EntityData.h"
#include "KovelaApi.h"
#include "TextCompare.h"
#include "TitleParser.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace kovela {

namespace {

// Grouping key of a line, in canonical form so equivalent texts share a line.
struct LineKey
{
    QString title;
    QString numero;
    QString activite;

    friend bool operator==(const LineKey &, const LineKey &) = default;
};

// Hashes the same three fields that == compares, so equal keys always hash alike.
size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.title, key.numero, key.activite);
}

// A project number belongs to the user's entity when both start with the same letter.
bool isOwnProject(const QString &entity, const QString &number)
{
    // With entity "QMX", number "QMX1234567" is own and "BZK1234567" is not. An empty entity owns
    // nothing.
    return !entity.isEmpty() && sameText(graphemeLeft(entity, 1), graphemeLeft(number, 1));
}

QString otherEntity(const QString &entity)
{
    // Only these two entities have an other one; any other entity gives an empty text, and
    // billingOf then bills nothing.
    if (sameText(entity, QStringLiteral("QMX")))
        return QStringLiteral("BZK");
    if (sameText(entity, QStringLiteral("BZK")))
        return QStringLiteral("QMX");
    return {};
}

// The user's entity: that of the settings in force, else the one chosen in the preferences, so the user's own
// projects keep their number before the settings arrive or without Dropbox. Empty while none is chosen, which bills
// nothing.
QString currentEntity(const std::shared_ptr<EntityData> &data)
{
    return data ? data->entity : userEntity().value_or(QString());
}

struct Billing
{
    QString number;
    // A project of the other entity whose billing number is missing because the settings file was not read.
    bool settingsMissing = false;
};

Billing billingOf(const Event &event)
{
    // An explicit numero field is read as "numero - " so parseTitle finds the number there;
    // otherwise the number is looked for in the title.
    const QString text = event.numero ? *event.numero + QStringLiteral(" - ") : event.title;
    const QString number = parseTitle(text).numero;
    if (number.isEmpty())
        return {};
    const auto data = currentEntityData();
    const QString entity = currentEntity(data);
    if (isOwnProject(entity, number))
        return {number};
    const QString other = otherEntity(entity);
    if (other.isEmpty())
        return {};
    const QString billed = data ? data->factu.value(other) : QString();
    // The missing-settings flag is set only when no billed number was found and the entity
    // settings were not loaded.
    return {billed, billed.isEmpty() && !(data && data->settingsLoaded)};
}

QString timeCell(const KovelaItemWeek &line, const QString &day)
{
    const auto found = line.times.constFind(day);
    if (found == line.times.cend())
        return {};
    const qint64 seconds = *found;
    // Whole hours, then the minutes left over: 5400 seconds gives "01:30", and 90000 seconds gives
    // "25:00". Leftover seconds are dropped.
    return QString::asprintf("%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60);
}

// The lines, and whether one of them lacks a billing number that only the settings file can give.
QList<KovelaItemWeek> buildItems(const QList<Event> &events, bool *settingsMissing)
{
    const QLocale french(QLocale::French);
    const QTimeZone zone = Clock::zone();
    QList<KovelaItemWeek> lines;
    QHash<LineKey, qsizetype> lineIndex;
    for (const Event &event : events) {
        const QDateTime start = apiDate(event.start_dt);
        const QDateTime end = apiDate(event.end_dt);
        // Without both dates there is neither a day nor a duration to write.
        if (!start.isValid() || !end.isValid())
            continue;

        const QString activite = event.activite ? *event.activite : parseTitle(event.title).activite;
        const Billing billing = billingOf(event);
        const QString &numero = billing.number;
        if (billing.settingsMissing && settingsMissing)
            *settingsMissing = true;
        // The lower-cased French name ("lundi", and so on) is the key that timesheetLine looks up.
        const QString day = french.dayName(start.toTimeZone(zone).date().dayOfWeek()).toLower();
        const qint64 seconds = start.secsTo(end);

        const LineKey key{canonicalText(event.title), canonicalText(numero), canonicalText(activite)};
        if (const auto found = lineIndex.constFind(key); found != lineIndex.cend()) {
            // A later event of the same line only adds its seconds. The line keeps the raw title,
            // number and description of its first event.
            lines[*found].times[day] += seconds;
            continue;
        }
        lineIndex.insert(key, lines.size());
        lines.append({event.title, numero, activite, descriptionColumn(event), {{day, seconds}}});
    }
    return lines;
}

QString joinLines(const QList<KovelaItemWeek> &items)
{
    QStringList lines;
    for (const KovelaItemWeek &line : items)
        lines.append(timesheetLine(line));
    return lines.join(u'\n');
}

} // namespace

QList<KovelaItemWeek> timesheetItems(const QList<Event> &events)
{
    return buildItems(events, nullptr);
}

QString timesheetText(const QList<Event> &events)
{
    return joinLines(timesheetItems(events));
}

void buildTimesheet(const QList<Event> &events)
{
    bool settingsMissing = false;
    // The flag is gathered here only; timesheetItems passes null and ignores it.
    const QString text = joinLines(buildItems(events, &settingsMissing));
    if (ClipboardWriter *writer = clipboardWriter())
        writer->setText(text);
    // The alert is queued on the application's event loop, so it shows after this call returns,
    // and only when an application instance exists.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [settingsMissing] { showTimesheetCopied(settingsMissing); }, Qt::QueuedConnection);
}

QString billingNumber(const Event &event)
{
    return billingOf(event).number;
}

QString descriptionColumn(const Event &event)
{
    // Unlike billingOf, this joins the numero and the title, so the cell keeps the title next to
    // its number.
    const QString text = (event.numero ? *event.numero + QStringLiteral(" - ") : QString()) + event.title;
    const QString number = parseTitle(text).numero;
    const QString entity = currentEntity(currentEntityData());
    if (entity.isEmpty() || number.isEmpty() || isOwnProject(entity, number))
        return {};
    return text;
}

QString cleanTitle(const KovelaItemWeek &line)
{
    QString title = replaceText(line.event, QStringLiteral("\t"), QStringLiteral(" "));
    title = replaceText(title, QStringLiteral("\n"), QStringLiteral(" "));
    // The activity with its opening mark goes before the bare closing mark. The number followed by
    // " -" goes before the bare number, so the dash after it leaves too.
    title = replaceText(title, QStringLiteral("•• ") + line.activite, {});
    title = replaceText(title, QStringLiteral(" ••"), {});
    title = replaceText(title, line.numero + QStringLiteral(" -"), {});
    title = replaceText(title, line.numero + QStringLiteral("-"), {});
    return replaceText(title, line.numero, {});
}

QString timesheetLine(const KovelaItemWeek &line)
{
    // The ninth cell is always empty.
    return QStringList{line.numero,
                       cleanTitle(line),
                       line.activite,
                       timeCell(line, QStringLiteral("lundi")),
                       timeCell(line, QStringLiteral("mardi")),
                       timeCell(line, QStringLiteral("mercredi")),
                       timeCell(line, QStringLiteral("jeudi")),
                       timeCell(line, QStringLiteral("vendredi")),
                       QString(),
                       line.description}
        .join(u'\t');
}

void showTimesheetCopied(bool billingSettingsMissing)
{
    QString message = QStringLiteral("Les heures sont copiées dans le presse-papier");
    if (billingSettingsMissing)
        message += QStringLiteral("\n\nLes numéros de facturation des projets de l'autre entité manquent : "
                                  "connectez-vous à Dropbox pour les obtenir.");
    showAlert(QStringLiteral("Feuilles d'heures"), message, QStringLiteral("OK"));
}

} // namespace kovela
