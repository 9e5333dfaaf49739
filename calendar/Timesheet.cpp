#include "Timesheet.h"

#include "Clipboard.h"
#include "Clock.h"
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

size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.title, key.numero, key.activite);
}

// The entity in force; empty while none is chosen, which bills nothing to the other entity.
QString currentEntity()
{
    const auto data = currentEntityData();
    return data ? data->entity : QString();
}

// A project number belongs to the user's entity when both start with the same letter.
bool isOwnProject(const QString &entity, const QString &number)
{
    return !entity.isEmpty() && sameText(graphemeLeft(entity, 1), graphemeLeft(number, 1));
}

QString otherEntity(const QString &entity)
{
    if (sameText(entity, QStringLiteral("QMX")))
        return QStringLiteral("BZK");
    if (sameText(entity, QStringLiteral("BZK")))
        return QStringLiteral("QMX");
    return {};
}

QString timeCell(const KovelaItemWeek &line, const QString &day)
{
    const auto found = line.times.constFind(day);
    if (found == line.times.cend())
        return {};
    const qint64 seconds = *found;
    return QString::asprintf("%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60);
}

} // namespace

QList<KovelaItemWeek> timesheetItems(const QList<Event> &events)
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
        const QString numero = billingNumber(event);
        const QString day = french.dayName(start.toTimeZone(zone).date().dayOfWeek()).toLower();
        const qint64 seconds = start.secsTo(end);

        const LineKey key{canonicalText(event.title), canonicalText(numero), canonicalText(activite)};
        if (const auto found = lineIndex.constFind(key); found != lineIndex.cend()) {
            lines[*found].times[day] += seconds;
            continue;
        }
        lineIndex.insert(key, lines.size());
        lines.append({event.title, numero, activite, descriptionColumn(event), {{day, seconds}}});
    }
    return lines;
}

QString timesheetText(const QList<Event> &events)
{
    QStringList lines;
    for (const KovelaItemWeek &line : timesheetItems(events))
        lines.append(timesheetLine(line));
    return lines.join(u'\n');
}

void buildTimesheet(const QList<Event> &events)
{
    const QString text = timesheetText(events);
    if (ClipboardWriter *writer = clipboardWriter())
        writer->setText(text);
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &showTimesheetCopied, Qt::QueuedConnection);
}

QString billingNumber(const Event &event)
{
    const QString text = event.numero ? *event.numero + QStringLiteral(" - ") : event.title;
    const QString number = parseTitle(text).numero;
    if (number.isEmpty())
        return {};
    const auto data = currentEntityData();
    const QString entity = data ? data->entity : QString();
    if (isOwnProject(entity, number))
        return number;
    const QString other = otherEntity(entity);
    if (other.isEmpty())
        return {};
    return data->factu.value(other);
}

QString descriptionColumn(const Event &event)
{
    const QString text = (event.numero ? *event.numero + QStringLiteral(" - ") : QString()) + event.title;
    const QString number = parseTitle(text).numero;
    const QString entity = currentEntity();
    if (entity.isEmpty() || number.isEmpty() || isOwnProject(entity, number))
        return {};
    return text;
}

QString cleanTitle(const KovelaItemWeek &line)
{
    QString title = replaceText(line.event, QStringLiteral("\t"), QStringLiteral(" "));
    title = replaceText(title, QStringLiteral("\n"), QStringLiteral(" "));
    title = replaceText(title, QStringLiteral("•• ") + line.activite, {});
    title = replaceText(title, QStringLiteral(" ••"), {});
    title = replaceText(title, line.numero + QStringLiteral(" -"), {});
    title = replaceText(title, line.numero + QStringLiteral("-"), {});
    return replaceText(title, line.numero, {});
}

QString timesheetLine(const KovelaItemWeek &line)
{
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

void showTimesheetCopied()
{
    showAlert(QStringLiteral("Feuilles d'heures"), QStringLiteral("Les heures sont copiées dans le presse-papier"),
              QStringLiteral("OK"));
}

} // namespace kovela
