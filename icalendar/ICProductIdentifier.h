#pragma once

#include <QString>
#include <QStringList>

// The PRODID value as written; two identifiers compare by their segments.
struct ICProductIdentifier
{
    QString raw;

    explicit ICProductIdentifier(QString raw);

    // `raw` cut at every "//", empty pieces and lone "-" pieces dropped.
    QStringList productIdentifierSegments() const;

    friend bool operator==(const ICProductIdentifier &a, const ICProductIdentifier &b);
};
