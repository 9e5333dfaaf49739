#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One content line: the name with its parameters as written (DTSTART;TZID=Europe/Paris) and the
// value after the first colon. Both are views: into the parsed text, or into the unfolded copy
// of a folded line that the line list keeps.
struct ICContentLine
{
    QStringView name;
    QStringView value;
};

// Lines of one text in file order. The text given to splitContentLines must outlive the list.
struct ICLineList
{
    QList<ICContentLine> lines;
    QStringList unfolded; // storage of the lines that were folded
};

// One BEGIN/END block: its own lines, and the lines of the blocks nested in it.
class ICComponent
{
public:
    ICComponent(QList<ICContentLine> properties, QList<ICContentLine> childProperties)
        : m_properties(std::move(properties)), m_childProperties(std::move(childProperties))
    {}
    const QList<ICContentLine> &properties() const { return m_properties; }
    const QList<ICContentLine> &childProperties() const { return m_childProperties; }

private:
    QList<ICContentLine> m_properties;
    QList<ICContentLine> m_childProperties;
};

// A parameter (name, value); views into the text it was cut from.
struct ICParameter
{
    QStringView name;
    QStringView value;
};

// Unfolds (a line end followed by a blank or a tab), splits at the line ends (LF, or CR LF) and cuts
// each line at its first colon outside quotes; lines that do not cut into a non-empty name and value
// are dropped.
ICLineList splitContentLines(QStringView text);
// The lines would point into a text that is gone.
ICLineList splitContentLines(QString &&text) = delete;
QList<ICContentLine> propertiesWithPrefix(const QList<ICContentLine> &lines, QStringView key);
// The closed blocks named `componentName`, in file order: own lines, and the lines of the blocks
// nested in them. Blocks of the name do not nest: the first END of the name closes the block.
QList<ICComponent> extractComponents(QStringView componentName, const QList<ICContentLine> &lines);
// Pieces between ";" cut at "=": the first two parts of each piece with an "="; separators inside
// quotes belong to the value, which keeps its quotes.
QList<ICParameter> parseParameters(QStringView text);
// False only when the first VALUE parameter is DATE. Names and DATE in any case.
bool isDateTimeValue(const QList<ICParameter> &parameters);
// The first TZID parameter, without the quotes around it.
std::optional<QStringView> timeZoneIdParameter(const QList<ICParameter> &parameters);
