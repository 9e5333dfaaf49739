#include "ICText.h"

namespace {
bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

bool icTextEquals(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    // ASCII text has a single canonical form: only other text can be equivalent while differing.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) ==
           b.toString().normalized(QString::NormalizationForm_C);
}

bool icTextEquals(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || icTextEquals(QStringView(*a), QStringView(*b));
}
