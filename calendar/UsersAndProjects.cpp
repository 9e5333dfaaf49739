/*
 * Loads the service's users and project sub-calendars through a chain of requests. fetchUsers
 * requests the sub-calendars; parseSubcalendars reads them, with names lower-cased and names
 * starting "projets > " also kept as projects without that prefix, then requests the keys.
 * parseKeys turns each active key with an allowed calendar key into a person, paired with the
 * first sub-calendar whose name contains the lower-cased key name, and hands users and projects to
 * the callback. A reply that does not read ends the chain without calling the callback.
 */
#include "UsersAndProjects.h"

#include "Console.h"
#include "Defaults.h"
#include "JsonValues.h"
#include "ServiceConfig.h"
#include "TextCompare.h"
#include "TextSearch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kovela {

namespace {

const QString projectPrefix = QStringLiteral("projets > ");

// Only keys of this service's calendars are users. The key ends up in the user's calendar URL and in
// request paths, so it must stay one plain path segment.
bool isCalendarKey(const QString &key, const QString &prefix)
{
    static const QRegularExpression segment(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    // An empty prefix rejects every key. The pattern allows only letters, digits, "_" and "-", so
    // slashes, dots and blanks are refused.
    return !prefix.isEmpty() && sameText(graphemeLeft(key, 2), prefix) && segment.match(key).hasMatch();
}

// A key that is a user's, before its sub-calendar is looked for.
struct UserKey
{
    QString key;
    QString name;
};

std::optional<UserKey> userKey(const QJsonObject &key, const ServiceConfig &config)
{
    const QJsonValue keyValue = key.value(QStringLiteral("key"));
    // The key must be a string, and "active" must read as the integer 1.
    if (!keyValue.isString() || jsonInteger(key.value(QStringLiteral("active"))) != 1)
        return std::nullopt;
    const QString keyText = keyValue.toString();
    if (!isCalendarKey(keyText, config.calendarKeyPrefix))
        return std::nullopt;
    const QJsonValue nameValue = key.value(QStringLiteral("name"));
    if (!nameValue.isString())
        return std::nullopt;
    return UserKey{keyText, nameValue.toString()};
}

// The users of keys, in the same order; each key's sub-calendar is the first whose name contains the key's
// lower-cased name. All keys are matched in one pass over the sub-calendars: a service with thousands of each
// would otherwise take seconds of pairwise tests.
QList<std::optional<KovelaPeople>> peopleFromKeys(const QList<QJsonObject> &keys,
                                                  const QList<SubCalStruct> &subcalendars)
{
    QList<std::optional<KovelaPeople>> people(keys.size());
    const ServiceConfig *config = serviceConfig();
    if (!config)
        return people;
    QList<std::optional<UserKey>> userKeys;
    userKeys.reserve(keys.size());
    QStringList lowerNames;
    for (const QJsonObject &key : keys) {
        userKeys.append(userKey(key, *config));
        // A rejected key gets an empty needle so the indexes of userKeys, lowerNames and matched
        // stay aligned; its match is ignored below because user is empty.
        lowerNames.append(userKeys.constLast() ? userKeys.constLast()->name.toLower() : QString());
    }
    QStringList names;
    names.reserve(subcalendars.size());
    for (const SubCalStruct &subcalendar : subcalendars)
        names.append(subcalendar.name);
    // Sub-calendar names were lower-cased in readSubcalendars, so both sides of the search are in
    // lower case.
    const QList<qsizetype> matched = firstContaining(names, lowerNames);

    const auto scheduled = scheduleUsers();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::optional<UserKey> &user = userKeys.at(i);
        if (!user || matched.at(i) < 0)
            continue;
        // The person's state is true only when scheduleUsers gives a list holding their name.
        const bool state = scheduled && std::any_of(scheduled->cbegin(), scheduled->cend(),
                                                    [&](const QString &entry) { return sameText(entry, user->name); });
        // The person's URL is the web base URL followed by the key, which isCalendarKey kept to
        // one path segment.
        people[i] = KovelaPeople{user->name, subcalendars.at(matched.at(i)).id, config->webBaseUrl + user->key, state};
    }
    return people;
}

} // namespace

bool operator==(const KovelaPeople &a, const KovelaPeople &b)
{
    return sameText(a.name, b.name) && a.id == b.id && sameText(a.url, b.url) && a.state == b.state;
}

size_t qHash(const KovelaPeople &person, size_t seed)
{
    // Hashes the same four fields that == compares, with the name and URL in canonical form.
    return qHashMulti(seed, canonicalText(person.name), person.id, canonicalText(person.url), person.state);
}

void createSubcalendar(const QString &name, const QString &color, SuccessCallback callback)
{
    const QJsonObject body{
        {QStringLiteral("name"), name},
        {QStringLiteral("active"), true},
        {QStringLiteral("color"), color},
        {QStringLiteral("overlap"), true},
    };
    sendRequest(QStringLiteral("subcalendars"), RequestMethod::post, body, true,
                [callback = std::move(callback)](const QByteArray &reply) { parseSubcalendarReply(reply, callback); });
}

void parseSubcalendarReply(const QByteArray &body, SuccessCallback callback)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A reply that is not a JSON object ends here, and the callback is never called.
    if (!document.isObject())
        return;
    consolePrint(document.object());
    // The success callback is queued on the event loop, and only when an application instance
    // exists.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [callback = std::move(callback)] { callback(true); }, Qt::QueuedConnection);
}

void fetchUsers(UsersCallback callback)
{
    sendRequest(QStringLiteral("subcalendars"), RequestMethod::get, std::nullopt, true,
                [callback = std::move(callback)](const QByteArray &body) {
                    parseSubcalendars(body, QStringLiteral("keys"), callback);
                });
}

std::optional<Subcalendars> readSubcalendars(const QByteArray &body)
{
    const auto elements = replyObjects(body, QStringLiteral("subcalendars"));
    if (!elements)
        return std::nullopt;

    Subcalendars read;
    for (const QJsonValue &element : *elements) {
        const QJsonObject object = element.toObject();
        const QJsonValue idValue = object.value(QStringLiteral("id"));
        const auto id = jsonInteger(idValue);
        const QJsonValue name = object.value(QStringLiteral("name"));
        // Entries are skipped when the id does not read as an integer, when the id is a boolean,
        // or when the name is not a string.
        if (!id || idValue.isBool() || !name.isString())
            continue;
        const SubCalStruct subcalendar{*id, name.toString().toLower()};
        read.all.append(subcalendar);
        // "projets > site web" also becomes the project "site web", with the same id.
        if (textStartsWith(subcalendar.name, projectPrefix))
            read.projects.append({subcalendar.id, graphemeMid(subcalendar.name, graphemeCount(projectPrefix))});
    }
    return read;
}

void parseSubcalendars(const QByteArray &body, const QString &followUpPath, UsersCallback callback)
{
    auto read = readSubcalendars(body);
    if (!read)
        return;
    sendRequest(followUpPath, RequestMethod::get, std::nullopt, true,
                [read = std::move(*read), callback = std::move(callback)](const QByteArray &reply) {
                    parseKeys(reply, read.all, callback, read.projects);
                });
}

void parseKeys(const QByteArray &body, const QList<SubCalStruct> &subcalendars, const UsersCallback &callback,
               const QList<SubCalStruct> &projects)
{
    const auto elements = replyObjects(body, QStringLiteral("keys"));
    if (!elements)
        return;
    QList<QJsonObject> keys;
    keys.reserve(elements->size());
    for (const QJsonValue &element : *elements)
        keys.append(element.toObject());
    QList<KovelaPeople> users;
    // Only matched users are kept, in the order of the keys.
    for (const std::optional<KovelaPeople> &person : peopleFromKeys(keys, subcalendars)) {
        if (person)
            users.append(*person);
    }
    callback(users, projects);
}

std::optional<KovelaPeople> personFromKey(const QJsonObject &key, const QList<SubCalStruct> &subcalendars)
{
    // A single key goes through the same matching as a whole list, so the answer is the same as
    // parseKeys would give it.
    return peopleFromKeys({key}, subcalendars).constFirst();
}

} // namespace kovela
