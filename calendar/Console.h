#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <functional>
#include <optional>

namespace kovela {

// Console diagnostics: items joined by one blank, a line feed, flushed at once.
// Every registered secret (API key, password, calendar keys, tokens) is masked in each line, and control
// characters are escaped (line feed as \n, carriage return as \r, tab as \t, the others as \u001B), bidirectional
// controls too (\u202E), so one call writes exactly one line and nothing in it steers the terminal or the text's
// direction.
void consoleLine(const QStringList &items);

QString consoleText(const QString &text);
QString consoleText(const char *text);
QString consoleText(bool flag);
QString consoleText(const QJsonObject &object);
QString consoleText(const QJsonArray &array);
QString consoleText(const QJsonValue &value);
QString consoleText(const QVariant &value);
template <std::integral T>
requires(!std::same_as<T, bool>) QString consoleText(T number)
{
    return QString::number(number);
}

template <typename... Items> void consolePrint(const Items &...items)
{
    consoleLine(QStringList{consoleText(items)...});
}

// Secrets are replaced by a mask wherever they appear in a console line.
void addConsoleSecret(const QString &secret);
void clearConsoleSecrets();

// Tests capture lines through a sink; an empty sink restores standard output.
using ConsoleSink = std::function<void(const QString &line)>;
void setConsoleSink(ConsoleSink sink);

} // namespace kovela
