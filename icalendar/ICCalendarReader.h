#pragma once

#include "ICalendar.h"

#include <QStringView>

#include <memory>
#include <optional>

// Reads a calendar from its text handed over in pieces cut anywhere, such as the pieces of a file
// decoded as it is read, so that the whole text never has to be held at once. The calendar is the
// one ICParser::parseCalendar gives for the pieces put together. One reader reads one text, on one
// thread; readers on other threads are independent.
class ICCalendarReader
{
public:
    // `expectedLength`: about how long the whole text will be (a file's size will do), 0 when not
    // known; it only helps to size the event list.
    explicit ICCalendarReader(qsizetype expectedLength = 0);
    ~ICCalendarReader();
    ICCalendarReader(const ICCalendarReader &) = delete;
    ICCalendarReader &operator=(const ICCalendarReader &) = delete;

    // The next piece of the text.
    void append(QStringView piece);
    // The same without a copy: room for at least `size` characters of the next piece, written there
    // and then handed over with commit(count of characters written). The room is valid until commit().
    QChar *room(qsizetype size);
    void commit(qsizetype count);
    // After the last piece: the calendar, or nothing when ICParser::parseCalendar gives none. The
    // reader is then spent.
    std::optional<ICalendar> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
