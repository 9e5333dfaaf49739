#pragma once

#include "UrlOpener.h"

#include <QList>
#include <QUrl>

namespace kovela::test {

// URL opener for tests. While an instance lives it is the installed opener (the previous one comes back
// when it goes); every URL opened is recorded in order.
class RecordingUrlOpener : public UrlOpener
{
public:
    RecordingUrlOpener() : m_previous(urlOpener()) { setUrlOpener(this); }
    ~RecordingUrlOpener() override { setUrlOpener(m_previous); }
    RecordingUrlOpener(const RecordingUrlOpener &) = delete;
    RecordingUrlOpener &operator=(const RecordingUrlOpener &) = delete;

    void open(const QUrl &url) override { opened.append(url); }

    QList<QUrl> opened;

private:
    UrlOpener *m_previous;
};

} // namespace kovela::test
