#include "Console.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovela {

namespace {

// Shorter texts would garble ordinary output; real keys and passwords are longer.
constexpr qsizetype minimumSecretLength = 4;
const QString secretMask = QStringLiteral("••••");

QStringList &secrets()
{
    static QStringList list;
    return list;
}

ConsoleSink &sink()
{
    static ConsoleSink current;
    return current;
}

QString masked(QString line)
{
    for (const QString &secret : std::as_const(secrets()))
        line.replace(secret, secretMask);
    return line;
}

// C0 and C1 controls, DEL, the Unicode line and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates, with which a name could be shown reversed and hide what follows it.
bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029 || unit == 0x061c ||
           unit == 0x200e || unit == 0x200f || (unit >= 0x202a && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
}

// Outside text (a service's error description, a file's content) could move the terminal's cursor with escape
// sequences or forge a line of its own with a line feed: every control character is written as an escape.
QString escapedControls(const QString &line)
{
    if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return isControl(c.unicode()); }))
        return line;
    QString escaped;
    escaped.reserve(line.size() + 8);
    for (const QChar c : line) {
        switch (c.unicode()) {
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            if (isControl(c.unicode()))
                escaped += QLatin1String("\\u") +
                           QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace

void consoleLine(const QStringList &items)
{
    const QString line = escapedControls(masked(items.join(QLatin1Char(' '))));
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString consoleText(const QString &text)
{
    return text;
}

QString consoleText(const char *text)
{
    return QString::fromUtf8(text);
}

QString consoleText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

QString consoleText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString consoleText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString consoleText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return consoleText(value.toObject());
    case QJsonValue::Array:
        return consoleText(value.toArray());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return consoleText(value.toBool());
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Range checked before the cast: converting a double beyond qint64 is undefined.
        if (std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

QString consoleText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return consoleText(QJsonValue::fromVariant(value));
    case QMetaType::Bool:
        return consoleText(value.toBool());
    default:
        return value.toString();
    }
}

void addConsoleSecret(const QString &secret)
{
    if (secret.size() < minimumSecretLength || secrets().contains(secret))
        return;
    secrets().append(secret);
    // Longer secrets first, so one that holds another is masked whole.
    std::stable_sort(secrets().begin(), secrets().end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void clearConsoleSecrets()
{
    secrets().clear();
}

void setConsoleSink(ConsoleSink newSink)
{
    sink() = std::move(newSink);
}

} // namespace kovela
