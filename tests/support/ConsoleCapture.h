#pragma once

#include <QStringList>

namespace kovela {

// Captures the console lines written while it lives (secrets already masked), instead of printing them.
// Not nestable: the innermost capture wins until it ends, then output goes back to standard output.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace kovela
