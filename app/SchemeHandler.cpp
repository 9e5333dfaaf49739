#include "SchemeHandler.h"

#include "Console.h"
#include "FileRead.h"
#include "MimeAppsList.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace kovela {

namespace {

const QString schemePrefix = QStringLiteral("x-scheme-handler/db-");
const QString calendarType = QStringLiteral("text/calendar");

// A user's mimeapps.list stays far below this; a bigger file is not a list of associations to edit.
constexpr qint64 maxMimeAppsBytes = 1024 * 1024;
// Another program that keeps rewriting the list has the last word after these.
constexpr int mimeAppsTries = 3;

std::function<void(const QString &)> &beforeMimeAppsReplace()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Once per file and message: each start edits the list twice.
void sayOnce(const QString &path, const char *before, const char *after)
{
    static QSet<QString> said;
    const QString key = path + QLatin1Char('\0') + QLatin1String(after);
    if (said.contains(key))
        return;
    said.insert(key);
    consolePrint(before, path, after);
}

// Never leaves the file half written; nothing is written when stillRight answers false right before the replace.
bool saveBytes(const QString &path, const QByteArray &bytes, const std::function<bool()> &stillRight = {})
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    if (stillRight && !stillRight()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Replaces the file only when its bytes change. A desktop entry is ours: it is replaced when it differs, also when
// it cannot be read or is no regular file.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    const FileRead read = readRegularFile(path, bytes.size());
    if (read.status == FileRead::Status::read && read.bytes == bytes)
        return true;
    return saveBytes(path, bytes);
}

// The list's bytes, empty when there is none; nothing when it cannot or must not be read.
std::optional<QByteArray> readMimeApps(const QString &path)
{
    const FileRead read = readRegularFile(path, maxMimeAppsBytes);
    if (read.status == FileRead::Status::read)
        return read.bytes;
    if (read.status == FileRead::Status::cannotOpen && read.error == ENOENT && !QFileInfo(path).isSymLink())
        return QByteArray();
    return std::nullopt;
}

// The user's mimeapps.list is theirs: one that exists and cannot be read, or is no regular file of a sane size, is
// left as it is (said once), since writing ours would lose every line we could not see. A link is followed and its
// target edited, so a list kept elsewhere (a repository of dotfiles) stays linked. One that another program
// rewrites meanwhile is read again, so its newer lines are kept.
bool editMimeApps(const QString &path, const std::function<QByteArray(const QByteArray &)> &edit)
{
    const QFileInfo info(path);
    const QString file = info.isSymLink() ? info.canonicalFilePath() : path;
    for (int attempt = 0; attempt < mimeAppsTries; ++attempt) {
        const std::optional<QByteArray> bytes = file.isEmpty() ? std::nullopt : readMimeApps(file);
        if (!bytes) {
            sayOnce(path, "Cannot read", "- desktop associations left unchanged");
            return false;
        }
        const QByteArray edited = edit(*bytes);
        if (edited == *bytes)
            return true;
        bool changed = false;
        const bool saved = saveBytes(file, edited, [&] {
            if (beforeMimeAppsReplace())
                beforeMimeAppsReplace()(file);
            changed = readMimeApps(file) != bytes;
            return !changed;
        });
        if (!changed)
            return saved;
    }
    sayOnce(path, "Changed by another program:", "- desktop associations left unchanged");
    return false;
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

void setBeforeMimeAppsReplace(std::function<void(const QString &file)> hook)
{
    beforeMimeAppsReplace() = std::move(hook);
}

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
