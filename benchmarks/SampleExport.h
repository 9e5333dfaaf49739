/*
 * Builds iCalendar text in memory and writes it to files for the reader benchmark: a header with
 * time-zone blocks, then events, then the closing line. Every field of an event is chosen from
 * fixed pools by bits of a hash of the event's index. Every content line goes through appendLine,
 * which adds CRLF and folds long lines. writeExport streams export-like calendars to disk in
 * chunks. writeStress builds files whose cost lies in one very long line per event or in deeply
 * nested blocks, so a reader's time can be checked against file size alone.
 */
#pragma once

// Deterministic calendar files shaped like real Outlook and Google exports, for the reader benchmark.
// Every byte depends only on the event count, so figures from different runs and machines compare.

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace sample {

// Each call maps one 64-bit input to a mixed output and keeps no state, so event(i) hashes its
// index and calls such as mix(r + p) give further draws from the same seed. Unsigned arithmetic
// wraps by definition, so the multiplications overflow the same way on every compiler.
inline std::uint64_t mix(std::uint64_t x)
{
    // splitmix64: a fixed, portable stream (std distributions differ between standard libraries)
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Chooses an element by the remainder of r over the array's size, so any 64-bit value, shifted or
// not, lands in range. N comes from the array type, so a pool can grow without other changes.
// Entries listed twice are drawn twice as often.
template <typename T, std::size_t N> const T &pick(const T (&pool)[N], std::uint64_t r)
{
    return pool[r % N];
}

// Appends one content line with its CRLF, folded at 75 octets; a fold never splits a UTF-8 sequence,
// since readers that decode before unfolding would otherwise see broken characters.
inline void appendLine(QByteArray &out, const QByteArray &line)
{
    constexpr qsizetype limit = 75;
    qsizetype start = 0;
    qsizetype room = limit;
    // Splits while more remains than the current physical line may hold. For a 200-octet ASCII
    // line the output is 75 octets, then CRLF, a space and 74 more, then CRLF, a space and the
    // last 51. Every physical line is therefore 75 octets or fewer, the space included.
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        // Backs the cut up over UTF-8 continuation octets (10xxxxxx), so each fold falls just
        // before the lead octet of a sequence. line[cut] stays in range because the loop condition
        // keeps cut below line.size().
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + start, cut - start);
        out.append("\r\n ");
        start = cut;
        room = limit - 1; // the leading space of a continuation counts
    }
    // Whatever is left, at most room octets, goes out with the closing CRLF; an empty line yields
    // only CRLF.
    out.append(line.constData() + start, line.size() - start);
    out.append("\r\n");
}

// Writes a basic-form date-time with hour and minute zero-padded, seconds always 00, and a
// trailing Z for UTC. For example, 2 January 2023 at 9:05 UTC becomes 20230102T090500Z.
inline QByteArray stamp(const QDate &day, int hour, int minute, bool utc)
{
    QByteArray text = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    text += 'T' + QByteArray::number(hour).rightJustified(2, '0') + QByteArray::number(minute).rightJustified(2, '0') +
            "00";
    if (utc)
        text += 'Z';
    return text;
}

// Each entry is one whole VTIMEZONE block with its lines separated by bare \n. calendarHeader
// splits the block and writes every line with CRLF.
constexpr const char *timeZoneBlocks[] = {
    "BEGIN:VTIMEZONE\nTZID:Europe/Paris\nX-LIC-LOCATION:Europe/Paris\nBEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\n"
    "TZOFFSETTO:+0200\nTZNAME:CEST\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
    "END:DAYLIGHT\nBEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nTZNAME:CET\nDTSTART:19701025T030000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\nEND:VTIMEZONE",
    "BEGIN:VTIMEZONE\nTZID:W. Europe Standard Time\nBEGIN:STANDARD\nDTSTART:16011028T030000\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:16010325T020000\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\nTZOFFSETFROM:+0100\n"
    "TZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE",
    "BEGIN:VTIMEZONE\nTZID:Romance Standard Time\nBEGIN:STANDARD\nDTSTART:16011028T030000\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:16010325T020000\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\nTZOFFSETFROM:+0100\n"
    "TZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE",
    "BEGIN:VTIMEZONE\nTZID:Pacific Standard Time\nBEGIN:STANDARD\nDTSTART:16011104T020000\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\nTZOFFSETFROM:-0700\nTZOFFSETTO:-0800\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:16010311T020000\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\nTZOFFSETFROM:-0800\n"
    "TZOFFSETTO:-0700\nEND:DAYLIGHT\nEND:VTIMEZONE",
    "BEGIN:VTIMEZONE\nTZID:America/New_York\nX-LIC-LOCATION:America/New_York\nBEGIN:DAYLIGHT\nTZOFFSETFROM:-0500\n"
    "TZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:19700308T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:19701101T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nEND:STANDARD\nEND:VTIMEZONE",
    "BEGIN:VTIMEZONE\nTZID:Asia/Calcutta\nBEGIN:STANDARD\nTZOFFSETFROM:+0530\nTZOFFSETTO:+0530\nTZNAME:IST\n"
    "DTSTART:19700101T000000\nEND:STANDARD\nEND:VTIMEZONE",
};

// The zone parameter as exporters write it: IANA names, Windows names, and one quoted Windows name.
constexpr const char *zoneParameters[] = {
    "Europe/Paris",
    "Europe/Paris",
    "Europe/Paris",
    "W. Europe Standard Time",
    "\"Romance Standard Time\"",
    "Pacific Standard Time",
    "America/New_York",
    "Asia/Calcutta",
};

// The text pools hold values already escaped for iCalendar: \\, stands for a comma, \\; for a
// semicolon and \\n for a line break. They include accented, CJK and emoji text, so folding and
// decoding meet multi-octet UTF-8.
constexpr const char *summaries[] = {
    "Revue de projet",    "Point hebdo équipe", "Réunion client\\, cadrage", "Formation sécurité", "Déjeuner d'équipe",
    "Comité de pilotage", "Atelier conception", "Entretien annuel",          "Visite chantier",    "Kick-off — phase 2",
    "Démo sprint 📅",      "会議 (Tokyo)",
};

constexpr const char *locations[] = {
    "Salle Mistral\\, bâtiment B", "Microsoft Teams", "Siège — 12 rue de la République\\, 69002 Lyon", "会議室 3F",
    "Büro München\\, Raum 4.07",   "Visio (Zoom)",
};

// Each pair is a display name and a mailbox name. The mailbox is joined with a fixed domain in
// ORGANIZER and ATTENDEE lines.
constexpr const char *people[][2] = {
    {"Hélène Dupré", "helene.dupre"},
    {"François Lefèvre", "francois.lefevre"},
    {"Zoë Müller", "zoe.muller"},
    {"Renée Garçon", "renee.garcon"},
    {"Jean-Noël Bœuf", "jean-noel.boeuf"},
    {"Ana María Núñez", "ana.nunez"},
    {"Søren Kjærgaard", "soren.kjaergaard"},
    {"佐藤 健", "k.sato"},
    {"Paul Martin", "paul.martin"},
    {"Claire O'Brien", "claire.obrien"},
};

// ACCEPTED is listed twice, so on average two attendees in five accept.
constexpr const char *partStats[] = {"ACCEPTED", "ACCEPTED", "TENTATIVE", "NEEDS-ACTION", "DECLINED"};

// Each part is one escaped paragraph. Long parts and several joined parts make DESCRIPTION lines
// that need many folds.
constexpr const char *descriptionParts[] = {
    "Ordre du jour :\\n1. Point d'avancement\\, risques et décisions\\n2. Budget — 12 500 € HT\\; "
    "validation attendue\\n3. Questions diverses",
    "Merci de relire le compte rendu précédent avant la séance. Les documents sont dans le dossier "
    "partagé \\\\serveur\\\\projets\\\\2024\\\\revue.",
    "________________________________________________________________________________\\n"
    "Réunion Microsoft Teams\\nRejoindre sur votre ordinateur\\, application mobile ou appareil de salle\\n"
    "Cliquez ici pour rejoindre la réunion<https://teams.microsoft.com/l/meetup-join/"
    "19%3ameeting_NDk3ZmE5YzgtYjU0Ni00ZTQ2LWE3ZTgtOWQ0YjE5ZDYxNzNh%40thread.v2/0?context=%7b%22Tid%22%3a%22>\\n"
    "ID de la réunion : 348 921 774 615\\nCode secret : Xk7pQ2\\n"
    "________________________________________________________________________________",
    "Prévoir l'accès badge à l'accueil (niveau −1). Parking visiteurs : places 12 à 18.",
    "Participants externes : merci de confirmer votre présence avant jeudi. « Ne pas transférer ».",
    "Notes: see the shared deck\\; slides 4–9 cover Q3 numbers\\, slides 10–12 the roadmap.",
    "Rappel : la salle est équipée d'un écran 4K et d'une caméra. Café et viennoiseries offerts ☕.",
    "議題：進捗確認\\、課題の共有\\、次回の予定。資料は事前に共有します。",
};

// One event in four draws one of these rules; see the RRULE line in event.
constexpr const char *recurrenceRules[] = {
    "FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE",    "FREQ=MONTHLY;UNTIL=20251231T225959Z;BYDAY=-1FR",
    "FREQ=DAILY;INTERVAL=2;COUNT=5",       "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=MO",
    "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=21",
};

// The calendar's own properties come first, then all six time-zone blocks in array order. The
// result is the same for every file and holds no event.
inline QByteArray calendarHeader()
{
    QByteArray out;
    for (const char *line :
         {"BEGIN:VCALENDAR", "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN", "VERSION:2.0",
          "METHOD:PUBLISH", "CALSCALE:GREGORIAN", "X-WR-CALNAME:Sorbel — Planning partagé",
          "X-WR-TIMEZONE:Europe/Paris", "X-MS-OLK-FORCEINSPECTOROPEN:TRUE"})
        appendLine(out, line);
    for (const char *block : timeZoneBlocks)
        for (const QByteArray &line : QByteArray(block).split('\n'))
            appendLine(out, line);
    return out;
}

// The events of a plain export, or of a rich one: meetings with many attendees, several alarms and
// long descriptions, as large organisations' calendars hold them.
enum class Shape { plain, rich };

// Every choice comes from r, the hash of index, read at various shifts by bits(shift, count) = (r
// >> shift) % count. The same index and shape therefore always give the same bytes.
inline QByteArray event(int index, Shape shape = Shape::plain)
{
    const bool rich = shape == Shape::rich;
    const std::uint64_t r = mix(static_cast<std::uint64_t>(index));
    const auto bits = [r](int shift, int count) { return (r >> shift) % static_cast<std::uint64_t>(count); };

    // Spreads start days over 1100 days from 2 January 2023: 37 days per index plus a jitter of 0
    // to 10, wrapping modulo 1100. Index 10 with jitter 4 lands 374 days later. The 37LL keeps the
    // product in 64 bits.
    const QDate day = QDate(2023, 1, 2).addDays(static_cast<qint64>((index * 37LL + bits(0, 11)) % 1100));
    // Events start between 7:00 and 17:45 on a quarter hour and last 30 to 120 minutes. The end
    // carries the overflow: 17:45 plus 120 minutes gives 165 minutes past the hour, so endHour is
    // 19 and endMinute 45, still on the same day.
    const int hour = 7 + static_cast<int>(bits(4, 11));
    const int minute = 15 * static_cast<int>(bits(8, 4));
    const int minutes = 30 * (1 + static_cast<int>(bits(10, 4)));
    const int endHour = hour + (minute + minutes) / 60;
    const int endMinute = (minute + minutes) % 60;
    // Built from a fixed prefix, r as 16 upper-case hex digits, a fixed middle, and the index as
    // at least 8 digits. The index at the end keeps UIDs distinct within a file.
    const QByteArray uid = "040000008200E00074C5B7101A82E00800000000" +
                           QByteArray::number(static_cast<qulonglong>(r), 16).rightJustified(16, '0').toUpper() +
                           "01000000000000000100000085D3E34B" + QByteArray::number(index).rightJustified(8, '0');

    QByteArray out;
    appendLine(out, "BEGIN:VEVENT");
    // One event in eight is PRIVATE.
    appendLine(out, QByteArray("CLASS:") + (bits(12, 8) == 0 ? "PRIVATE" : "PUBLIC"));
    appendLine(out, "CREATED:" + stamp(day.addDays(-20), 9, 12, true));

    QByteArray description = "DESCRIPTION:";
    // Plain events get 1 to 3 paragraphs and rich ones 6 to 12. Each paragraph is drawn with its
    // own hash mix(r + p), and paragraphs are joined by an escaped blank line.
    const int parts = rich ? 6 + static_cast<int>(bits(14, 7)) : 1 + static_cast<int>(bits(14, 3));
    for (int p = 0; p < parts; ++p) {
        if (p > 0)
            description += "\\n\\n";
        description += pick(descriptionParts, mix(r + static_cast<std::uint64_t>(p)));
    }
    appendLine(out, description);

    // Start and end: zoned (IANA, Windows, quoted), UTC, or all-day.
    const int kind = static_cast<int>(bits(18, 20));
    // kind runs from 0 to 19. Values 0 to 13 (70 %) give zoned local times, 14 to 16 give UTC
    // times, and 17 to 19 give all-day events. All-day events last 1 to 3 days, since the
    // exclusive end date is day + 1 + kind - 17.
    if (kind < 14) {
        // zoneParameters lists Europe/Paris three times, so three zoned events in eight name it.
        // Every parameter names a zone whose block is in the header, one of them in quotes.
        const QByteArray zone = QByteArray(";TZID=") + pick(zoneParameters, r >> 22) + ':';
        appendLine(out, "DTEND" + zone + stamp(day, endHour, endMinute, false));
        appendLine(out, "DTSTAMP:" + stamp(day.addDays(-3), 16, 45, true));
        appendLine(out, "DTSTART" + zone + stamp(day, hour, minute, false));
    } else if (kind < 17) {
        appendLine(out, "DTEND:" + stamp(day, endHour, endMinute, true));
        appendLine(out, "DTSTAMP:" + stamp(day.addDays(-3), 16, 45, true));
        appendLine(out, "DTSTART:" + stamp(day, hour, minute, true));
    } else {
        const QString date = QStringLiteral("yyyyMMdd");
        appendLine(out, "DTEND;VALUE=DATE:" + day.addDays(1 + kind - 17).toString(date).toLatin1());
        appendLine(out, "DTSTAMP:" + stamp(day.addDays(-3), 16, 45, true));
        appendLine(out, "DTSTART;VALUE=DATE:" + day.toString(date).toLatin1());
    }

    appendLine(out, "LAST-MODIFIED:" + stamp(day.addDays(-2), 11, 30, true));
    appendLine(out, QByteArray("LOCATION:") + pick(locations, r >> 26));
    const auto *organizer = pick(people, r >> 30);
    appendLine(out, QByteArray("ORGANIZER;CN=\"") + organizer[0] + "\":mailto:" + organizer[1] + "@sorbel.example");
    // Plain events get 1 to 4 attendees and rich ones 8 to 17. The first attendee is required, the
    // rest optional, and each gets its own hash ra for PARTSTAT.
    const int attendees = rich ? 8 + static_cast<int>(bits(34, 10)) : 1 + static_cast<int>(bits(34, 4));
    for (int a = 0; a < attendees; ++a) {
        const std::uint64_t ra = mix(r ^ static_cast<std::uint64_t>(a + 1));
        // Distinct people while there are enough; rich events repeat them under other addresses.
        const auto *person = pick(people, (r >> 30) + 1 + 3 * static_cast<std::uint64_t>(a));
        const QByteArray address = a < 10 ? QByteArray(person[1]) : person[1] + QByteArray::number(a);
        appendLine(out, QByteArray("ATTENDEE;CN=\"") + person[0] + "\";ROLE=" +
                            (a == 0 ? "REQ-PARTICIPANT" : "OPT-PARTICIPANT") + ";PARTSTAT=" + pick(partStats, ra >> 8) +
                            ";RSVP=TRUE:mailto:" + address + "@sorbel.example");
    }
    // Priority is 1 for about a third of events, else 5; the sequence runs 0 to 3.
    appendLine(out, "PRIORITY:" + QByteArray::number(bits(38, 3) == 0 ? 1 : 5));
    appendLine(out, "SEQUENCE:" + QByteArray::number(bits(40, 4)));
    // Status 0 of 30 cancels the event, 1 to 3 make it tentative, and the other 26 confirm it.
    const int status = static_cast<int>(bits(42, 30));
    appendLine(out, QByteArray("STATUS:") + (status == 0 ? "CANCELLED" : status < 4 ? "TENTATIVE" : "CONFIRMED"));
    // The P-number runs from 1000 to 9999 and repeats every 9000 events, so summaries are not
    // unique in large files.
    appendLine(out, QByteArray("SUMMARY;LANGUAGE=fr-FR:") + pick(summaries, r >> 44) + " — P-" +
                        QByteArray::number(1000 + index % 9000));
    // All-day events (kind 17 and up) are transparent and free; timed ones are opaque and busy.
    appendLine(out, QByteArray("TRANSP:") + (kind >= 17 ? "TRANSPARENT" : "OPAQUE"));
    appendLine(out, "UID:" + uid);
    // One event in four recurs, and one in ten carries a URL.
    if (bits(48, 4) == 0)
        appendLine(out, QByteArray("RRULE:") + pick(recurrenceRules, r >> 50));
    if (bits(52, 10) == 0)
        appendLine(out, "URL:https://kovela.example/calendar/event/" + QByteArray::number(index));
    appendLine(out, "X-MICROSOFT-CDO-BUSYSTATUS:" + QByteArray(kind >= 17 ? "FREE" : "BUSY"));
    appendLine(out, "X-MICROSOFT-CDO-IMPORTANCE:1");
    appendLine(out, "X-MICROSOFT-DISALLOW-COUNTER:FALSE");
    appendLine(out, "X-MS-OLK-AUTOSTARTCHECK:FALSE");
    appendLine(out, "X-MS-OLK-CONFTYPE:0");
    // Three events in four get a 15-minute display alarm. Rich events add an e-mail alarm a day
    // before and an audio alarm repeated twice, so they hold two or three alarms.
    if (bits(56, 4) != 0) {
        for (const char *line : {"BEGIN:VALARM", "TRIGGER:-PT15M", "ACTION:DISPLAY", "DESCRIPTION:Rappel"})
            appendLine(out, line);
        appendLine(out, "END:VALARM");
    }
    if (rich) {
        for (const char *line :
             {"BEGIN:VALARM", "TRIGGER;RELATED=START:-P1D", "ACTION:EMAIL", "SUMMARY:Rappel : réunion demain",
              "DESCRIPTION:La réunion a lieu demain\\, "
              "merci de préparer les documents.",
              "ATTENDEE:mailto:assistant@sorbel.example", "END:VALARM", "BEGIN:VALARM", "TRIGGER:-PT5M", "REPEAT:2",
              "DURATION:PT5M", "ACTION:AUDIO", "END:VALARM"})
            appendLine(out, line);
    }
    appendLine(out, "END:VEVENT");
    return out;
}

// Writes a calendar of eventCount events to path; answers false when the file cannot be written.
inline bool writeExport(const QString &path, int eventCount, Shape shape = Shape::plain)
{
    QFile file(path);
    // Truncation replaces any file already at path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk = calendarHeader();
    for (int i = 0; i < eventCount; ++i) {
        chunk += event(i, shape);
        // Writes and empties the buffer once it passes 1 MiB, so memory stays near one chunk
        // whatever eventCount is. A short write answers false and leaves a partial file.
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.truncate(0);
        }
    }
    // The last chunk always holds at least the header when eventCount is 0, so even then the file
    // is a complete, empty calendar.
    appendLine(chunk, "END:VCALENDAR");
    return file.write(chunk) == chunk.size() && file.flush();
}

// Files whose cost grows with the length of their lines or the depth of their blocks rather than with
// their event count: each holds a few events whose one line of the shape takes an equal share of the
// file, or, for nesting, many small events nested as deep as calendars are let nest. A reader whose
// time per megabyte stays flat over these is linear in the file's size.
enum class Stress { longLines, parameters, ruleParts, nesting, folded };

struct StressName
{
    Stress stress;
    const char *name;
};

// stressName indexes this array by the enum's value, so entries must stay in the enum's order.
// main also searches it by name to parse --stress.
constexpr StressName stressNames[] = {
    {Stress::longLines, "long-lines"}, {Stress::parameters, "parameters"}, {Stress::ruleParts, "rule-parts"},
    {Stress::nesting, "nesting"},      {Stress::folded, "folded"},
};

inline const char *stressName(Stress stress)
{
    return stressNames[static_cast<int>(stress)].name;
}

// One repeated unit of the shape's long line, and the line's name before it.
inline QByteArray stressLine(Stress stress, qsizetype length)
{
    QByteArray line;
    // The loops stop only after passing length, so the line overshoots by at most one unit plus
    // its closing parameters.
    line.reserve(length + 200);
    // r starts fixed at 1 and advances through mix, so the same arguments always give the same
    // line.
    std::uint64_t r = 1;
    switch (stress) {
    case Stress::longLines:
    case Stress::folded:
        // longLines and folded build the same text; writeStress decides whether it is folded.
        line = "DESCRIPTION:";
        while (line.size() < length)
            line += pick(descriptionParts, r = mix(r)) + QByteArray("\\n");
        break;
    case Stress::parameters:
        // Mostly bare values, and now and then a quoted one with separators in it.
        line = "ATTENDEE";
        // One parameter in 50 is a quoted CN holding ';' and ':' that a reader must not take as
        // separators. The rest are short bare X-P parameters.
        for (int i = 0; line.size() < length; ++i)
            line += i % 50 == 0 ? ";CN=\"" + QByteArray(pick(people, r = mix(r))[0]) + "; dept: R&D\""
                                : ";X-P" + QByteArray::number(i) + "=v" + QByteArray::number(i);
        line += ";PARTSTAT=ACCEPTED:mailto:a@sorbel.example";
        break;
    case Stress::ruleParts:
        line = "RRULE:FREQ=WEEKLY";
        // BYDAY and BYMONTH/INTERVAL parts alternate, repeating the same part names many times,
        // with INTERVAL cycling from 1 to 9.
        for (int i = 0; line.size() < length; ++i)
            line += i % 2 == 0 ? ";BYDAY=MO,TU,-1FR,2SU"
                               : ";BYMONTH=1,3,5,7,9,11;INTERVAL=" + QByteArray::number(i % 9 + 1);
        line += ";COUNT=10";
        break;
    case Stress::nesting:
        // Nesting has no long line; writeStress builds those events itself and never calls this
        // for nesting.
        break;
    }
    return line;
}

// Writes about `bytes` octets of the shape to path; answers false when the file cannot be written.
inline bool writeStress(const QString &path, qsizetype bytes, Stress stress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray out = calendarHeader();
    if (stress == Stress::nesting) {
        // Calendars let blocks nest 32 deep; these go 30 deep, alarms in alarms.
        constexpr int depth = 30;
        qsizetype written = 0;
        // Counts what is already written plus the buffer, header included, so the file ends
        // shortly past bytes. Chunks over 1 MiB are written and emptied as in writeExport.
        for (int i = 0; written + out.size() < bytes; ++i) {
            appendLine(out, "BEGIN:VEVENT");
            appendLine(out, "UID:nested-" + QByteArray::number(i));
            appendLine(out, "DTSTART:20240115T100000Z");
            // Opens 30 VALARM blocks inside one another, each with a trigger of d + 1 minutes,
            // then closes all 30. With VCALENDAR and VEVENT that makes 32 open blocks at the
            // deepest point.
            for (int d = 0; d < depth; ++d)
                for (const QByteArray &line :
                     {QByteArray("BEGIN:VALARM"), "TRIGGER:-PT" + QByteArray::number(d + 1) + "M"})
                    appendLine(out, line);
            for (int d = 0; d < depth; ++d)
                appendLine(out, "END:VALARM");
            appendLine(out, "SUMMARY:Imbriqué " + QByteArray::number(i));
            appendLine(out, "END:VEVENT");
            if (out.size() > (1 << 20)) {
                if (file.write(out) != out.size())
                    return false;
                written += out.size();
                out.truncate(0);
            }
        }
    } else {
        constexpr int events = 4;
        // Four events share the byte budget, each carrying a line of about bytes / 4: 2,000,000
        // octets for an 8 MB file. The whole file is built in memory and written once.
        const QByteArray line = stressLine(stress, bytes / events);
        for (int i = 0; i < events; ++i) {
            appendLine(out, "BEGIN:VEVENT");
            appendLine(out, "UID:long-" + QByteArray::number(i));
            appendLine(out, "DTSTART:20240115T100000Z");
            // The folded shape goes through appendLine and becomes about 27,000 physical lines for
            // 2,000,000 octets. The others are appended raw with CRLF, as one physical line far
            // past 75 octets.
            if (stress == Stress::folded) {
                appendLine(out, line);
            } else {
                out += line;
                out += "\r\n";
            }
            appendLine(out, "END:VEVENT");
        }
    }
    appendLine(out, "END:VCALENDAR");
    return file.write(out) == out.size() && file.flush();
}

} // namespace sample
