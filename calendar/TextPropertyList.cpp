// The older text form of property lists (OpenStep/NeXT): dictionaries { key = value; }, arrays ( a, b ),
// data <0fbd 77>, quoted "strings" with backslash escapes, bare strings of [A-Za-z0-9_$+/:.-], and
// // or /* */ comments. Every scalar is a string in this form. At the top, a dictionary may be written without
// its braces (key = value; ...), and a text of blanks and comments only is an empty dictionary.
#include "PropertyList.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

namespace kovela {

namespace {

// Reads one text property list by recursive descent over m_text, moving m_pos forward. Each read
// method returns an empty optional on failure after recording the cause through error(). Only the
// first error and its position are kept, so the message names the earliest fault even when callers
// add their own. m_nodes counts every value read in the document against maxPropertyListNodes.
class TextReader
{
public:
    explicit TextReader(const QString &text) : m_text(text) {}

    // There are three cases after the leading blanks: nothing left, which is an empty dictionary
    // unless an unclosed comment set an error; a key followed by "=", which is a dictionary
    // without braces; or one value. Text after that value is an error. Any recorded error turns
    // the result into nothing and fills errorMessage with the line of the fault.
    std::optional<QVariant> document(QString *errorMessage)
    {
        std::optional<QVariant> value;
        if (!skipBlanks()) {
            // Blanks and comments only: an empty dictionary.
            if (m_error.isEmpty())
                value = QVariant(QVariantMap());
        } else if (startsEntry()) {
            // The brace-less dictionary does not pass through readValue, so it is counted here as
            // the first node, at depth 1 like a top-level value.
            ++m_nodes;
            value = readEntries(1, false);
        } else {
            value = readValue(1);
        }
        if (value && skipBlanks())
            error(QStringLiteral("unexpected text after the value"));
        if (!m_error.isEmpty()) {
            if (errorMessage)
                *errorMessage = QStringLiteral("text property list, line %1: %2").arg(lineOf(m_errorAt)).arg(m_error);
            return std::nullopt;
        }
        return value;
    }

private:
    static bool isBareChar(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringView(u"_$+/:.-").contains(c);
    }

    // Returns std::nullopt_t so callers can write "return error(...)" in methods that return any
    // kind of optional.
    std::nullopt_t error(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorAt = m_pos;
        }
        return std::nullopt;
    }

    int lineOf(qsizetype pos) const { return int(QStringView(m_text).first(pos).count(QLatin1Char('\n'))) + 1; }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar(); }

    // Skips blanks and comments; false at the end of the text (or in an unclosed comment).
    bool skipBlanks()
    {
        while (!atEnd()) {
            if (peek().isSpace()) {
                ++m_pos;
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                // The line end is left for the next loop turn, which skips it as a blank.
                while (!atEnd() && peek() != QLatin1Char('\n') && peek() != QLatin1Char('\r'))
                    ++m_pos;
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0) {
                    error(QStringLiteral("unclosed comment"));
                    // Moving to the end makes every later read see the end of the text, so parsing
                    // stops.
                    m_pos = m_text.size();
                    return false;
                }
                m_pos = end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    bool expect(QChar c, const char *what)
    {
        if (skipBlanks() && peek() == c) {
            ++m_pos;
            return true;
        }
        error(QStringLiteral("expected %1").arg(QLatin1String(what)));
        return false;
    }

    std::optional<QVariant> readValue(int depth)
    {
        if (depth > maxPropertyListDepth)
            return error(QStringLiteral("nested too deeply"));
        // The count rises before the kind of value is known, so each dictionary, array, data and
        // string counts once.
        if (++m_nodes > maxPropertyListNodes)
            return error(QStringLiteral("too many values"));
        const QChar c = peek();
        if (c == QLatin1Char('{'))
            return readDictionary(depth);
        if (c == QLatin1Char('('))
            return readArray(depth);
        if (c == QLatin1Char('<'))
            return readData();
        // Any other character starts a string, quoted or bare; readString records the error when
        // none starts here.
        if (auto text = readString())
            return QVariant(*text);
        return std::nullopt;
    }

    std::optional<QString> readString()
    {
        const QChar c = peek();
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return readQuoted(c);
        const qsizetype start = m_pos;
        while (!atEnd() && isBareChar(peek()))
            ++m_pos;
        // Nothing bare was read, for example "=" or "}" where a value should be.
        if (m_pos == start)
            return error(QStringLiteral("unexpected character '%1'").arg(c));
        return m_text.mid(start, m_pos - start);
    }

    // Up to `count` digits of the given base; nothing when there is none.
    std::optional<char32_t> readDigits(int base, int count)
    {
        char32_t value = 0;
        int digits = 0;
        while (digits < count && !atEnd()) {
            // Digits match case-insensitively against the first base characters, so base 8 takes
            // 0–7 and base 16 takes 0–9, a–f and A–F.
            const int digit = QStringView(u"0123456789abcdef").first(base).indexOf(peek().toLower());
            if (digit < 0)
                break;
            // For "101" in base 8, value goes 1, then 8, then 65.
            value = value * char32_t(base) + char32_t(digit);
            ++digits;
            ++m_pos;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }

    std::optional<QString> readQuoted(QChar quote)
    {
        ++m_pos;
        QString out;
        while (true) {
            if (atEnd())
                return error(QStringLiteral("unclosed string"));
            const QChar c = m_text.at(m_pos++);
            if (c == quote)
                return out;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (atEnd())
                return error(QStringLiteral("unclosed string"));
            const QChar escaped = m_text.at(m_pos);
            // The first octal digit is already known, so readDigits always has a value here. Up to
            // three digits are read and masked to one byte: "\101" gives 'A' and "\777" gives
            // 0xff.
            if (escaped >= QLatin1Char('0') && escaped <= QLatin1Char('7')) {
                out.append(QChar(char16_t(*readDigits(8, 3) & 0xff)));
                continue;
            }
            ++m_pos;
            if (escaped == QLatin1Char('U') || escaped == QLatin1Char('u')) {
                const auto unit = readDigits(16, 4);
                if (!unit)
                    return error(QStringLiteral("bad \\U escape"));
                out.append(QChar(char16_t(*unit)));
                continue;
            }
            static const QString from = QStringLiteral("abfnrtv");
            static const QString to = QStringLiteral("\a\b\f\n\r\t\v");
            const qsizetype simple = from.indexOf(escaped);
            out.append(simple >= 0 ? to.at(simple) : escaped);
        }
    }

    std::optional<QVariant> readData()
    {
        ++m_pos;
        QByteArray bytes;
        while (true) {
            if (!skipBlanks())
                return error(QStringLiteral("unclosed data"));
            if (peek() == QLatin1Char('>')) {
                ++m_pos;
                return QVariant(bytes);
            }
            const qsizetype at = m_pos;
            // The two digits of a byte must be adjacent; blanks and comments may sit only between
            // bytes. "<0fbd 77>" gives 0x0f, 0xbd, 0x77.
            const auto high = readDigits(16, 1);
            const auto low = readDigits(16, 1);
            if (!high || !low) {
                // Rewinds to the start of the byte so the reported line is that byte's; an odd
                // digit count such as "<0f1>" fails here.
                m_pos = at;
                return error(QStringLiteral("bad data"));
            }
            bytes.append(char((*high << 4) | *low));
        }
    }

    std::optional<QVariant> readArray(int depth)
    {
        ++m_pos;
        QVariantList list;
        while (true) {
            if (!skipBlanks())
                return error(QStringLiteral("unclosed array"));
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                return QVariant(list);
            }
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(*value);
            if (!skipBlanks())
                return error(QStringLiteral("unclosed array"));
            // A comma just before ")" is accepted: "(a, b,)" reads as two items.
            if (peek() == QLatin1Char(','))
                ++m_pos;
            else if (peek() != QLatin1Char(')'))
                return error(QStringLiteral("expected ',' or ')'"));
        }
    }

    // A key and "=" at the top of the text: a dictionary written without its braces.
    bool startsEntry()
    {
        const qsizetype start = m_pos;
        const QChar c = peek();
        // This is a trial read. A bracket cannot start a key; otherwise a string followed by "="
        // means brace-less entries.
        const bool entry = c != QLatin1Char('{') && c != QLatin1Char('(') && c != QLatin1Char('<') && readString() &&
                           skipBlanks() && peek() == QLatin1Char('=');
        // The trial leaves no trace: the position is restored and any error from a failed
        // readString is cleared, so readValue meets it again and reports it itself.
        m_pos = start;
        m_error.clear();
        return entry;
    }

    std::optional<QVariant> readDictionary(int depth)
    {
        ++m_pos;
        return readEntries(depth, true);
    }

    // The entries up to the closing brace, or up to the end of the text when there are no braces.
    std::optional<QVariant> readEntries(int depth, bool braced)
    {
        QVariantMap map;
        while (true) {
            if (!skipBlanks()) {
                // Brace-less entries end cleanly at the end of the text, while braced ones are
                // unclosed there. An unclosed comment also lands here, but its own message is the
                // one kept.
                if (braced || !m_error.isEmpty())
                    return error(QStringLiteral("unclosed dictionary"));
                return QVariant(map);
            }
            if (braced && peek() == QLatin1Char('}')) {
                ++m_pos;
                return QVariant(map);
            }
            const auto key = readString();
            // If the key, the "=" or the start of a value is missing, "expected a value" is
            // recorded, unless an earlier error was already kept.
            if (!key || !expect(QLatin1Char('='), "'='") || !skipBlanks())
                return error(QStringLiteral("expected a value"));
            auto value = readValue(depth + 1);
            if (!value || !expect(QLatin1Char(';'), "';'"))
                return std::nullopt;
            // A repeated key replaces the earlier value, and the map orders keys by text, not by
            // their place in the file.
            map.insert(*key, *value);
        }
    }

    const QString m_text;
    qsizetype m_pos = 0;
    qint64 m_nodes = 0;
    QString m_error;
    qsizetype m_errorAt = 0;
};

} // namespace

std::optional<QVariant> readTextPropertyList(const QByteArray &data, QString *errorMessage)
{
    // The whole data is decoded at once, so any invalid UTF-8 sequence rejects the list before
    // parsing starts.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("text property list: not UTF-8");
        return std::nullopt;
    }
    return TextReader(text).document(errorMessage);
}

} // namespace kovela
