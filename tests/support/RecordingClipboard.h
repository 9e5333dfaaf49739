#pragma once

#include "Clipboard.h"

#include <QStringList>

namespace kovela::test {

// Clipboard writer for tests. While an instance lives it is the installed writer (the previous one
// comes back when it goes); every text written is recorded in order.
//
//     RecordingClipboard clipboard;
//     ... code under test ...
//     QCOMPARE(clipboard.text(), u"…");
class RecordingClipboard : public ClipboardWriter
{
public:
    RecordingClipboard();
    ~RecordingClipboard() override;
    RecordingClipboard(const RecordingClipboard &) = delete;
    RecordingClipboard &operator=(const RecordingClipboard &) = delete;

    void setText(const QString &text) override;

    // Every write, oldest first.
    const QStringList &writes() const { return m_writes; }
    // The clipboard content now: the last text written, empty when none was.
    QString text() const { return m_writes.isEmpty() ? QString() : m_writes.last(); }
    void clear() { m_writes.clear(); }

private:
    ClipboardWriter *m_previous;
    QStringList m_writes;
};

} // namespace kovela::test
