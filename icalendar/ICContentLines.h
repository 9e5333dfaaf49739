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

// One BEGIN/END block: its own lines, and from its first nested BEGIN on, the child lines.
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

// Unfolds (CR LF space), splits at CR LF and cuts each line at its first colon; lines that do not
// cut into a non-empty name and value are dropped.
ICLineList splitContentLines(QStringView text);
// The lines would point into a text that is gone.
ICLineList splitContentLines(QString &&text) = delete;
QList<ICContentLine> propertiesWithPrefix(const QList<ICContentLine> &lines, QStringView key);
// The closed blocks named `componentName`, in file order. Blocks do not nest.
QList<ICComponent> extractComponents(QStringView componentName, const QList<ICContentLine> &lines);
// Pieces between ";" cut at "=": the first two parts of each piece with an "=". No quoting.
QList<ICParameter> parseParameters(QStringView text);
// False only when the first VALUE parameter is exactly DATE.
bool isDateTimeValue(const QList<ICParameter> &parameters);
std::optional<QStringView> timeZoneIdParameter(const QList<ICParameter> &parameters);
