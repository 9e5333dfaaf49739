#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kovela {

// One link found in a text: text is the link as it would be opened (a scheme added to "www." addresses and
// bare e-mail addresses), url its parsed form (invalid when it does not parse).
struct FoundLink
{
    QString text;
    QUrl url;
};

// Finds what a person would call a link in text (typically HTML source), in text order: scheme URLs
// (http, https, mailto, tel, meeting-application schemes, ...), "www." addresses and bare e-mail addresses.
QList<FoundLink> findLinks(const QString &text);

// The keywords that mark a meeting link, tested in this order.
const QStringList &meetingKeywords();

// Schemes a meeting link may have: http, https and the meeting applications' own.
bool isMeetingScheme(const QUrl &url);

// The first link (in text order) with a meeting scheme whose text contains one of the keywords, case-sensitive.
std::optional<QUrl> firstMeetingLink(const QString &text);

} // namespace kovela
