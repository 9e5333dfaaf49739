#include "LinkFinder.h"

#include <QTest>

using namespace kovela;
using namespace Qt::StringLiterals;

class TestLinkFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsLinksInTextOrder_data();
    void findsLinksInTextOrder();
    void firstMeetingLink_data();
    void firstMeetingLink();
};

void TestLinkFinder::findsLinksInTextOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("scheme and www") << u"voir https://a.com/x, puis www.b.org/y."_s
                                    << QStringList{u"https://a.com/x"_s, u"http://www.b.org/y"_s};
    // The URL inside an href attribute is found, and its &amp; is decoded to a plain ampersand in
    // the result.
    QTest::newRow("attribute value with &amp;")
        << u"<a href=\"https://teams.microsoft.com/l?a=1&amp;b=2\">Rejoindre</a>"_s
        << QStringList{u"https://teams.microsoft.com/l?a=1&b=2"_s};
    QTest::newRow("bare e-mail") << u"contact : bob.x@meet.fr"_s << QStringList{u"mailto:bob.x@meet.fr"_s};
    // An explicit mailto: link must appear once, not again as a bare address.
    QTest::newRow("mailto counted once") << u"mailto:a@b.com"_s << QStringList{u"mailto:a@b.com"_s};
    // A closing parenthesis with no opening one inside the link ends it; the next row keeps a
    // balanced pair as part of the path.
    QTest::newRow("closing parenthesis") << u"(voir https://zoom.us/j/1)"_s << QStringList{u"https://zoom.us/j/1"_s};
    QTest::newRow("balanced parenthesis")
        << u"https://fr.wikipedia.org/wiki/A_(b)"_s << QStringList{u"https://fr.wikipedia.org/wiki/A_(b)"_s};
    // An entity other than &amp; ends the link instead of being decoded into it.
    QTest::newRow("entity ends the link") << u"https://x.fr/a&nbsp;suite"_s << QStringList{u"https://x.fr/a"_s};
    // A tag ends the link too, and scanning resumes after it, so the www host behind the tag is
    // still found.
    QTest::newRow("tag ends the link") << u"https://a.fr/b<br>www.c.fr"_s
                                       << QStringList{u"https://a.fr/b"_s, u"http://www.c.fr"_s};
    QTest::newRow("application scheme") << u"zoommtg://zoom.us/join?confno=1"_s
                                        << QStringList{u"zoommtg://zoom.us/join?confno=1"_s};
    // A file: URL yields no link at all, so the list is empty.
    QTest::newRow("local file is no link") << u"file:///home/a/teams.desktop"_s << QStringList{};
    // Markup and a word:word pair inside an attribute must not be taken for a link.
    QTest::newRow("no link") << u"<p>Réunion demain, style=\"color:red\"</p>"_s << QStringList{};
}

void TestLinkFinder::findsLinksInTextOrder()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QStringList found;
    // Only each FoundLink's text is compared, so any other field it carries is not checked here.
    for (const FoundLink &link : findLinks(text))
        found.append(link.text);
    QCOMPARE(found, links);
}

void TestLinkFinder::firstMeetingLink_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("opened"); // empty: none

    QTest::newRow("no link") << u"<p>Ordre du jour</p>"_s << QString();
    QTest::newRow("no keyword") << u"https://a.fr/x www.b.fr"_s << QString();
    QTest::newRow("second link matches") << u"<p>https://a.fr/doc</p><p>https://zoom.us/j/42</p>"_s
                                         << u"https://zoom.us/j/42"_s;
    // Links are tried in text order and the first matching one wins, whichever keyword a later
    // link holds.
    QTest::newRow("first link wins over keyword order")
        << u"https://visio.sorbel.fr/1 https://teams.microsoft.com/2"_s << u"https://visio.sorbel.fr/1"_s;
    // Keywords must appear in lower case, so capitalised hosts give no result.
    QTest::newRow("capitals do not match") << u"https://ZOOM.us/j/1 https://Teams.example/2"_s << QString();
    QTest::newRow("link in attribute") << u"<a href=\"https://meet.google.com/abc-def\">Lien</a>"_s
                                       << u"https://meet.google.com/abc-def"_s;
    // Application schemes count as meeting links; of the two, the first in the text is returned.
    QTest::newRow("application schemes") << u"msteams:/l/meetup-join/1 zoommtg://zoom.us/join?confno=2"_s
                                         << u"msteams:/l/meetup-join/1"_s;
    QTest::newRow("zoomus scheme") << u"zoomus://zoom.us/join?confno=3"_s << u"zoomus://zoom.us/join?confno=3"_s;
    // The returned URL carries a lower-case scheme even though the text had capitals.
    QTest::newRow("upper-case scheme") << u"HTTPS://meet.sorbel.fr/x"_s << u"https://meet.sorbel.fr/x"_s;
    // Other schemes are passed over, even with a keyword in them.
    QTest::newRow("e-mail address") << u"écrire à salle@visio.fr"_s << QString();
    // Every scheme here except https is refused despite carrying a keyword, so the https link at
    // the very end is the answer.
    QTest::newRow("other schemes skipped")
        << u"smb://teams/share ssh://meet@host sftp://zoom/x data://visio vbscript://teams javascript://zoom "
           u"ftp://meet.fr callto:meet tel:+33visio https://teams.microsoft.com/l/9"_s
        << u"https://teams.microsoft.com/l/9"_s;
}

void TestLinkFinder::firstMeetingLink()
{
    QFETCH(QString, notes);
    QFETCH(QString, opened);
    const std::optional<QUrl> link = kovela::firstMeetingLink(notes);
    // A missing result maps to an empty string, matching the column's empty-means-none rule.
    QCOMPARE(link ? link->toString() : QString(), opened);
}

QTEST_GUILESS_MAIN(TestLinkFinder)
#include "tst_linkfinder.moc"
