/*
 * Reads a property list in XML, binary or text encoding into nested QVariant values.
 * readPropertyList refuses empty and oversized input, re-encodes UTF-16 as UTF-8, picks the
 * encoding from the first bytes and hands text files to readTextPropertyList. Binary files must
 * pass BinaryCheck, which walks the whole object graph against the file's bounds and the depth,
 * node and size limits; XML files must pass checkXml. Only then does libplist parse them, and
 * fromNode converts its tree into QVariant while unique_ptr owners free the libplist memory.
 * Errors come back through the optional errorMessage.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kovela {

namespace {

// Seconds from the Unix epoch to 2001-01-01T00:00:00Z, where property-list dates count from.
constexpr qint64 plistEpoch = 978'307'200;

// Returns false so checks can end with return fail(...); a null errorMessage is allowed, and
// judgeKey relies on it.
bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

// Example: bytes 01 02 with count 2 give 0x0102 = 258. Callers keep count at 8 or less and the
// bytes inside the file.
quint64 readBigEndian(const uchar *bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Walks a binary property list's whole object graph before libplist is given it: every offset, length and
// reference must stay inside the file, references may not loop, and the tree they describe must stay within
// the depth and node limits (libplist recurses and copies shared objects, so neither may grow unchecked).
class BinaryCheck
{
public:
    // Only a pointer into data is kept, so data must outlive the check.
    explicit BinaryCheck(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {}

    bool run(QString *errorMessage)
    {
        // 8 header bytes, the 32-byte trailer and at least one object byte make the smallest file
        // looked at.
        if (m_size < 8 + 32 + 1 || std::memcmp(m_data, "bplist00", 8) != 0)
            return fail(errorMessage, QStringLiteral("binary property list: no bplist00 header or trailer"));
        const uchar *trailer = m_data + m_size - 32;
        // The trailer keeps the offset size at byte 6, the reference size at 7, then the object
        // count, the top object and the offset table's position, each in 8 big-endian bytes.
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        const auto validSize = [](int size) { return size == 1 || size == 2 || size == 4 || size == 8; };
        // The last test makes the offset table fit between its start and the trailer without
        // multiplying: with a size of 100, a table at 60 and one-byte offsets, at most 8 objects
        // are allowed.
        if (!validSize(m_offsetSize) || !validSize(m_refSize) || m_objectCount == 0 || top >= m_objectCount ||
            m_tableOffset < 9 || m_tableOffset > m_size - 32 ||
            m_objectCount > (m_size - 32 - m_tableOffset) / quint64(m_offsetSize))
            return fail(errorMessage, QStringLiteral("binary property list: trailer out of bounds"));
        return walk(top, errorMessage);
    }

private:
    quint64 offsetOf(quint64 index) const
    {
        // Stays inside the file because run checked that objectCount entries fit; index must be
        // below m_objectCount, as callers check.
        return readBigEndian(m_data + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
    }

    // An object spans header + count × unit bytes from offset.
    struct Object
    {
        int type;
        quint64 offset;
        quint64 header; // bytes before the counted items
        quint64 count;
        quint64 unit; // bytes per counted item
    };

    // Where an object lies; nothing when any part of it falls outside the objects' area.
    std::optional<Object> object(quint64 index, QString *errorMessage) const
    {
        const quint64 offset = offsetOf(index);
        const auto outside = [&] {
            fail(errorMessage, QStringLiteral("binary property list: object %1 out of bounds").arg(index));
            return std::nullopt;
        };
        // Objects lie between the header and the offset table; an offset into the table or trailer
        // is refused.
        if (offset < 8 || offset >= m_tableOffset)
            return outside();
        const quint64 room = m_tableOffset - offset; // bytes this object may use
        const int type = m_data[offset] >> 4;
        const int info = m_data[offset] & 0x0f;

        // By default the header is the marker byte alone, the count is the marker's low nibble and
        // nothing is counted per item until the type says so.
        Object found{type, offset, 1, quint64(info), 0};
        // A low nibble of 0x0f means the length follows as an integer object: marker 0x1n with n
        // up to 3 gives 1, 2, 4 or 8 length bytes. Example: 5F 10 20 is an ASCII string of 32
        // bytes with a 3-byte header.
        if (info == 0x0f && (type == 0x4 || type == 0x5 || type == 0x6 || type == 0xa || type == 0xc || type == 0xd)) {
            if (room < 2 || (m_data[offset + 1] >> 4) != 0x1 || (m_data[offset + 1] & 0x0f) > 3)
                return outside();
            const int lengthSize = 1 << (m_data[offset + 1] & 0x0f);
            if (room < quint64(2 + lengthSize))
                return outside();
            found.count = readBigEndian(m_data + offset + 2, lengthSize);
            found.header = quint64(2 + lengthSize);
        }

        switch (type) {
        case 0x0: // null, booleans, fill
            found.count = 0;
            break;
        case 0x1: // integer
        case 0x2: // real
            // Integers and reals take 1 << info bytes: info 3 gives 8 bytes, a header of 9 and no
            // counted items.
            if (info > 4)
                return outside();
            found.header = 1 + (quint64(1) << info);
            found.count = 0;
            break;
        case 0x3: // date
            // A date is its marker and an 8-byte value.
            found.header = 9;
            found.count = 0;
            break;
        case 0x4: // data
        case 0x5: // ASCII string
            found.unit = 1;
            break;
        case 0x6: // UTF-16 string
            found.unit = 2;
            break;
        case 0x8: // UID
            // A UID holds info + 1 bytes after its marker.
            found.header = 1 + quint64(info) + 1;
            found.count = 0;
            break;
        case 0xa: // array
        case 0xc: // set
            found.unit = quint64(m_refSize);
            break;
        case 0xd: // dictionary: keys then values
            // A dictionary of count entries holds count key references followed by count value
            // references.
            found.unit = 2 * quint64(m_refSize);
            break;
        // Any other type is refused outright.
        default:
            fail(errorMessage, QStringLiteral("binary property list: unknown object type %1").arg(type));
            return std::nullopt;
        }
        // Divided rather than multiplied so a huge count cannot overflow: with 10 bytes of room, a
        // 2-byte header and 2-byte units, count may be at most 4.
        if (found.header > room || (found.unit != 0 && found.count > (room - found.header) / found.unit))
            return outside();
        return found;
    }

    // libplist aborts on a key that is not a string or that holds a NUL character. Each object is judged once:
    // many dictionaries may share one long key.
    bool isKey(quint64 index)
    {
        // Allocated on the first key judged, one state per object.
        if (m_keyState.empty())
            m_keyState.assign(m_objectCount, unjudged);
        if (m_keyState[index] == unjudged)
            m_keyState[index] = judgeKey(index) ? key : notKey;
        return m_keyState[index] == key;
    }

    bool judgeKey(quint64 index) const
    {
        // With no error message, a key that does not fit is simply not a key, and the caller
        // reports it as such.
        const auto found = object(index, nullptr);
        if (!found || (found->type != 0x5 && found->type != 0x6))
            return false;
        const uchar *text = m_data + found->offset + found->header;
        for (quint64 i = 0; i < found->count; ++i) {
            // In UTF-16 a character is NUL only when both its bytes are zero.
            if (found->type == 0x5 ? text[i] == 0 : (text[2 * i] == 0 && text[2 * i + 1] == 0))
                return false;
        }
        return true;
    }

    // The objects an object refers to, and the bytes of text or data it holds itself; false when the object does
    // not fit in the file.
    bool children(quint64 index, std::vector<quint64> &refs, qint64 &ownBytes, QString *errorMessage)
    {
        refs.clear();
        const auto found = object(index, errorMessage);
        if (!found)
            return false;
        const int type = found->type;
        const quint64 count = found->count;
        const quint64 offset = found->offset;
        const quint64 header = found->header;
        const bool holdsBytes = type == 0x4 || type == 0x5 || type == 0x6;
        // Only data and strings hold bytes of their own; containers count through their children.
        ownBytes = holdsBytes ? qint64(count * found->unit) : 0;
        if (type == 0xa || type == 0xc || type == 0xd) {
            // For a dictionary the first count references are keys, and only those are checked by
            // isKey.
            const quint64 refCount = type == 0xd ? 2 * count : count;
            refs.reserve(refCount);
            for (quint64 i = 0; i < refCount; ++i) {
                const quint64 ref = readBigEndian(m_data + offset + header + i * quint64(m_refSize), m_refSize);
                // A reference to a missing object fails here, before state, depth or isKey can be
                // indexed with it.
                if (ref >= m_objectCount)
                    return fail(errorMessage, QStringLiteral("binary property list: bad reference in %1").arg(index));
                if (type == 0xd && i < count && !isKey(ref))
                    return fail(errorMessage,
                                QStringLiteral("binary property list: key of %1 is not a string").arg(index));
                refs.push_back(ref);
            }
        }
        return true;
    }

    // Depth-first walk without recursion; depth, node and byte counts are kept per object so shared objects are
    // visited once, yet counted at every reference, as the reading will copy them.
    bool walk(quint64 top, QString *errorMessage)
    {
        // open marks the objects on the current path; done objects keep their totals so a shared
        // object is walked once yet counted at each parent.
        enum : uchar { unseen, open, done };
        std::vector<uchar> state(m_objectCount, unseen);
        std::vector<int> depth(m_objectCount, 0);
        std::vector<qint64> nodes(m_objectCount, 0);
        std::vector<qint64> bytes(m_objectCount, 0);
        struct Frame
        {
            quint64 index;
            std::vector<quint64> refs;
            size_t next = 0;
            qint64 ownBytes = 0;
        };
        std::vector<Frame> stack;
        const auto push = [&](quint64 index) {
            // The stack holds the current path, so its size bounds the depth before children of a
            // new object are read.
            if (int(stack.size()) >= maxPropertyListDepth)
                return fail(errorMessage, QStringLiteral("property list nested too deeply"));
            Frame frame{index, {}, 0, 0};
            if (!children(index, frame.refs, frame.ownBytes, errorMessage))
                return false;
            state[index] = open;
            stack.push_back(std::move(frame));
            return true;
        };
        if (!push(top))
            return false;
        while (!stack.empty()) {
            // Taken afresh on every turn: push may reallocate the stack, which is why the branch
            // continues right after it.
            Frame &frame = stack.back();
            if (frame.next < frame.refs.size()) {
                const quint64 child = frame.refs[frame.next++];
                // A child still open is on the current path, so the graph loops back on itself.
                if (state[child] == open)
                    return fail(errorMessage,
                                QStringLiteral("binary property list: object %1 contains itself").arg(child));
                if (state[child] == unseen && !push(child))
                    return false;
                continue;
            }
            int deepest = 0;
            qint64 count = 1;
            qint64 size = frame.ownBytes;
            for (const quint64 child : frame.refs) {
                deepest = std::max(deepest, depth[child]);
                // The totals are capped at one past each limit so trees that share objects
                // repeatedly cannot overflow: a chain of arrays each referring twice to the next
                // doubles its count at every level.
                count = std::min(count + nodes[child], maxPropertyListNodes + 1);
                size = std::min(size + bytes[child], maxPropertyListExpandedSize + 1);
            }
            // deepest + 1 includes this object; a leaf gets depth 1.
            if (deepest + 1 > maxPropertyListDepth)
                return fail(errorMessage, QStringLiteral("property list nested too deeply"));
            if (count > maxPropertyListNodes)
                return fail(errorMessage, QStringLiteral("property list holds too many values"));
            if (size > maxPropertyListExpandedSize)
                return fail(errorMessage, QStringLiteral("property list expands to too many bytes"));
            depth[frame.index] = deepest + 1;
            nodes[frame.index] = count;
            bytes[frame.index] = size;
            state[frame.index] = done;
            stack.pop_back();
        }
        return true;
    }

    // Per-object states of m_keyState: not judged yet, a usable key, or refused.
    enum : uchar { unjudged, key, notKey };

    const uchar *m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_tableOffset = 0;
    std::vector<uchar> m_keyState;
};

// libplist's XML reader is given only documents that Qt's reader finds well formed and shallow enough.
bool checkXml(const QByteArray &data, QString *errorMessage)
{
    // Only well-formedness and shape are checked here; libplist still decides whether the content
    // is a property list.
    QXmlStreamReader xml(data);
    int depth = 0;
    qint64 elements = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // One element more than the values: the <plist> root.
            if (++depth > maxPropertyListDepth + 1)
                return fail(errorMessage, QStringLiteral("property list nested too deeply"));
            // Each dictionary entry takes two elements, a key and its value, hence twice the node
            // limit.
            if (++elements > 2 * maxPropertyListNodes)
                return fail(errorMessage, QStringLiteral("property list holds too many values"));
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // hasError also covers a document that ends before its elements are closed.
    if (xml.hasError())
        return fail(errorMessage,
                    QStringLiteral("XML property list, line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    return true;
}

struct PlistFree
{
    // Frees a whole libplist tree from its root when its owner goes out of scope.
    void operator()(plist_t node) const { plist_free(node); }
};

std::optional<QVariant> fromNode(plist_t node, int depth, QString *errorMessage)
{
    // The root is read at depth 1, so the limit here matches the checks made before parsing.
    if (depth > maxPropertyListDepth) {
        fail(errorMessage, QStringLiteral("property list nested too deeply"));
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
        // UIDs and unsigned integers both read into one 64-bit value and become the same qint64
        // variant.
        uint64_t value = 0;
        if (plist_get_node_type(node) == PLIST_UID)
            plist_get_uid_val(node, &value);
        else
            plist_get_uint_val(node, &value);
        // Signed integers are stored in two's complement.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        // The length is read with the text, so the string is taken as that many UTF-8 bytes.
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Microseconds are cut to milliseconds: seconds 0 with 1500 microseconds give the 2001
        // epoch plus 1 ms, in UTC.
        return QVariant(
            QDateTime::fromSecsSinceEpoch(plistEpoch + seconds, QTimeZone::utc()).addMSecs(microseconds / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            // A failure deep in the tree ends the whole reading; its message is already set.
            auto item = fromNode(plist_array_get_item(node, i), depth + 1, errorMessage);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The iterator and each key are released with std::free whichever way the loop ends.
        const std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        while (true) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
            // A null value marks the end of the dictionary.
            if (!value)
                break;
            auto item = fromNode(value, depth + 1, errorMessage);
            if (!item)
                return std::nullopt;
            // A repeated key keeps its last value, since QVariantMap::insert replaces; a null key
            // becomes an empty string.
            map.insert(key ? QString::fromUtf8(key) : QString(), *item);
        }
        return QVariant(map);
    }
    default:
        fail(errorMessage, QStringLiteral("property list holds a value of unknown type"));
        return std::nullopt;
    }
}

enum class Encoding { xml, binary, text };

Encoding encodingOf(const QByteArray &data)
{
    // Binary files are recognised before any BOM or whitespace is skipped.
    if (data.startsWith("bplist"))
        return Encoding::binary;
    // A UTF-8 byte-order mark and leading whitespace are skipped: "\n  <?xml" counts as XML.
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < data.size() && QChar::isSpace(uchar(data.at(start))))
        ++start;
    const QByteArrayView head = QByteArrayView(data).sliced(start);
    for (const char *opening : {"<?xml", "<!DOCTYPE", "<!--", "<plist"}) {
        if (head.startsWith(opening))
            return Encoding::xml;
    }
    // Anything without a binary or XML opening is read as a text property list.
    return Encoding::text;
}

// XML and text files may come in UTF-16 with a byte-order mark; both readers take UTF-8, so such a file is
// re-encoded, and an XML declaration naming the old encoding names the new one.
std::optional<QByteArray> fromUtf16(const QByteArray &data, QString *errorMessage)
{
    const bool littleEndian = data.startsWith("\xFF\xFE");
    // Without a UTF-16 byte-order mark the bytes are returned unchanged.
    if (!littleEndian && !data.startsWith("\xFE\xFF"))
        return data;
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data).sliced(2));
    // An odd byte count is refused even when the decoder found no error, as it cannot be whole
    // UTF-16 units.
    if (decoder.hasError() || data.size() % 2 != 0) {
        fail(errorMessage, QStringLiteral("property list: not UTF-16"));
        return std::nullopt;
    }
    static const QRegularExpression declaration(
        QStringLiteral("\\A(\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    // Example: <?xml version="1.0" encoding='UTF-16'?> becomes <?xml version="1.0"
    // encoding="UTF-8"?>, so the XML reader does not decode the new bytes as UTF-16.
    text.replace(declaration, QStringLiteral("\\1\"UTF-8\""));
    return text.toUtf8();
}

} // namespace

std::optional<QVariant> readPropertyList(const QByteArray &original, QString *errorMessage)
{
    if (original.isEmpty()) {
        fail(errorMessage, QStringLiteral("empty file"));
        return std::nullopt;
    }
    // The size is checked on the original bytes, before any UTF-16 re-encoding.
    if (original.size() > maxPropertyListSize) {
        fail(errorMessage, QStringLiteral("file too large for a property list (%1 bytes)").arg(original.size()));
        return std::nullopt;
    }
    const std::optional<QByteArray> utf8 = fromUtf16(original, errorMessage);
    if (!utf8)
        return std::nullopt;
    const QByteArray &data = *utf8;

    const Encoding encoding = encodingOf(data);
    if (encoding == Encoding::text)
        return readTextPropertyList(data, errorMessage);

    plist_t root = nullptr;
    if (encoding == Encoding::binary) {
        if (!BinaryCheck(data).run(errorMessage))
            return std::nullopt;
        // Reached only when BinaryCheck passed, so every offset, reference and key libplist
        // follows was checked beforehand.
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else {
        if (!checkXml(data, errorMessage))
            return std::nullopt;
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    }
    // Owns the tree from here on, so it is freed also when fromNode fails.
    const std::unique_ptr<void, PlistFree> owner(root);
    if (!root) {
        fail(errorMessage, encoding == Encoding::binary ? QStringLiteral("binary property list refused by libplist")
                                                        : QStringLiteral("XML property list refused by libplist"));
        return std::nullopt;
    }
    return fromNode(root, 1, errorMessage);
}

} // namespace kovela
