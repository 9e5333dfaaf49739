#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>

namespace kovela {

// The user's mimeapps.list, edited as bytes: a line that is not changed keeps its bytes exactly, whatever its
// encoding or line end. Qt Core only, so the fuzz target builds it without the application.
class MimeAppsList
{
public:
    explicit MimeAppsList(const QByteArray &bytes);
    QByteArray bytes() const;

    // The value of the first line of key in group (blanks around it dropped); absent without one.
    std::optional<QByteArray> value(QByteArrayView group, QByteArrayView key) const;
    // Drops the lines of group for which drop(key, value) holds.
    void removeIf(QByteArrayView group, const std::function<bool(QByteArrayView key, QByteArrayView value)> &drop);
    // Writes key=value over the first line of key in group and drops its later ones; without one, adds the line
    // after the group's last line, and the group at the end of the file when there is none.
    void set(QByteArrayView group, QByteArrayView key, QByteArrayView value);

private:
    QList<QByteArray> m_lines; // without their line feeds
    bool m_finalLineFeed = false;
};

// The desktop entries named in a value ("a.desktop;b.desktop;").
QList<QByteArrayView> desktopEntries(QByteArrayView value);

// list with entry the default handler of scheme, and of no other scheme starting with schemePrefix.
QByteArray withSchemeHandler(const QByteArray &list, QByteArrayView scheme, QByteArrayView schemePrefix,
                             QByteArrayView entry);

// list with entry the default for mimeType when the user has set none, else one of its added associations, so a
// program the user chose stays the default. Unchanged when the user removed entry's association.
QByteArray withMimeTypeHandler(const QByteArray &list, QByteArrayView mimeType, QByteArrayView entry);

} // namespace kovela
