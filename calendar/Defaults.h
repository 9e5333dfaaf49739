#pragma once

#include <QSettings>
#include <QString>

#include <optional>

namespace kovela {

// The user's settings (organisation "Sorbel", application "Kovela"): the user's file first,
// then the system-wide one under /etc/xdg. Created on first use, main thread only.
QSettings &defaults();

// Tests point the handle at a file of their own (an INI file); an empty path restores the normal one.
void setDefaultsFileForTesting(const QString &path);

// The run command's local services stand in for the real ones through an INI file named by this variable: its
// [service] and [dropbox] groups take the place of those of the configuration. It is only read.
constexpr char servicesFileVariable[] = "KOVELA_SERVICES_FILE";
// Reads the variable once at start and removes it from the environment, so that the programs the application
// opens (the browser for a sign-in or a link) run in the user's own environment.
void takeServicesFileFromEnvironment();
// Where a group of service constants is read: the services file when it holds the group, else defaults().
QSettings &settingsFor(const QString &group);

// Typed readers of the keys in use.
std::optional<QString> userEntity();
// "userId" is stored as an integer; it reads as its decimal text (absent when not stored).
std::optional<QString> userIdText();
std::optional<qint64> userId();
std::optional<QString> userUrl();
// "scheduleUsers": absent unless it is a list holding only texts.
std::optional<QStringList> scheduleUsers();

void setUserEntity(const QString &entity);
void setUserId(qint64 id);
void setUserUrl(const QString &url);

} // namespace kovela
