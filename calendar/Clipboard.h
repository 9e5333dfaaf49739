#pragma once

#include <QString>

namespace kovela {

// Seam for the desktop clipboard; the application installs a QClipboard writer, tests a recorder.
class ClipboardWriter
{
public:
    virtual ~ClipboardWriter() = default;
    // Replaces the whole clipboard content with text.
    virtual void setText(const QString &text) = 0;
};

// Not owned. Without a writer, clipboard writes are dropped.
void setClipboardWriter(ClipboardWriter *writer);
ClipboardWriter *clipboardWriter();

} // namespace kovela
