#include "TextSearch.h"

#include "TextCompare.h"

#include <QHash>

#include <algorithm>

namespace kovela {

namespace {

constexpr qint32 root = 0;
constexpr qint32 none = -1;

// The needles' trie with its failure links (Aho–Corasick), over the UTF-16 units of the canonical forms, the
// units textContains compares.
class NeedleAutomaton
{
public:
    // Needles longer than longestText are left out: no text holds them, and the automaton stays as small as the
    // texts allow.
    NeedleAutomaton(const QStringList &needles, qsizetype longestText) : m_nodeOfNeedle(needles.size(), none)
    {
        QStringList canonical;
        canonical.reserve(needles.size());
        QList<qsizetype> longestFirst;
        for (const QString &needle : needles) {
            canonical.append(canonicalText(needle));
            if (canonical.constLast().size() <= longestText)
                longestFirst.append(canonical.size() - 1);
        }
        std::stable_sort(longestFirst.begin(), longestFirst.end(),
                         [&](qsizetype a, qsizetype b) { return canonical.at(a).size() > canonical.at(b).size(); });
        // The trie grows one depth at a time, for all needles together: a node's failure link can then be set as
        // it is made, since the links it follows lead to shallower nodes, all made already.
        QList<qint32> reached(needles.size(), root);
        qsizetype longer = longestFirst.size(); // the needles longer than depth come first
        for (qsizetype depth = 0;; ++depth) {
            for (; longer > 0 && canonical.at(longestFirst.at(longer - 1)).size() == depth; --longer)
                endNeedle(longestFirst.at(longer - 1), reached.at(longestFirst.at(longer - 1)));
            if (longer == 0)
                break;
            for (qsizetype k = 0; k < longer; ++k) {
                const qsizetype needle = longestFirst.at(k);
                reached[needle] = childOrNew(reached.at(needle), canonical.at(needle).at(depth).unicode());
            }
        }
    }

    // Places every needle not placed yet that ends at state, in the text at position.
    void place(qint32 state, qsizetype position)
    {
        for (qint32 node = nextPending(state); node != none; node = nextPending(state)) {
            m_answer[node] = position;
            --m_remaining;
        }
    }

    qint32 step(qint32 state, char16_t unit) const
    {
        for (;;) {
            if (const qint32 next = child(state, unit); next != none)
                return next;
            if (state == root)
                return root;
            state = m_failure[state];
        }
    }

    bool done() const { return m_remaining == 0; }
    // Where the needle at index was placed, or -1.
    qsizetype answer(qsizetype index) const
    {
        const qint32 node = m_nodeOfNeedle[index];
        return node == none || m_answer[node] == pending ? -1 : m_answer[node];
    }

private:
    static constexpr qsizetype notNeedle = -2;
    static constexpr qsizetype pending = -1;

    static quint64 edgeKey(qint32 node, char16_t unit) { return (quint64(node) << 16) | unit; }

    qint32 child(qint32 node, char16_t unit) const { return m_edges.value(edgeKey(node, unit), none); }

    qint32 childOrNew(qint32 node, char16_t unit)
    {
        const quint64 key = edgeKey(node, unit);
        if (const auto found = m_edges.constFind(key); found != m_edges.cend())
            return *found;
        // A node's failure is the node of its longest proper suffix in the trie.
        const qint32 failure = node == root ? root : step(m_failure.at(node), unit);
        const auto made = qint32(m_failure.size());
        m_edges.insert(key, made);
        m_failure.append(failure);
        m_jump.append(failure);
        m_answer.append(notNeedle);
        return made;
    }

    void endNeedle(qsizetype needle, qint32 node)
    {
        m_nodeOfNeedle[needle] = node;
        if (m_answer.at(node) != pending) {
            m_answer[node] = pending;
            ++m_remaining;
        }
    }

    // The nearest node on the failure chain from node (itself included) that ends a needle still to place.
    // Placed needles are skipped for good: the jumps walked are made to point past them.
    qint32 nextPending(qint32 node)
    {
        qint32 found = node;
        while (found != none && m_answer[found] != pending)
            found = m_jump[found];
        while (node != found && m_answer[node] != pending) {
            const qint32 next = m_jump[node];
            m_jump[node] = found;
            node = next;
        }
        return found;
    }

    QHash<quint64, qint32> m_edges;
    QList<qint32> m_failure{root};
    QList<qint32> m_jump{none};
    QList<qsizetype> m_answer{notNeedle};
    QList<qint32> m_nodeOfNeedle;
    qsizetype m_remaining = 0;
};

} // namespace

QList<qsizetype> firstContaining(const QStringList &texts, const QStringList &needles)
{
    QStringList canonicalTexts;
    canonicalTexts.reserve(texts.size());
    qsizetype longestText = -1;
    for (const QString &text : texts) {
        canonicalTexts.append(canonicalText(text));
        longestText = std::max(longestText, canonicalTexts.constLast().size());
    }
    NeedleAutomaton automaton(needles, longestText);
    for (qsizetype position = 0; position < canonicalTexts.size() && !automaton.done(); ++position) {
        qint32 state = root;
        automaton.place(state, position); // the empty needle
        for (const QChar unit : std::as_const(canonicalTexts.at(position))) {
            state = automaton.step(state, unit.unicode());
            automaton.place(state, position);
        }
    }
    QList<qsizetype> found(needles.size());
    for (qsizetype index = 0; index < needles.size(); ++index)
        found[index] = automaton.answer(index);
    return found;
}

} // namespace kovela
