/*
 * Reads a file through a single descriptor. It is opened without blocking, checked with fstat on
 * that same descriptor to be a regular file of at most maxBytes, then read by a QFile that borrows
 * the descriptor. A scope guard closes the descriptor on every return.
 */
#include "FileRead.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovela {

FileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    using Status = FileRead::Status;
    // Without O_NONBLOCK a FIFO would wait here for a writer.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        return {Status::cannotOpen, {}, error, QString::fromLocal8Bit(std::strerror(error))};
    }
    // QFile is told below not to close the handle, so this guard is its only close.
    const auto closer = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status
    {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return {Status::notRegular, {}, 0, {}};
    if (status.st_size > maxBytes)
        return {Status::tooLarge, {}, 0, {}};
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {Status::failed, {}, 0, file.errorString()};
    // The file may grow while it is read.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {Status::failed, {}, 0, file.errorString()};
    if (bytes.size() > maxBytes)
        return {Status::tooLarge, {}, 0, {}};
    return {Status::read, bytes, 0, {}};
}

} // namespace kovela
