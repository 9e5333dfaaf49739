// Feeds one reply body to the readers of the user list's replies: sub-calendars and keys (the event
// replies have a target of their own).
#include "Console.h"
#include "Defaults.h"
#include "ServiceConfig.h"
#include "UsersAndProjects.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace kovela;

// Runs once before any input: console output is silenced, the defaults file is placed in a
// temporary directory with one schedule user, "Beta", and a fixed service configuration is
// installed.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setConsoleSink([](const QString &) {});
    // Static, so the directory and its settings file last for the whole process rather than being
    // removed when this function returns.
    static QTemporaryDir settings;
    setDefaultsFileForTesting(QDir(settings.path()).filePath(QStringLiteral("kovela.ini")));
    defaults().setValue(QStringLiteral("scheduleUsers"), QStringList{QStringLiteral("Beta")});
    ServiceConfig config;
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/");
    config.webBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    config.apiKey = QString(64, u'a');
    config.calendarKeyPrefix = QStringLiteral("ks");
    config.sharedCalendarKey = QStringLiteral("ks0123456789abcdef");
    config.calendarPassword = QStringLiteral("abcdefg");
    setServiceConfigForTesting(config);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const auto subcalendars = readSubcalendars(body);
    // When the body is not read as sub-calendars, one fixed sub-calendar stands in, so parseKeys
    // still has one to match keys against.
    const QList<SubCalStruct> known = subcalendars ? subcalendars->all : QList<SubCalStruct>{{12, u"team beta"_qs}};
    // Hashing the users makes every user the callback gets be read.
    parseKeys(body, known, [](const QList<KovelaPeople> &users, const QList<SubCalStruct> &) { (void)qHash(users); },
              {});
    return 0;
}
