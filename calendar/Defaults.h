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
