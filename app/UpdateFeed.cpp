/*
 * Validates and compares update-feed data: parseUpdateFeed keeps one JSON object only when its
 * version has the dotted-number form and its url passes isAllowedUpdateUrl, and compareVersions
 * then orders such versions number by number.
 */
#include "UpdateFeed.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kovela {

namespace {

bool isVersion(const QString &text)
{
    // At most 9 digits per part, so toLongLong in compareVersions cannot overflow; "1.2" matches,
    // while "1.", ".2" and the empty string do not.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return form.match(text).hasMatch();
}

} // namespace

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

std::optional<UpdateFeedEntry> parseUpdateFeed(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateFeedEntry entry;
    // A missing or non-string field reads as an empty string, which the checks below reject for
    // version and url.
    entry.version = object.value(QLatin1String("version")).toString();
    entry.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    entry.notes = object.value(QLatin1String("notes")).toString();
    if (!isVersion(entry.version) || !isAllowedUpdateUrl(entry.url))
        return std::nullopt;
    return entry;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Walks up to the longer list; for "1.10" against "1.9", 1 equals 1, then 10 > 9 gives 1.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left.at(i).toLongLong() : 0;
        const qint64 y = i < right.size() ? right.at(i).toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace kovela
