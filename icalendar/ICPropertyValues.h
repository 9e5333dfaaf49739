#pragma once

#include "ICAttendee.h"
#include "ICContentLines.h"
#include "ICDateFormatter.h"
#include "ICDateTime.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

// Optional sign, ASCII digits, nothing else; within the signed 64-bit range.
std::optional<qint64> parseInteger(QStringView text);
std::optional<qint64> integerProperty(QStringView key, const QList<ICContentLine> &lines);

QList<ICAttendee> parseAttendees(const QList<ICContentLine> &lines);
ICAttendee parseAttendee(const ICContentLine &line);
class ICSharedTexts;
// The same, with the texts shared with earlier attendees of the parse.
ICAttendee parseAttendee(const ICContentLine &line, ICSharedTexts &shared);
// Every "X-" line under its full name; nothing when there is none.
std::optional<QMap<QString, QString>> collectExtensionProperties(const QList<ICContentLine> &lines);
