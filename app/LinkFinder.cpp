#include "LinkFinder.h"

#include <QRegularExpression>

namespace kovela {

namespace {

const QRegularExpression &linkPattern()
{
    // What ends a link in text or in HTML source: blanks, tags, attribute quotes.
    const QString body = QStringLiteral(R"([^\s<>"'`]+)");
    static const QRegularExpression pattern(
        // 1 (2): a scheme with "//" (web, ftp, meeting applications) or one used without it (mail, phone, Teams)
        QStringLiteral(R"((?<![\w+.-])(([A-Za-z][A-Za-z0-9+.-]*://|(?:mailto|tel|sips?|callto|msteams):))") + body +
            // 3: a "www." address
            QStringLiteral(R"()|(?<![\w.@/-])(www\.[A-Za-z0-9-])") + body +
            // 4: a bare e-mail address
            QStringLiteral(R"()|(?<![\w.%+-])([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// HTML source writes "&" as "&amp;"; any other entity (such as "&nbsp;") ends the link.
QString decodeEntities(QString text)
{
    static const QRegularExpression entity(QStringLiteral("&(#?[A-Za-z0-9]+);"));
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = entity.match(text, from);
        if (!match.hasMatch())
            return text;
        if (match.captured(1) != QLatin1String("amp"))
            return text.left(match.capturedStart());
        text.replace(match.capturedStart(), match.capturedLength(), QLatin1Char('&'));
        from = match.capturedStart() + 1;
    }
}

// Drops punctuation that closes the sentence around a link rather than belonging to it.
QString trimTrailing(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (QStringView(u".,;:!?").contains(last)) {
            text.chop(1);
            continue;
        }
        const auto unbalanced = [&text](QChar open, QChar close) { return text.count(close) > text.count(open); };
        if ((last == u')' && unbalanced(u'(', u')')) || (last == u']' && unbalanced(u'[', u']'))) {
            text.chop(1);
            continue;
        }
        break;
    }
    return text;
}

} // namespace

QList<FoundLink> findLinks(const QString &text)
{
    QList<FoundLink> links;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString link;
        if (match.hasCaptured(1)) {
            const QString scheme = match.captured(2);
            link = trimTrailing(decodeEntities(match.captured(1)));
            // A local path in page content is not a link to open.
            if (link.size() <= scheme.size() || scheme.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                continue;
        } else if (match.hasCaptured(3)) {
            link = QStringLiteral("http://") + trimTrailing(decodeEntities(match.captured(3)));
        } else {
            link = QStringLiteral("mailto:") + match.captured(4);
        }
        links.append({link, QUrl(link)});
    }
    return links;
}

const QStringList &meetingKeywords()
{
    static const QStringList keywords{QStringLiteral("teams"), QStringLiteral("meet"), QStringLiteral("zoom"),
                                      QStringLiteral("visio")};
    return keywords;
}

bool isMeetingScheme(const QUrl &url)
{
    // The web, and the desktop applications of Teams and Zoom. Anything else in an event's notes (smb:, ssh:,
    // data:, mail, scripts) can come from an imported invitation and is not opened.
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("msteams"),
                                     QStringLiteral("zoommtg"), QStringLiteral("zoomus")};
    return schemes.contains(url.scheme(), Qt::CaseInsensitive);
}

std::optional<QUrl> firstMeetingLink(const QString &text)
{
    for (const FoundLink &link : findLinks(text)) {
        if (!link.url.isValid() || !isMeetingScheme(link.url))
            continue;
        for (const QString &keyword : meetingKeywords()) {
            if (link.text.contains(keyword))
                return link.url;
        }
    }
    return std::nullopt;
}

} // namespace kovela
