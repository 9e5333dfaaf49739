/*
 * Installs a sink that appends each console line to m_lines; destruction removes it.
 */
#include "ConsoleCapture.h"

#include "Console.h"

namespace kovela {

ConsoleCapture::ConsoleCapture()
{
    setConsoleSink([this](const QString &line) { m_lines.append(line); });
}

ConsoleCapture::~ConsoleCapture()
{
    setConsoleSink({});
}

} // namespace kovela
