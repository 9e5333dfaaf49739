/*
 * Checks how kovela declares itself to the desktop: a desktop entry under the data directory and
 * an edit of mimeapps.list under the config directory. withMimeTypeHandler and withSchemeHandler
 * are tested as byte transforms, and each must give back its own output unchanged.
 * registerCalendarHandler and registerDropboxSchemeHandler are then run against temporary homes
 * whose lists are unreadable, oddly shaped or rewritten meanwhile, with ConsoleCapture collecting
 * the messages they print. FileModesEnforced makes root honour file modes and shapeOf fingerprints
 * a path before and after. The last test goes end to end through xdg-mime and xdg-open into a
 * SingleInstance.
 */
#include "ConsoleCapture.h"
#include "DesktopHome.h"
#include "MimeAppsList.h"
#include "SchemeHandler.h"
#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Empty when the file cannot be opened, so a missing file and an empty one read alike.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if every byte went out; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Root reads any file: for the calling thread, the capabilities that pass over file modes are put aside while
// this lives, so a mode without read permission refuses as it does for a user.
class FileModesEnforced
{
public:
    FileModesEnforced()
    {
        // If capget fails nothing is changed and m_changed stays false, so the destructor restores
        // nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Both capability bits are below 32, so only the effective set of the first word is
        // narrowed; permitted is untouched, which lets the destructor raise them again.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FileModesEnforced()
    {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copying is deleted so the saved set is restored exactly once.
    FileModesEnforced(const FileModesEnforced &) = delete;
    FileModesEnforced &operator=(const FileModesEnforced &) = delete;

private:
    // Version 3 uses two data structs; pid 0 names the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    // Set only when capset succeeded.
    bool m_changed = false;
};

// What a file is, to tell that nothing replaced or rewrote it: the link's target, or the kind, inode, size and
// time of change of what is there.
QString shapeOf(const QString &path)
{
    const QFileInfo info(path);
    // A link is described by its target alone, so edits made through the link leave the shape as
    // it was.
    if (info.isSymLink())
        return u"link to "_s + info.symLinkTarget();
    struct stat status
    {};
    // lstat describes the path itself rather than what it leads to; a missing path gives "none".
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return u"none"_s;
    // The inode shows a replacement by another file; the size and the change time to the
    // nanosecond show a rewrite in place.
    return u"%1 %2 %3 %4.%5"_s.arg(status.st_mode & S_IFMT)
        .arg(status.st_ino)
        .arg(status.st_size)
        .arg(status.st_ctim.tv_sec)
        .arg(status.st_ctim.tv_nsec);
}

// Shared starting list: ourLine is expected to be appended right after its last line, the end of
// the defaults group.
const QByteArray userList = "[Default Applications]\ntext/html=firefox.desktop\n";
const QByteArray ourLine = "text/calendar=kovela.desktop\n";

} // namespace

class TestDesktopEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void calendarHandlerInMimeApps_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray ours = "text/calendar=kovela.desktop";
        // No file: the group is created holding only our line.
        QTest::newRow("no file") << QByteArray() << "[Default Applications]\n" + ours + '\n';
        // Non-UTF-8 bytes and other groups stay; our line goes right after the last line of
        // Default Applications, before the blank line.
        QTest::newRow("other lines kept byte for byte")
            << QByteArray("# r\xe9glages\n[Default Applications]\ntext/html=caf\xe9.desktop\n\n[Added Associations]\n"
                          "image/png=\xff\xfe.desktop;\n")
            << "# r\xe9glages\n[Default Applications]\ntext/html=caf\xe9.desktop\n" + ours +
                   "\n\n[Added Associations]\nimage/png=\xff\xfe.desktop;\n";
        // With no final line end, the last line is closed with LF and our line follows with LF.
        QTest::newRow("line ends CR LF, none at the end")
            << QByteArray("[Default Applications]\r\ntext/html=a.desktop")
            << "[Default Applications]\r\ntext/html=a.desktop\n" + ours + '\n';
        // CR LF endings are followed for our line too.
        QTest::newRow("line ends CR LF") << QByteArray("[Default Applications]\r\ntext/html=a.desktop\r\n")
                                         << "[Default Applications]\r\ntext/html=a.desktop\r\n" + ours + "\r\n";
        // Without the group it is appended after a blank line, the missing final newline added
        // first.
        QTest::newRow("no defaults group")
            << QByteArray("[Added Associations]\nimage/png=a.desktop;")
            << "[Added Associations]\nimage/png=a.desktop;\n\n[Default Applications]\n" + ours + '\n';
        // An empty value is replaced in place, the spaces around '=' dropped, and x=y keeps its
        // position.
        QTest::newRow("an empty default") << QByteArray("[Default Applications]\ntext/calendar = \nx=y\n")
                                          << "[Default Applications]\n" + ours + "\nx=y\n";
        // Already first in the list: nothing changes.
        QTest::newRow("already the default")
            << QByteArray("[Default Applications]\ntext/calendar = kovela.desktop;other.desktop;\n")
            << QByteArray("[Default Applications]\ntext/calendar = kovela.desktop;other.desktop;\n");
        // Another program's default is kept; ours goes under a new Added Associations group with a
        // trailing ';'.
        QTest::newRow("another default stays, ours added")
            << QByteArray("[Default Applications]\ntext/calendar=org.gnome.Calendar.desktop\n")
            << QByteArray("[Default Applications]\ntext/calendar=org.gnome.Calendar.desktop\n\n[Added Associations]\n"
                          "text/calendar=kovela.desktop;\n");
        // An existing Added line gets a ';' and then our entry.
        QTest::newRow("added to the user's associations")
            << QByteArray("[Added Associations]\ntext/calendar=a.desktop\n\n[Default Applications]\n"
                          "text/calendar=b.desktop\n")
            << QByteArray("[Added Associations]\ntext/calendar=a.desktop;kovela.desktop;\n\n[Default Applications]\n"
                          "text/calendar=b.desktop\n");
        QTest::newRow("already associated") << QByteArray("[Added Associations]\ntext/calendar=kovela.desktop;\n"
                                                          "[Default Applications]\ntext/calendar=b.desktop\n")
                                            << QByteArray("[Added Associations]\ntext/calendar=kovela.desktop;\n"
                                                          "[Default Applications]\ntext/calendar=b.desktop\n");
        // An entry the user removed is not added back.
        QTest::newRow("removed by the user") << QByteArray("[Removed Associations]\ntext/calendar=kovela.desktop;\n")
                                             << QByteArray("[Removed Associations]\ntext/calendar=kovela.desktop;\n");
    }

    // Only our line changes; everything else of the user's file keeps its bytes, whatever their encoding.
    void calendarHandlerInMimeApps()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, expected);
        const QByteArray rewritten = withMimeTypeHandler(list, "text/calendar", "kovela.desktop");
        QCOMPARE(rewritten, expected);
        // Running the edit again on its own result must change nothing.
        QCOMPARE(withMimeTypeHandler(rewritten, "text/calendar", "kovela.desktop"), rewritten);
    }

    void schemeHandlerInMimeApps()
    {
        const QByteArray list = "[Default Applications]\nx-scheme-handler/db-old=kovela-dropbox.desktop\n"
                                "x-scheme-handler/db-other=o.desktop\ntext/html=\xe9.desktop\n\n[Added Associations]\n"
                                "x-scheme-handler/db-old=kovela-dropbox.desktop;\n";
        // Our old key under the prefix leaves Default Applications, db-other stays as it names
        // another entry, db-new is appended at the group's end, and the Added Associations line
        // for db-old is left as it was.
        const QByteArray expected = "[Default Applications]\nx-scheme-handler/db-other=o.desktop\n"
                                    "text/html=\xe9.desktop\nx-scheme-handler/db-new=kovela-dropbox.desktop\n\n"
                                    "[Added Associations]\nx-scheme-handler/db-old=kovela-dropbox.desktop;\n";
        const QByteArray rewritten =
            withSchemeHandler(list, "x-scheme-handler/db-new", "x-scheme-handler/db-", "kovela-dropbox.desktop");
        QCOMPARE(rewritten, expected);
        QCOMPARE(
            withSchemeHandler(rewritten, "x-scheme-handler/db-new", "x-scheme-handler/db-", "kovela-dropbox.desktop"),
            rewritten);
    }

    void calendarEntryDeclared()
    {
        QTemporaryDir home;
        const QString config = home.filePath(u"config"_s);
        QVERIFY(QDir().mkpath(config));
        const QByteArray latin1 = "[Default Applications]\ntext/html=caf\xe9.desktop\n";
        QVERIFY(writeFile(config + u"/mimeapps.list"_s, latin1));

        // The space in the path checks how Exec is quoted.
        QVERIFY(registerCalendarHandler(u"/opt/k ovela/kovela"_s, home.filePath(u"data"_s), config));
        const QByteArray entry = fileBytes(home.filePath(u"data/applications/kovela.desktop"_s));
        // Path quoted, and %U so files arrive as URLs.
        QVERIFY(entry.contains("\nExec=\"/opt/k ovela/kovela\" %U\n"));
        QVERIFY(entry.contains("\nMimeType=text/calendar;\n"));
        // The Latin-1 byte is kept and our line appended.
        QCOMPARE(fileBytes(config + u"/mimeapps.list"_s), latin1 + "text/calendar=kovela.desktop\n");
    }

    // A file we cannot read could hold anything of the user's: it is never replaced by ours.
    void unreadableMimeAppsLeftAsItIs()
    {
        QTemporaryDir home;
        const QString config = home.filePath(u"config"_s);
        const QString list = config + u"/mimeapps.list"_s;
        QVERIFY(QDir().mkpath(config));
        const QByteArray user = "[Default Applications]\ntext/html=firefox.desktop\n";
        QVERIFY(writeFile(list, user));
        // Write-only: the owner may write the list but not read it.
        QVERIFY(QFile::setPermissions(list, QFileDevice::WriteOwner));

        ConsoleCapture console;
        {
            // Lives only in this block, so capabilities come back before the list is read back
            // below.
            const FileModesEnforced modes;
            QFile probe(list);
            // If the probe still opens the file, file modes are not enforced for this process and
            // the case is skipped.
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("this process reads files whatever their mode");
            // Both registrations report failure.
            QVERIFY(!registerCalendarHandler(u"/usr/bin/kovela"_s, home.filePath(u"data"_s), config));
            QVERIFY(!registerDropboxSchemeHandler(u"abcdefghijklmno"_s, u"/usr/bin/kovela"_s, home.filePath(u"data"_s),
                                                  config));
        }
        // Read permission is given back first; otherwise the content check could not open the
        // file.
        QVERIFY(QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(fileBytes(list), user);
        // After both calls exactly one line is expected.
        QCOMPARE(console.lines(), QStringList{u"Cannot read "_s + list + u" - desktop associations left unchanged"_s});
        // The desktop entries are ours, and written all the same.
        QVERIFY(QFile::exists(home.filePath(u"data/applications/kovela.desktop"_s)));
    }

    void mimeAppsShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("edited");
        QTest::newRow("FIFO without a writer") << u"fifo"_s << false;
        QTest::newRow("link to /dev/zero") << u"zero"_s << false;
        // One byte over the 1 MiB limit.
        QTest::newRow("regular file beyond 1 MiB") << u"large"_s << false;
        QTest::newRow("link that leads nowhere") << u"dangling"_s << false;
        // Sized so that once our line is appended the file is exactly 1 MiB.
        QTest::newRow("regular file of 1 MiB once edited") << u"full"_s << true;
        QTest::newRow("link to a regular file") << u"link"_s << true;
    }

    // Only a regular file of a sane size is read, and what is not one never holds up the start. A link is judged
    // by what it leads to, and stays a link: users keep their dotfiles in repositories.
    void mimeAppsShapes()
    {
        QFETCH(QString, shape);
        QFETCH(bool, edited);
        QTemporaryDir home;
        const QString config = home.filePath(u"config"_s);
        const QString list = config + u"/mimeapps.list"_s;
        const QString elsewhere = home.filePath(u"dotfiles/mimeapps.list"_s);
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(home.filePath(u"dotfiles"_s)));
        QByteArray user = userList;
        if (shape == u"fifo"_s) {
            // Opening this FIFO for reading would wait for a writer that never comes; the time
            // check below catches such a wait.
            QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        } else if (shape == u"zero"_s) {
            // /dev/zero never ends, so a read without a size limit would not finish.
            QVERIFY(QFile::link(u"/dev/zero"_s, list));
        } else if (shape == u"dangling"_s) {
            // The target is never created.
            QVERIFY(QFile::link(elsewhere, list));
        } else if (shape == u"link"_s) {
            QVERIFY(writeFile(elsewhere, user) && QFile::link(elsewhere, list));
        } else {
            const qsizetype limit = 1024 * 1024;
            // Once edited, exactly at the limit: still read at the next start.
            const qsizetype size = shape == u"large"_s ? limit + 1 : limit - ourLine.size();
            // Pads with '#' to size − 1 bytes and closes with a newline, giving exactly size
            // bytes.
            user += QByteArray(size - user.size() - 1, '#') + '\n';
            QVERIFY(writeFile(list, user));
        }
        const QString before = shapeOf(list);

        ConsoleCapture console;
        QElapsedTimer clock;
        clock.start();
        // The second call reads the already edited file, so "full" at exactly the limit must still
        // be accepted, and the result must repeat.
        QCOMPARE(registerCalendarHandler(u"/usr/bin/kovela"_s, home.filePath(u"data"_s), config), edited);
        QCOMPARE(registerCalendarHandler(u"/usr/bin/kovela"_s, home.filePath(u"data"_s), config), edited);
        // Both calls together within two seconds, so neither the FIFO nor /dev/zero may hold them
        // up.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(u"took %1 ms"_s.arg(clock.elapsed())));

        // Only "full" is expected to change on disk; "link" keeps its target while the file behind
        // it is edited, and the other shapes are left alone.
        QCOMPARE(shapeOf(list) == before, shape != u"full"_s);
        if (edited) {
            QVERIFY(console.lines().isEmpty());
            QCOMPARE(fileBytes(list), user + ourLine);
        } else {
            // Two failing calls, yet one line is expected.
            QCOMPARE(console.lines(),
                     QStringList{u"Cannot read "_s + list + u" - desktop associations left unchanged"_s});
        }
        // The edit went to the file the link leads to, and no file appeared at the dangling
        // target.
        if (shape == u"link"_s)
            QCOMPARE(fileBytes(elsewhere), user + ourLine);
        else if (shape == u"dangling"_s)
            QVERIFY(!QFile::exists(elsewhere));
    }

    void otherProgramWritesMeanwhile_data()
    {
        QTest::addColumn<int>("rewrites");   // how many times the other program writes just before our replace
        QTest::addColumn<bool>("sameBytes"); // whether it writes back the bytes it found
        QTest::addColumn<int>("tries");
        QTest::addColumn<bool>("edited");
        // One attempt, and the hook writes nothing.
        QTest::newRow("nobody else") << 0 << false << 1 << true;
        // New bytes before the first replace: the edit is redone on them and the second attempt
        // goes through.
        QTest::newRow("once") << 1 << false << 2 << true;
        // Identical bytes written back do not count as a change: one attempt.
        QTest::newRow("the same bytes again") << 1 << true << 1 << true;
        // New bytes before each of three attempts: registration gives up and the other program's
        // file stands.
        QTest::newRow("before each of our tries") << 3 << false << 3 << false;
    }

    // The newer file of another program survives: our edit is made again on top of it, or not at all.
    void otherProgramWritesMeanwhile()
    {
        QFETCH(int, rewrites);
        QFETCH(bool, sameBytes);
        QFETCH(int, tries);
        QFETCH(bool, edited);
        QTemporaryDir home;
        const QString config = home.filePath(u"config"_s);
        const QString list = config + u"/mimeapps.list"_s;
        QVERIFY(QDir().mkpath(config));
        QVERIFY(writeFile(list, userList));

        int calls = 0;
        QByteArray latest = userList;
        // Called with the list's path just before each replace; the first rewrites calls write
        // latest to the file, adding a new line each time unless sameBytes.
        setBeforeMimeAppsReplace([&](const QString &file) {
            QCOMPARE(file, list);
            // calls counts every call, those past rewrites included, so it ends equal to the
            // number of attempts.
            if (calls++ >= rewrites)
                return;
            if (!sameBytes)
                latest += "image/png=viewer" + QByteArray::number(calls) + ".desktop\n";
            QVERIFY(writeFile(list, latest));
        });
        // The hook captures locals by reference; clearing it on every exit, a failed QCOMPARE
        // returning early included, keeps later tests from calling into a finished frame.
        const auto unhook = qScopeGuard([] { setBeforeMimeAppsReplace({}); });
        ConsoleCapture console;
        QCOMPARE(registerCalendarHandler(u"/usr/bin/kovela"_s, home.filePath(u"data"_s), config), edited);

        QCOMPARE(calls, tries);
        // Edited: the other program's latest content plus our line; given up: its content as it
        // last wrote it.
        QCOMPARE(fileBytes(list), edited ? latest + ourLine : latest);
        if (edited)
            QVERIFY(console.lines().isEmpty());
        else
            QCOMPARE(console.lines(), QStringList{u"Changed by another program: "_s + list +
                                                  u" - desktop associations left unchanged"_s});
    }

    // As from a file manager: xdg-open finds the declared entry, which launches the program a second time; that
    // launch hands the file to the running instance and ends.
    void invitationReachesTheRunningInstance()
    {
        test::DesktopHome home;
        QVERIFY(registerCalendarHandler(QStringLiteral(KOVELA_APP_BINARY), home.data(), home.config()));
        // Spaces, accents and an apostrophe in the name check that the path survives Exec quoting
        // and the hand-over.
        const QString invite = home.filePath(u"réunion d'équipe.ics"_s);
        QVERIFY(writeFile(invite, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));

        // Claims the socket as the running instance; deliver collects what later launches send.
        SingleInstance running(home.socketPath());
        QVERIFY(running.claim({}));
        QList<QUrl> opened;
        running.deliver({}, [&opened](const QList<QUrl> &urls) { opened.append(urls); });

        QProcess query;
        home.start(query, u"xdg-mime"_s, {u"query"_s, u"default"_s, u"text/calendar"_s}, QProcess::SeparateChannels);
        QVERIFY(query.waitForFinished(30'000));
        // xdg-mime, started through home, must report the entry registered above as the default
        // for text/calendar.
        QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("kovela.desktop"));

        QProcess xdgOpen;
        home.start(xdgOpen, u"xdg-open"_s, {invite});
        // xdg-open runs the second launch, which must hand over the file and end.
        QTRY_VERIFY_WITH_TIMEOUT(xdgOpen.state() == QProcess::NotRunning, 30'000);
        QVERIFY2(xdgOpen.exitCode() == 0, xdgOpen.readAll().constData());
        // The running instance must receive the invitation once, as a local file URL.
        QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl::fromLocalFile(invite)}, 30'000);
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
