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
// Every "X-" line under its full name; nothing when there is none.
std::optional<QMap<QString, QString>> collectExtensionProperties(const QList<ICContentLine> &lines);
