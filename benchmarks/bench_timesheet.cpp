// Builds the timesheet text of generated weeks of 1,000 / 10,000 / 100,000 events and prints the time of
// each. A third of the events open a line of their own, so the line lookup is exercised; the
// figures should grow linearly with the number of events.
#include "EntityData.h"
#include "Timesheet.h"

#include <QElapsedTimer>
#include <QTextStream>

using namespace kovela;

namespace {

QList<Event> generatedWeek(int count)
{
    static const QStringList activities{QStringLiteral("Création"), QStringLiteral("Suivi"), QStringLiteral("Réunion")};
    QList<Event> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        Event event;
        const int project = i % (count / 3 + 1);
        const QString entity = project % 2 ? QStringLiteral("QMX") : QStringLiteral("BZK");
        event.title = QStringLiteral("%1%2 - Projet %3 •• %4 ••")
                          .arg(entity)
                          .arg(1000000 + project)
                          .arg(project)
                          .arg(activities.at(project % activities.size()));
        const int day = 8 + i % 5;
        const int hour = 8 + i % 9;
        event.start_dt =
            QStringLiteral("2025-09-%1T%2:00:00+0200").arg(day, 2, 10, QChar(u'0')).arg(hour, 2, 10, QChar(u'0'));
        event.end_dt =
            QStringLiteral("2025-09-%1T%2:45:00+0200").arg(day, 2, 10, QChar(u'0')).arg(hour, 2, 10, QChar(u'0'));
        events.append(event);
    }
    return events;
}

} // namespace

int main()
{
    auto entity = std::make_shared<EntityData>(QStringLiteral("QMX"));
    entity->factu.insert(QStringLiteral("BZK"), QStringLiteral("QMX9000001"));
    setCurrentEntityData(entity);

    QTextStream out(stdout);
    out << "events\tlines\tms\tus/event\n";
    for (int count : {1000, 10000, 100000}) {
        const QList<Event> events = generatedWeek(count);
        QElapsedTimer timer;
        timer.start();
        const QString text = timesheetText(events);
        const qint64 elapsed = timer.nsecsElapsed();
        out << count << '\t' << text.count(u'\n') + 1 << '\t' << elapsed / 1000000 << '\t'
            << double(elapsed) / 1000.0 / count << '\n';
        out.flush();
    }
    return 0;
}
