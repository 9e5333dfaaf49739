#include "ICSharedTexts.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// Names and short values repeat often; long texts now and then.
constexpr qsizetype longestShortText = 96;
// Caps on one parse's tables: past them, new values are copied as they would be without sharing.
constexpr size_t mostSlots = size_t(1) << 16;
constexpr size_t longestProbe = 16;
// Keys of maps are their pairs written out; long ones are one-offs.
constexpr qsizetype longestSharedPairs = 1024;
// Attendee lines longer than this are read each time.
constexpr qsizetype longestSharedLine = 512;
// Keys of maps are held besides the maps; past this many characters, no more are kept.
constexpr qsizetype mostKeyLength = qsizetype(4) << 20;
// After this many misses, values are kept only while at least every other lookup hits, and a table
// stops looking once fewer than one lookup in `stopRatio` hits.
constexpr qsizetype trialMisses = 1024;
constexpr qsizetype stopRatio = 8;

// `text` hashed with `length` (the length of the key it stands for).
size_t mixedHash(QStringView text, qsizetype length)
{
    // Sixteen bytes at a time in two lanes, mixed with multiplies, from the process's random seed:
    // quick on the short texts and samples hashed here, and a file cannot be written to make short
    // keys collide. Collisions only cost sharing anyway, since a lookup probes a bounded number of
    // slots and a table that keeps missing stops looking.
    static const quint64 seed = quint64(QHashSeed::globalSeed()) | 1;
    constexpr quint64 multiplier = 0x9e3779b97f4a7c15ULL;
    constexpr quint64 other = 0xc2b2ae3d27d4eb4fULL;
    const char *bytes = reinterpret_cast<const char *>(text.data());
    qsizetype bytesLeft = text.size() * qsizetype(sizeof(char16_t));
    quint64 a = seed ^ (quint64(length) * multiplier);
    quint64 b = seed * other;
    for (; bytesLeft >= 16; bytesLeft -= 16, bytes += 16) {
        quint64 first;
        quint64 second;
        std::memcpy(&first, bytes, 8);
        std::memcpy(&second, bytes + 8, 8);
        a = (a ^ first) * multiplier;
        b = (b ^ second) * other;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    for (; bytesLeft >= 8; bytesLeft -= 8, bytes += 8) {
        quint64 chunk;
        std::memcpy(&chunk, bytes, 8);
        a = (a ^ chunk) * multiplier;
        a ^= a >> 29;
    }
    if (bytesLeft > 0) {
        quint64 chunk = 0;
        std::memcpy(&chunk, bytes, size_t(bytesLeft));
        b = (b ^ chunk) * other;
    }
    quint64 hash = a ^ (b >> 32) ^ (b << 32);
    hash *= seed;
    hash ^= hash >> 29;
    return size_t(hash);
}

// Keys longer than the sample are hashed on their start, middle and end, and their length: an
// attendee line is a hundred characters or more, and the lines a table holds seldom differ only
// elsewhere; when they do, a lookup compares one more key. Every hit compares the whole key.
constexpr qsizetype sampleEnds = 16;
constexpr qsizetype sampleMiddle = 16;

size_t hashOf(QStringView key)
{
    constexpr qsizetype sampled = 2 * sampleEnds + sampleMiddle;
    const qsizetype size = key.size();
    if (size <= sampled)
        return mixedHash(key, size);
    QChar sample[sampled];
    const QChar *data = key.data();
    const QChar *middle = data + size / 2 - sampleMiddle / 2;
    std::copy(data, data + sampleEnds, sample);
    std::copy(middle, middle + sampleMiddle, sample + sampleEnds);
    std::copy(data + size - sampleEnds, data + size, sample + sampleEnds + sampleMiddle);
    return mixedHash(QStringView(sample, sampled), size);
}

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(char16_t)) == 0;
}

// A length as four UTF-16 units, so that keys made of pairs cannot be read two ways.
QChar *writeLength(QChar *to, qsizetype length)
{
    const quint64 value = quint64(length);
    for (int i = 0; i < 4; ++i)
        *to++ = QChar(char16_t((value >> (16 * i)) & 0xffff));
    return to;
}

qsizetype readLength(QStringView key, qsizetype &at)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 16)
        value |= quint64(key[at++].unicode()) << shift;
    return qsizetype(value);
}

} // namespace

template <typename T> template <typename Make> T ICSharedTable<T>::get(QStringView key, Make &&make)
{
    if (m_stopped)
        return make();
    // Most texts are short and hold few distinct values: start small and grow with them.
    if (m_slots.empty())
        m_slots.resize(16);
    else if (size_t(m_used) * 2 >= m_slots.size() && m_slots.size() < mostSlots)
        grow();
    const auto missed = [this] {
        ++m_misses;
        if (m_misses > trialMisses && m_hits * stopRatio < m_misses)
            m_stopped = true;
    };
    const size_t hash = hashOf(key);
    const size_t mask = m_slots.size() - 1;
    for (size_t probe = 0; probe < longestProbe; ++probe) {
        Slot &slot = m_slots[(hash + probe) & mask];
        if (!slot.used) {
            missed();
            if (size_t(m_used) * 2 >= m_slots.size() || (m_misses > trialMisses && m_hits < m_misses))
                return make();
            T value = make();
            if constexpr (std::is_same_v<T, QString>) {
                slot.key = value; // the text is its own key
            } else {
                if (m_keyLength + key.size() > mostKeyLength)
                    return value;
                slot.key = key.toString();
                m_keyLength += key.size();
            }
            slot.used = true;
            slot.hash = hash;
            slot.value = value;
            ++m_used;
            return value;
        }
        if (slot.hash == hash && sameText(slot.key, key)) {
            ++m_hits;
            return slot.value;
        }
    }
    missed();
    return make();
}

template <typename T> void ICSharedTable<T>::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots = std::vector<Slot>(old.size() * 2);
    const size_t mask = m_slots.size() - 1;
    m_used = 0;
    for (Slot &slot : old) {
        if (!slot.used)
            continue;
        for (size_t probe = 0; probe < longestProbe; ++probe) {
            Slot &target = m_slots[(slot.hash + probe) & mask];
            if (!target.used) {
                target = std::move(slot);
                ++m_used;
                break;
            }
        }
    }
}

QString ICSharedTexts::text(QStringView text)
{
    return (text.size() > longestShortText ? m_longTexts : m_texts).get(text, [text] { return text.toString(); });
}

void ICSharedTexts::appendPair(QStringView name, QStringView value)
{
    // One resize and plain writes: the key is rebuilt for every event and every attendee.
    const qsizetype at = m_pairs.size();
    m_pairs.resize(at + 8 + name.size() + value.size());
    QChar *to = writeLength(m_pairs.data() + at, name.size());
    to = std::copy(name.begin(), name.end(), to);
    to = writeLength(to, value.size());
    std::copy(value.begin(), value.end(), to);
}

std::optional<QMap<QString, QString>> ICSharedTexts::pairsMap()
{
    if (m_pairs.isEmpty())
        return std::nullopt;
    const auto build = [this] {
        QMap<QString, QString> map;
        const QStringView pairs(m_pairs);
        for (qsizetype at = 0; at < pairs.size();) {
            const qsizetype nameSize = readLength(pairs, at);
            const QStringView name = pairs.sliced(at, nameSize);
            at += nameSize;
            const qsizetype valueSize = readLength(pairs, at);
            const QStringView value = pairs.sliced(at, valueSize);
            at += valueSize;
            map.insert(text(name), text(value));
        }
        return map;
    };
    if (m_pairs.size() > longestSharedPairs)
        return build();
    return m_maps.get(m_pairs, build);
}

ICAttendee ICSharedTexts::attendee(QStringView name, QStringView value, const std::function<ICAttendee()> &read)
{
    if (name.size() + value.size() > longestSharedLine)
        return read();
    const auto make = [&read] { return std::optional<ICAttendee>(read()); };
    // A line as read from a text stands whole in it, name, colon and value: its text is the key, since
    // the same text always cuts the same way. Lines put together otherwise are read each time.
    if (name.data() + name.size() + 1 != value.data() || name.data()[name.size()] != u':')
        return read();
    return *m_attendees.get(QStringView(name.data(), value.data() + value.size()), make);
}
