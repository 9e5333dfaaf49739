#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Text equality of the reader's records: exact and case-sensitive, but canonically equivalent
// sequences (composed and decomposed accents) compare equal.
bool icTextEquals(QStringView a, QStringView b);
bool icTextEquals(const std::optional<QString> &a, const std::optional<QString> &b);
