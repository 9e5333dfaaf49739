#include "SchemeHandler.h"

#include "Console.h"
#include "MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <functional>

namespace kovela {

namespace {

const QString schemePrefix = QStringLiteral("x-scheme-handler/db-");
const QString calendarType = QStringLiteral("text/calendar");

// A desktop entry is ours: it is replaced when it differs, also when it cannot be read.
QByteArray readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Never leaves the file half written.
bool saveBytes(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// Replaces the file only when its bytes change.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    if (QFile::exists(path) && readEntry(path) == bytes)
        return true;
    return saveBytes(path, bytes);
}

// The user's mimeapps.list is theirs: one that exists and cannot be read is left as it is (said once), since
// writing ours would lose every line we could not see.
bool editMimeApps(const QString &path, const std::function<QByteArray(const QByteArray &)> &edit)
{
    QFile file(path);
    QByteArray bytes;
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            static QSet<QString> said;
            if (!said.contains(path)) {
                said.insert(path);
                consolePrint("Cannot read", path, "- desktop associations left unchanged");
            }
            return false;
        }
        file.close();
    }
    const QByteArray edited = edit(bytes);
    // Already read: compared here rather than read again.
    if (edited == bytes && file.exists())
        return true;
    return saveBytes(path, edited);
}

QString listPath(const QString &configHome)
{
    return QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
}

QString entryPath(const QString &dataHome, const char *name)
{
    return QDir(dataHome).filePath(QStringLiteral("applications/") + QString::fromLatin1(name));
}

} // namespace

QString desktopExecLine(const QString &program, const QString &fieldCode)
{
    // Quoted only when it must be: xdg-open's own reading of an entry takes the first word as it stands.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain = std::none_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); });
    if (plain)
        return QString(program).replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char(' ') + fieldCode;
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The value is a string of the entry too: its backslashes are escaped once more, and '%' is a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QStringLiteral("\" ") + fieldCode;
}

bool registerDropboxSchemeHandler(const QString &appKey, const QString &executable, const QString &dataHome,
                                  const QString &configHome)
{
    const QString mimeType = schemePrefix + appKey;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kovela\n"
                                         "Comment=Connexion à Dropbox\n"
                                         "Exec=%1\n"
                                         "Icon=kovela\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "MimeType=%2;\n")
                              .arg(desktopExecLine(executable), mimeType);
    const bool entryWritten = writeBytes(entryPath(dataHome, dropboxHandlerEntryName), entry.toUtf8());
    const bool listWritten = editMimeApps(listPath(configHome), [&](const QByteArray &list) {
        return withSchemeHandler(list, mimeType.toUtf8(), schemePrefix.toUtf8(), dropboxHandlerEntryName);
    });
    return entryWritten && listWritten;
}

bool registerCalendarHandler(const QString &executable, const QString &dataHome, const QString &configHome)
{
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kovela\n"
                                         "Comment=Calendrier partagé du groupe Sorbel\n"
                                         "Exec=%1\n"
                                         "Icon=kovela\n"
                                         "Terminal=false\n"
                                         "Categories=Office;Calendar;\n"
                                         "MimeType=%2;\n"
                                         "StartupNotify=true\n")
                              .arg(desktopExecLine(executable, QStringLiteral("%U")), calendarType);
    const bool entryWritten = writeBytes(entryPath(dataHome, calendarEntryName), entry.toUtf8());
    const bool listWritten = editMimeApps(listPath(configHome), [](const QByteArray &list) {
        return withMimeTypeHandler(list, calendarType.toUtf8(), calendarEntryName);
    });
    return entryWritten && listWritten;
}

} // namespace kovela
