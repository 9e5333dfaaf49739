#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kovela {

// One entry of the update feed, a JSON object (see README.md):
//     {"version": "1.2.0", "url": "https://example.com/kovela/1.2.0", "notes": "…"}
// "version" is dotted decimal numbers; "url" is the release page, https (http only on a loopback host);
// "notes" is optional text.
struct UpdateFeedEntry
{
    QString version;
    QUrl url;
    QString notes;
};

// nullopt when the text is not such an entry.
std::optional<UpdateFeedEntry> parseUpdateFeed(const QByteArray &json);

// Compares dotted versions number by number, a missing number counting as 0 ("1.2" == "1.2.0").
// Negative, zero or positive as a is older, the same or newer than b.
int compareVersions(const QString &a, const QString &b);

// https, or http on a loopback host: what the feed and the release pages may use.
bool isAllowedUpdateUrl(const QUrl &url);

} // namespace kovela
