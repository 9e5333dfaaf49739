/*
 * Installs itself as the clipboard writer while it lives, puts the previous writer back when
 * destroyed, and records every write.
 */
#include "RecordingClipboard.h"

namespace kovela::test {

RecordingClipboard::RecordingClipboard() : m_previous(clipboardWriter())
{
    setClipboardWriter(this);
}

RecordingClipboard::~RecordingClipboard()
{
    setClipboardWriter(m_previous);
}

void RecordingClipboard::setText(const QString &text)
{
    m_writes.append(text);
}

} // namespace kovela::test
