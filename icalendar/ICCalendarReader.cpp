#include "ICCalendarReader.h"
#include "ICParser.h"

struct ICCalendarReader::State
{
    QString text;
};

ICCalendarReader::ICCalendarReader() : m_state(std::make_unique<State>()) {}

ICCalendarReader::~ICCalendarReader() = default;

void ICCalendarReader::append(QStringView piece)
{
    m_state->text.append(piece);
}

std::optional<ICalendar> ICCalendarReader::finish()
{
    return ICParser::parseCalendar(m_state->text);
}
