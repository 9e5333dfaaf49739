#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

namespace kovela {

// What a later launch hands to the running one: its URLs, as QDataStream writes a QStringList of their encoded
// forms. Qt Core only, so the fuzz target builds it without the application.
QByteArray launchMessage(const QList<QUrl> &urls);

// A hand-over carries a few URLs; anything bigger is not ours.
inline constexpr qsizetype launchMessageMaxBytes = 1 << 20;

struct LaunchMessage
{
    enum class Status {
        incomplete, // more bytes may finish it
        complete,
        invalid, // no more bytes can make it a message of at most the size allowed
    };
    Status status = Status::incomplete;
    QList<QUrl> urls;   // the valid ones, in order, when complete
    qsizetype size = 0; // bytes the message takes, when complete
};

// Reads the message at the start of bytes. Every count and length is checked against the bytes at hand and
// maxBytes before anything is allocated for it.
LaunchMessage readLaunchMessage(QByteArrayView bytes, qsizetype maxBytes = launchMessageMaxBytes);

} // namespace kovela
