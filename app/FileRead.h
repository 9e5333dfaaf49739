#pragma once

#include <QByteArray>
#include <QString>

namespace kovela {

// A file read whole, only when it is a regular file of at most a given size. A FIFO, a device or a huge file
// found where a small file is expected would otherwise hold the process or exhaust its memory.
struct FileRead
{
    enum class Status {
        read,
        cannotOpen,
        notRegular,
        tooLarge, // also when it grew past the size while it was read
        failed,
    };
    Status status = Status::failed;
    QByteArray bytes; // when read
    int error = 0;    // errno, when it cannot be opened
    QString reason;   // the system's description, when it cannot be opened or read
};

// Never waits for a writer: the checks are made on what was opened, not on the path beforehand, and a link is
// judged by the file it leads to.
FileRead readRegularFile(const QString &path, qint64 maxBytes);

} // namespace kovela
