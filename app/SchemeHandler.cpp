#include "SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kovela {

namespace {

const QString defaultsGroup = QStringLiteral("[Default Applications]");
const QString schemePrefix = QStringLiteral("x-scheme-handler/db-");

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Replaces the file only when its text changes, and never leaves it half written.
bool writeText(const QString &path, const QString &text)
{
    if (QFile::exists(path) && readText(path) == text)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// mimeapps.list with our entry as the default for mimeType and for no other db- scheme.
QString withDefault(const QString &text, const QString &mimeType)
{
    const QString entry = QString::fromLatin1(dropboxHandlerEntryName);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList out;
    bool inDefaults = false;
    bool placed = false;
    const QString ours = mimeType + QLatin1Char('=') + entry;
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (inDefaults && !placed) {
                out << ours;
                placed = true;
            }
            inDefaults = trimmed == defaultsGroup;
            out << line;
            continue;
        }
        if (inDefaults) {
            const QString key = trimmed.section(QLatin1Char('='), 0, 0).trimmed();
            const QString value = trimmed.section(QLatin1Char('='), 1).trimmed();
            if (key == mimeType || (key.startsWith(schemePrefix) && value == entry))
                continue;
        }
        out << line;
    }
    if (!placed) {
        if (!inDefaults) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out << QString();
            out << defaultsGroup;
        }
        out << ours;
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString desktopExecLine(const QString &program)
{
    // Quoted only when it must be: xdg-open's own reading of an entry takes the first word as it stands.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain = std::none_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); });
    if (plain)
        return QString(program).replace(QLatin1Char('%'), QStringLiteral("%%")) + QStringLiteral(" %u");
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The value is a string of the entry too: its backslashes are escaped once more, and '%' is a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QStringLiteral("\" %u");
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
    const QString entryPath =
        QDir(dataHome).filePath(QStringLiteral("applications/") + QString::fromLatin1(dropboxHandlerEntryName));
    const QString listPath = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
    const bool entryWritten = writeText(entryPath, entry);
    return writeText(listPath, withDefault(readText(listPath), mimeType)) && entryWritten;
}

} // namespace kovela
