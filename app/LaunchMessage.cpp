#include "LaunchMessage.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <QtEndian>

namespace kovela {

namespace {

constexpr quint32 nullString = 0xffffffff;

} // namespace

QByteArray launchMessage(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts.append(url.toString(QUrl::FullyEncoded));
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << texts;
    return message;
}

// Read by hand rather than with QDataStream, which reserves room for as many strings as the count says.
LaunchMessage readLaunchMessage(QByteArrayView bytes, qsizetype maxBytes)
{
    using Status = LaunchMessage::Status;
    qsizetype position = 0;
    // The big-endian count or length at position: invalid when it would pass maxBytes, incomplete when the bytes
    // end first.
    const auto readNumber = [&](quint32 *number) {
        if (position + 4 > maxBytes)
            return Status::invalid;
        if (bytes.size() - position < 4)
            return Status::incomplete;
        *number = qFromBigEndian<quint32>(bytes.data() + position);
        position += 4;
        return Status::complete;
    };
    quint32 count = 0;
    if (const Status read = readNumber(&count); read != Status::complete)
        return {read, {}, 0};
    // Each string takes at least its length.
    if (count > quint64(maxBytes - position) / 4)
        return {Status::invalid, {}, 0};
    QList<QUrl> urls;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (const Status read = readNumber(&length); read != Status::complete)
            return {read, {}, 0};
        if (length == nullString)
            continue;
        if (length % 2 != 0 || length > quint64(maxBytes - position))
            return {Status::invalid, {}, 0};
        if (bytes.size() - position < qsizetype(length))
            return {Status::incomplete, {}, 0};
        QString text(qsizetype(length / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(bytes.data() + position, text.size(), text.data());
        position += length;
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            urls.append(url);
    }
    return {Status::complete, urls, position};
}

} // namespace kovela
