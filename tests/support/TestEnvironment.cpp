/*
 * Prepares the global calendar-client state for one test and resets it afterwards. The constructor
 * points defaults at an INI file in a temporary directory, then either installs an empty service
 * config or starts a local CalendarService and installs a config built from it. The destructor
 * restores the 60 s time-out, passes nullopt for the config and an empty defaults path. signIn
 * dereferences the service, so it needs Service::start.
 */
#include "TestEnvironment.h"

#include "Defaults.h"
#include "KovelaApi.h"

namespace kovela {

TestEnvironment::TestEnvironment(Service service)
{
    setDefaultsFileForTesting(settingsPath());
    if (service == Service::none) {
        setServiceConfigForTesting(ServiceConfig{});
        return;
    }
    m_service = std::make_unique<CalendarService>();
    // Stops the whole test run when the service cannot bind a port.
    if (!m_service->listen())
        qFatal("TestEnvironment: the local calendar service cannot listen on 127.0.0.1");
    const ServiceConfig serviceSettings = config();
    // validate returns a list of problems, and any one of them aborts the run before the config is
    // installed.
    const QStringList errors = serviceSettings.validate();
    if (!errors.isEmpty())
        qFatal("TestEnvironment: %s", qPrintable(errors.join(QLatin1Char('\n'))));
    setServiceConfigForTesting(serviceSettings);
}

TestEnvironment::~TestEnvironment()
{
    setRequestTimeout(std::chrono::seconds(60));
    setServiceConfigForTesting(std::nullopt);
    setDefaultsFileForTesting(QString());
}

ServiceConfig TestEnvironment::config() const
{
    // With no service, the config is empty, the same one Service::none installs.
    if (!m_service)
        return {};
    ServiceConfig config;
    config.apiBaseUrl = m_service->apiBaseUrl();
    config.webBaseUrl = m_service->webBaseUrl();
    config.apiKey = m_service->apiKey();
    config.calendarKeyPrefix = m_service->calendarKeyPrefix();
    config.sharedCalendarKey = m_service->sharedCalendarKey();
    config.calendarPassword = m_service->calendarPassword();
    return config;
}

QString TestEnvironment::settingsPath() const
{
    return m_dir.filePath(QStringLiteral("Kovela.conf"));
}

QString TestEnvironment::userKey()
{
    return CalendarService::defaultCalendarKeyPrefix() + QStringLiteral("00c0ffee00c0ffee");
}

void TestEnvironment::signIn()
{
    m_service->addUserKey(userKey(), userSubcalendarId);
    setUserUrl(m_service->userUrl(userKey()));
    setUserId(userSubcalendarId);
}

} // namespace kovela
