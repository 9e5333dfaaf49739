#include "TitleParser.h"

#include "Console.h"
#include "TextCompare.h"

#include <QDate>
#include <QRegularExpression>

namespace kovela {

namespace {

const QString openMarker = QStringLiteral("•• ");
const QString closeMarker = QStringLiteral(" ••");
const QString dateFormat = QStringLiteral("dd MM yyyy");
const QString dayFormat = QStringLiteral("yyyy-MM-dd");

// An optional sign then ASCII digits only.
bool isDecimalInteger(const QString &text)
{
    // Anchored at the very end: "$" would also match before a final line feed.
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    return integer.match(text).hasMatch();
}

} // namespace

ParsedTitle parseTitle(const QString &text)
{
    QString title = replaceText(text, QStringLiteral("'"), QStringLiteral("’"));

    static const QRegularExpression projectNumber(QStringLiteral("[A-Z]{3}[0-9]{7}"));
    QString numero;
    if (const auto match = projectNumber.match(title); match.hasMatch()) {
        numero = match.captured();
        title.remove(numero);
    }

    title.replace(QStringLiteral("-  -"), QStringLiteral("-"));
    title.replace(QStringLiteral("--"), QStringLiteral("-"));
    title.replace(QStringLiteral("-  "), QStringLiteral("- "));

    QString activite;
    if (const qsizetype open = title.indexOf(openMarker); open >= 0) {
        const qsizetype start = open + openMarker.size();
        if (const qsizetype close = title.indexOf(closeMarker, start); close >= 0) {
            activite = title.mid(start, close - start);
            title.remove(openMarker + activite + closeMarker);
        }
    }

    if (textStartsWith(title, QStringLiteral(" - ")))
        title = graphemeMid(title, 3);

    return {title, numero, activite};
}

ParsedTitle parsePickedText(const QString &text)
{
    const qsizetype open = text.lastIndexOf(openMarker);
    if (open < 0 || text.indexOf(closeMarker, open + openMarker.size()) >= 0)
        return parseTitle(text);
    // The activity the sheet appended, after the name or event text it picked.
    ParsedTitle parts = parseTitle(text.left(open));
    parts.activite = replaceText(text.mid(open + openMarker.size()), QStringLiteral("'"), QStringLiteral("’"));
    return parts;
}

QStringList parseWeekHeader(const QString &text)
{
    // Two items joined by one blank, like every console line: the label's own blank makes two.
    consolePrint("DATE : ", text);

    const qsizetype markup = text.indexOf(u'<');
    const QStringList pieces = (markup >= 0 ? text.left(markup) : text).split(QStringLiteral(" - "));
    if (pieces.size() < 2)
        return {};
    QString startPart = pieces.at(0);
    const QString &endPart = pieces.at(1);

    const QDate end = QDate::fromString(endPart, dateFormat);
    QString year = graphemeRight(endPart, 4);

    consolePrint(startPart);
    if (!end.isValid())
        return {};

    // The start leaves out what it shares with the end: its month and year, or its year alone.
    if (graphemeCount(startPart) < 5) {
        startPart += u' ' + end.toString(QStringLiteral("MM"));
    } else if (const QString ownYear = graphemeRight(startPart, 4); isDecimalInteger(ownYear)) {
        year = ownYear;
        startPart = graphemeChopped(startPart, 5);
    }

    const QDate start = QDate::fromString(startPart + u' ' + year, dateFormat);
    if (!start.isValid())
        return {};
    return {start.toString(dayFormat), end.toString(dayFormat)};
}

} // namespace kovela
