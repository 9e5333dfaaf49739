#pragma once

// Values that repeat across the events of one file (names and addresses of people, parameter and
// extension values, status words) are kept once per parse and shared by every record that holds
// them: an export of tens of thousands of events then allocates a fraction of the memory, and
// touching fresh memory is what a large parse spends most of its time on.

#include "ICAttendee.h"

#include <QMap>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// A small open-addressing table from texts to shared values, for one parse on one thread. A lookup
// that probes too long, a full table, or a table that keeps missing (every value different) simply
// shares nothing more, so that a file without repeats costs no more than copies; a table that
// hardly ever hits stops looking, so that long values are not hashed for nothing.
template <typename T> class ICSharedTable
{
public:
    // The value kept under `key`, or make()'s value, which is kept for the next time when possible.
    template <typename Make> T get(QStringView key, Make &&make);

private:
    struct Slot
    {
        bool used = false;
        size_t hash = 0;
        QString key;
        T value;
    };

    void grow();

    std::vector<Slot> m_slots;
    qsizetype m_used = 0;
    qsizetype m_keyLength = 0; // characters held by the keys
    qsizetype m_hits = 0;
    qsizetype m_misses = 0;
    bool m_stopped = false;
};

// Keys made of (name, value) pairs, and the maps they stand for.
using ICSharedMaps = ICSharedTable<QMap<QString, QString>>;

class ICSharedTexts
{
public:
    // A text equal to `text`, shared with the equal texts handed out before. Short texts (names,
    // addresses, words) and long ones (descriptions that a series or an invitation repeats) are
    // looked up apart, so that each table gives up on its own.
    QString text(QStringView text);

    // A map of (name, value) pairs collected with appendPair, a later pair replacing an earlier
    // one of the same name. Nothing when no pair was added.
    void beginPairs() { m_pairs.resize(0); }
    void appendPair(QStringView name, QStringView value);
    std::optional<QMap<QString, QString>> pairsMap();

    // Scratch space for a text built from pieces before it is looked up: only the text kept is
    // allocated, at its length.
    QString &scratch() { return m_scratch; }

    // The attendee that one ATTENDEE line gives, read with `read` unless the same line was read
    // before: meetings repeat the same people with the same parameters.
    ICAttendee attendee(QStringView name, QStringView value, const std::function<ICAttendee()> &read);

private:
    ICSharedTable<QString> m_texts;
    ICSharedTable<QString> m_longTexts;
    ICSharedMaps m_maps;
    ICSharedTable<std::optional<ICAttendee>> m_attendees;
    QString m_pairs;
    QString m_scratch;
};
