// Starts the local calendar service on its own, for the run command and for trying the application by hand.
#include "CalendarService.h"
#include "CalendarWebPages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kovela-calendar-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the Kovela calendar service (127.0.0.1)."));
    parser.addHelpOption();
    // Port 0 lets the system choose a free port, which webBaseUrl then reflects in the printed
    // line and the written settings.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption configOption(
        QStringLiteral("config-out"),
        QStringLiteral("Writes the [service] settings pointing at this service into FILE."), QStringLiteral("FILE"));
    const QCommandLineOption sampleUserOption(
        QStringLiteral("sample-user"),
        QStringLiteral("With --config-out, also chooses a first user so the calendar opens at once."));
    const QCommandLineOption refuseOption(
        QStringLiteral("refuse-password"),
        QStringLiteral("The password page refuses every password, the right one too."));
    parser.addOption(portOption);
    parser.addOption(configOption);
    parser.addOption(sampleUserOption);
    parser.addOption(refuseOption);
    parser.process(application);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // A non-numeric or out-of-range port exits with 2, before any socket is opened; a failed
    // listen exits with 1.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "kovela-calendar-service: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    kovela::CalendarService service;
    if (!service.listen(quint16(port))) {
        std::fprintf(stderr, "kovela-calendar-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Seeded after a successful listen, so a failed start does no needless work.
    service.seedSampleData();
    // install creates the pages on first use and returns them, so the refusal flag applies to the
    // same object the routes call.
    kovela::CalendarWebPages::install(service)->setRefusingPassword(parser.isSet(refuseOption));

    // Writes the [service] group with everything a client needs to reach this instance: base URLs,
    // API key, key prefix, shared key and password.
    if (parser.isSet(configOption)) {
        QSettings settings(parser.value(configOption), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("service"));
        settings.setValue(QStringLiteral("apiBaseUrl"), service.apiBaseUrl());
        settings.setValue(QStringLiteral("webBaseUrl"), service.webBaseUrl());
        settings.setValue(QStringLiteral("apiKey"), service.apiKey());
        settings.setValue(QStringLiteral("calendarKeyPrefix"), service.calendarKeyPrefix());
        settings.setValue(QStringLiteral("sharedCalendarKey"), service.sharedCalendarKey());
        settings.setValue(QStringLiteral("calendarPassword"), service.calendarPassword());
        settings.endGroup();
        // A user already chosen is kept, on this service's base; without one a newcomer picks it in the
        // preferences, unless a first user is asked for.
        const QString firstKey = service.keys().first().toObject().value(QStringLiteral("key")).toString();
        // userUrl and userId are read outside the group, at the top level of the file.
        const QString storedUrl = settings.value(QStringLiteral("userUrl")).toString();
        // A first user is written only when asked for and when the stored user belongs to another
        // base, for example an earlier run on another port, or when no userId exists yet.
        if (parser.isSet(sampleUserOption) &&
            (!storedUrl.startsWith(service.webBaseUrl()) || !settings.contains(QStringLiteral("userId")))) {
            settings.setValue(QStringLiteral("userUrl"), service.userUrl(firstKey));
            settings.setValue(QStringLiteral("userId"), service.userKeys().value(firstKey));
        }
        // Flushing before checking status makes a write failure show up here, so the process exits
        // with 1 instead of serving with a stale file.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            std::fprintf(stderr, "kovela-calendar-service: cannot write %s\n", qPrintable(parser.value(configOption)));
            return 1;
        }
    }

    // Flushed at once so a process reading piped stdout gets the address before the event loop
    // starts.
    std::printf("kovela-calendar-service listening on %s (API %s)\n", qPrintable(service.webBaseUrl()),
                qPrintable(service.apiBaseUrl()));
    std::fflush(stdout);
    // Runs until the process is stopped; the routes are answered from this loop.
    return application.exec();
}
