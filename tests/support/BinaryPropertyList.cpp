/*
 * Produces binary property list bytes in two ways: a QVariant tree is converted to libplist nodes
 * and serialised by libplist, or caller-given object bytes are laid after the header with the
 * offset table and trailer appended by hand. The shared helpers use the raw path to point many
 * one-byte references at one long string.
 */
#include "BinaryPropertyList.h"

#include <QDateTime>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>

namespace kovela::test {

namespace {

// Each child node is handed to its parent container, so freeing the root frees the whole tree;
// types not listed become their toString text.
plist_t toNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
        // Whole seconds only, shifted by a fixed offset and cast to 32 bits.
        return plist_new_date(int32_t(value.toDateTime().toSecsSinceEpoch() - 978307200), 0);
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

QByteArray binaryPropertyList(const QVariant &value)
{
    plist_t root = toNode(value);
    char *bytes = nullptr;
    uint32_t length = 0;
    // libplist allocates the output buffer; it is copied into the result before being freed.
    plist_to_bin(root, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(root);
    return out;
}

namespace {

// Writes the low size bytes, most significant first: 0x0102 at size 4 gives 00 00 01 02.
QByteArray bigEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// A string object with a four-byte length.
QByteArray longString(quint32 length)
{
    return QByteArray("\x5f\x12") + bigEndian(length, 4) + QByteArray(qsizetype(length), 'k');
}

} // namespace

QByteArray rawBinaryPropertyList(const QList<QByteArray> &objects, quint8 top)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out.append(object);
    }
    const quint64 tableOffset = quint64(out.size());
    // Picks the narrowest width that holds the table's offset, which is larger than every object
    // offset: a table at 300 gives 2-byte entries.
    const int offsetSize = tableOffset <= 0xff ? 1 : tableOffset <= 0xffff ? 2 : 4;
    for (const quint64 offset : offsets)
        out.append(bigEndian(offset, offsetSize));
    // The trailer is 32 bytes: six zeros, the two widths, then object count, top index and table
    // offset as 8-byte values.
    QByteArray trailer(6, '\0');
    trailer.append(char(offsetSize));
    trailer.append(char(1)); // reference size
    trailer.append(bigEndian(quint64(objects.size()), 8));
    trailer.append(bigEndian(top, 8));
    trailer.append(bigEndian(tableOffset, 8));
    return out + trailer;
}

QByteArray sharedStringPropertyList(quint32 count, quint32 length)
{
    // Every reference is 1, so each array element is the long string.
    return rawBinaryPropertyList(
        {QByteArray("\xaf\x12") + bigEndian(count, 4) + QByteArray(qsizetype(count), '\x01'), longString(length)});
}

QByteArray sharedKeyPropertyList(quint32 count, quint32 length)
{
    // The count keys all refer to object 1 and the count values all refer to object 2.
    return rawBinaryPropertyList({QByteArray("\xdf\x12") + bigEndian(count, 4) + QByteArray(qsizetype(count), '\x01') +
                                      QByteArray(qsizetype(count), '\x02'),
                                  longString(length), QByteArray("\x51v")});
}

} // namespace kovela::test
