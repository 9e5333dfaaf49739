#pragma once

#include "KovelaApi.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kovela {

// A calendar user: an active key matched to the sub-calendar whose name contains the key's name.
struct KovelaPeople
{
    QString name;       // the key's name, as the service gives it
    qint64 id = 0;      // the user's sub-calendar
    QString url;        // web base URL + the user's key
    bool state = false; // listed under the setting "scheduleUsers"

    friend bool operator==(const KovelaPeople &a, const KovelaPeople &b);
};
size_t qHash(const KovelaPeople &person, size_t seed = 0);

// A sub-calendar; names are kept lower-cased.
struct SubCalStruct
{
    qint64 id = 0;
    QString name;

    friend bool operator==(const SubCalStruct &, const SubCalStruct &) = default;
};

// Users, and projects (sub-calendars "projets > name", given as name).
using UsersCallback = std::function<void(const QList<KovelaPeople> &users, const QList<SubCalStruct> &projects)>;

// Creates the sub-calendar of a project; colour is the service's colour number as decimal text.
// The callback runs with true, queued on the event loop, when the service answers with a JSON object.
void createSubcalendar(const QString &name, const QString &color, SuccessCallback callback);
void parseSubcalendarReply(const QByteArray &body, SuccessCallback callback);

// The user list chain: GET "subcalendars", then GET "keys"; the callback runs once both replies read.
void fetchUsers(UsersCallback callback);
// All sub-calendars in reply order, and the projects among them ("projets > " dropped).
struct Subcalendars
{
    QList<SubCalStruct> all;
    QList<SubCalStruct> projects;
};
// Reads a sub-calendar list reply; absent (after its console line) when it does not read.
std::optional<Subcalendars> readSubcalendars(const QByteArray &body);
// Reads the sub-calendar list, then asks for followUpPath (the key list) and hands it to parseKeys.
void parseSubcalendars(const QByteArray &body, const QString &followUpPath, UsersCallback callback);
void parseKeys(const QByteArray &body, const QList<SubCalStruct> &subcalendars, const UsersCallback &callback,
               const QList<SubCalStruct> &projects);
// The user of one key object; absent for an inactive or foreign key, or one no sub-calendar matches.
std::optional<KovelaPeople> personFromKey(const QJsonObject &key, const QList<SubCalStruct> &subcalendars);

} // namespace kovela
