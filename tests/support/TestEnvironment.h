#pragma once

#include "CalendarService.h"
#include "ServiceConfig.h"

#include <QTemporaryDir>

#include <memory>

namespace kovela {

// Sets up what the calendar client needs for one test, and undoes it when it ends:
// - defaults() reads and writes an empty INI file of its own (settingsPath());
// - a local CalendarService listens on 127.0.0.1 (port chosen by the system), and serviceConfig() points at it
//   with its secrets;
// - the request time-out is 60 s again at the end.
//
//     TestEnvironment env;                      // usually a member of the test object, or one per test function
//     env.signIn();                             // stores "userUrl" and "userId" of a user known to the service
//     fetchEvents(...);                         // reaches env.service()
//     QTRY_COMPARE(env.service().requests().size(), 1);
class TestEnvironment
{
public:
    enum class Service { start, none };
    // With Service::none there is no service and serviceConfig() is absent (nothing can be sent).
    explicit TestEnvironment(Service service = Service::start);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    CalendarService &service() { return *m_service; }
    ServiceConfig config() const;
    QString settingsPath() const;

    // Known to the service: a user key opening sub-calendar userSubcalendarId.
    static QString userKey();
    static constexpr qint64 userSubcalendarId = 42;
    // Registers userKey() with the service and stores "userUrl" (web base URL + key) and "userId".
    void signIn();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CalendarService> m_service;
};

} // namespace kovela
