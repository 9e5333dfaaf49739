/*
 * Keeps one process-wide, unowned writer pointer: it is null until setClipboardWriter stores one,
 * and clipboardWriter returns it.
 */
#include "Clipboard.h"

namespace kovela {

namespace {
ClipboardWriter *installedWriter = nullptr;
}

void setClipboardWriter(ClipboardWriter *writer)
{
    installedWriter = writer;
}

ClipboardWriter *clipboardWriter()
{
    return installedWriter;
}

} // namespace kovela
