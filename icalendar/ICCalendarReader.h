#pragma once

#include "ICalendar.h"

#include <QByteArrayView>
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
    // The next piece of a file's bytes, read as UTF-8, cut anywhere. A line may be folded between
    // the bytes of one character, so lines are unfolded in octets and only then decoded, a few
    // kilobytes at a time however large the piece. False as soon as the bytes are not UTF-8; the
    // reader then takes nothing more and finish() gives nothing. One reader takes either bytes or
    // text, not both.
    bool appendUtf8(QByteArrayView piece);
    // After finish(): whether the bytes given to appendUtf8, if any, were UTF-8 to their end.
    bool isUtf8() const;
    // After the last piece: the calendar, or nothing when ICParser::parseCalendar gives none. The
    // reader is then spent.
    std::optional<ICalendar> finish();

private:
    bool takeBytes(QByteArrayView bytes, bool atEnd);

    struct State;
    std::unique_ptr<State> m_state;
};
