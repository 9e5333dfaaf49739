// Parse time and peak memory of our iCalendar reader on export-sized files, next to libical's when installed.
// Each measurement runs in a fresh child process (this binary re-executed with --child), so one parser's
// allocations never lower or raise another's high-water mark.

#include "SampleExport.h"

#include <ICCalendarReader.h>

#ifdef KOVELA_HAVE_LIBICAL
#include <libical/ical.h>
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

// The reader names the parent passes to a child after --child and the child compares; they also
// label warnings.
constexpr const char *kovelaName = "kovela";
constexpr const char *libicalName = "libical";

// One child's measurement. The parent parses it back from the four numbers the child prints, in
// this field order.
struct Figures
{
    qint64 nanoseconds = 0;
    qint64 cpuNanoseconds = 0; // user + system: what other load on the machine does not stretch
    // Growth of the resident high-water mark over the child's baseline, in KiB.
    qint64 peakKiB = 0;
    // Events the reader found, or -1 when our reader's finish() gave no calendar.
    qint64 events = 0;
};

// VmHWM: the resident high-water mark of this process, in KiB.
qint64 highWaterKiB()
{
    // Without /proc, or without a VmHWM line, this answers 0, so peaks and memory columns read 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 cpuNanoseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // getrusage reports seconds and microseconds; both are scaled to nanoseconds before user and
    // system time are summed.
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1'000'000'000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Times one parse and takes the peak right after it, before the result is freed.
class Stopwatch
{
public:
    // CPU time is read before the wall timer starts, and stop reads wall time first, so neither
    // timing includes the other reading.
    explicit Stopwatch(qint64 baselineKiB) : m_baselineKiB(baselineKiB), m_cpuStart(cpuNanoseconds())
    {
        m_timer.start();
    }
    Figures stop(qint64 events) const
    {
        const qint64 wall = m_timer.nsecsElapsed();
        // The high-water mark never falls within a process, so subtracting the baseline leaves the
        // growth since the child began.
        return {wall, cpuNanoseconds() - m_cpuStart, highWaterKiB() - m_baselineKiB, events};
    }

private:
    qint64 m_baselineKiB;
    qint64 m_cpuStart;
    QElapsedTimer m_timer;
};

// The child: parses one file once and prints "nanoseconds cpu-nanoseconds peak-KiB events".
int runChild(const QString &reader, const QString &path)
{
    // Taken before the file is read, so the file's bytes count in the peak equally for either
    // reader.
    const qint64 baseline = highWaterKiB();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    Figures figures;
    if (reader == QLatin1String(kovelaName)) {
        const Stopwatch stopwatch(baseline);
        // As the importer does: the bytes stay in memory while the reader unfolds and decodes them a few
        // kilobytes at a time.
        ICCalendarReader calendarReader(bytes.size());
        calendarReader.appendUtf8(bytes);
        const std::optional<ICalendar> calendar = calendarReader.finish();
        // A failed parse becomes -1, which the parent's count check then reports.
        figures = stopwatch.stop(calendar ? qint64(calendar->events.size()) : -1);
    }
#ifdef KOVELA_HAVE_LIBICAL
    else if (reader == QLatin1String(libicalName)) {
        const Stopwatch stopwatch(baseline);
        // QByteArray's data is NUL-terminated, which this string parser needs.
        icalcomponent *calendar = icalparser_parse_string(bytes.constData());
        qint64 events = 0;
        for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            ++events;
        // The figures are taken before the tree is freed, so its memory is in the peak and the
        // VEVENT walk is in the time.
        figures = stopwatch.stop(events);
        icalcomponent_free(calendar);
    }
#endif
    else {
        std::fprintf(stderr, "unknown reader %s\n", qPrintable(reader));
        // Exit code 2 marks a child failure; the parent treats any non-zero exit as a failed
        // measurement.
        return 2;
    }
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(figures.nanoseconds),
                static_cast<long long>(figures.cpuNanoseconds), static_cast<long long>(figures.peakKiB),
                static_cast<long long>(figures.events));
    return 0;
}

// Best times and highest peak over `runs` children.
std::optional<Figures> measure(const QString &reader, const QString &path, int runs)
{
    std::optional<Figures> best;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        // The child's messages go straight to this process's stderr, while its stdout is kept for
        // the figures.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), reader, path});
        // Waits with no time limit. A crash, a non-zero exit or output without four fields fails
        // the whole measurement, and the caller then stops the benchmark.
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "%s failed on %s\n", qPrintable(reader), qPrintable(path));
            return std::nullopt;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4)
            return std::nullopt;
        const Figures figures{fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toLongLong(),
                              fields[3].toLongLong()};
        if (!best) {
            best = figures;
            continue;
        }
        // The minimum of each time and the maximum peak are taken independently, so the best
        // figures may come from different runs. The event count stays that of the first run.
        best->nanoseconds = std::min(best->nanoseconds, figures.nanoseconds);
        best->cpuNanoseconds = std::min(best->cpuNanoseconds, figures.cpuNanoseconds);
        best->peakKiB = std::max(best->peakKiB, figures.peakKiB);
    }
    return best;
}

// Other work on the machine stretches wall-clock times; say so rather than let the figures mislead.
void noteLoad()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return;
    // The first field of /proc/loadavg is the one-minute load average; on 8 CPUs the note appears
    // above 4.0.
    const double load = loadavg.readAll().split(' ').value(0).toDouble();
    const int cpus = QThread::idealThreadCount();
    if (load > cpus / 2.0)
        std::printf("Note: load average %.1f on %d CPUs; wall-clock times are inflated and noisy.\n", load, cpus);
}

double seconds(qint64 nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e9;
}
double mebibytes(qint64 kib)
{
    return static_cast<double>(kib) / 1024.0;
}

void warnOnCount(const char *reader, const Figures &f, int expected)
{
    // Compares the events found with the count written. A reader that finds 9,999 of 10,000
    // events, or fails (-1), is flagged, but its row still stands.
    if (f.events != expected)
        std::printf("  warning: %s found %lld events, %d written\n", reader, static_cast<long long>(f.events),
                    expected);
}

// The goal on export-sized files, measured side by side with libical.
constexpr double speedGoal = 5.0;
// A ratio of peaks, Kovela's over libical's: 0.40 means at most 40 % of libical's peak.
constexpr double memoryGoal = 0.40;

// For each shape and each size, writes the file, measures our reader and, when libical is built
// in, libical on the same file, then prints one row. Any write or measurement failure returns 1 at
// once.
int runBenchmark(const QList<int> &sizes, const QList<sample::Shape> &shapes, int runs, const QString &folder)
{
    std::printf("iCalendar reader: best of %d runs; memory is the peak resident size above the process's "
                "baseline.\n",
                runs);
    std::printf("Kovela: the bytes through ICCalendarReader::appendUtf8, then finish().");
#ifdef KOVELA_HAVE_LIBICAL
    std::printf(" libical %s: icalparser_parse_string + a walk of the VEVENTs.\n", ICAL_VERSION);
    std::printf("Times are wall-clock; \"cpu\" is the speed-up in user + system time.\n\n");
    std::printf("Plain: export-like events; rich: 8 to 17 attendees, three alarms, descriptions of 6 to 12 "
                "paragraphs.\n\n");
    std::printf("%5s %8s %8s | %9s %9s %8s %6s | %10s %11s %8s\n", "shape", "events", "file MB", "Kovela s",
                "libical s", "speed-up", "cpu", "Kovela MiB", "libical MiB", "memory");
#else
    std::printf(" libical is not installed: no comparison.\n\n");
    std::printf("%5s %8s %8s | %9s %9s | %10s\n", "shape", "events", "file MB", "Kovela s", "cpu s", "Kovela MiB");
#endif
    // Flushing makes rows appear as they are measured, even when stdout is a pipe.
    std::fflush(stdout);

#ifdef KOVELA_HAVE_LIBICAL
    QStringList missed;
    bool goalChecked = false;
#endif
    for (const sample::Shape shape : shapes)
        for (int size : sizes) {
            const char *shapeName = shape == sample::Shape::rich ? "rich" : "plain";
            // Names such as export-rich-10000.ics tell what a file kept with --dir holds.
            const QString path =
                QDir(folder).filePath(QStringLiteral("export-%1-%2.ics").arg(QLatin1String(shapeName)).arg(size));
            if (!sample::writeExport(path, size, shape)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            // Decimal megabytes of the file as written.
            const double megabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
            const std::optional<Figures> ours = measure(QLatin1String(kovelaName), path, runs);
            if (!ours)
                return 1;
#ifdef KOVELA_HAVE_LIBICAL
            const std::optional<Figures> theirs = measure(QLatin1String(libicalName), path, runs);
            if (!theirs)
                return 1;
            // libical's time over ours, each divisor held at no less than 1 ns: libical at 2.0 s
            // against ours at 0.4 s gives 5.0x, just meeting speedGoal.
            const double speedUp = seconds(theirs->nanoseconds) / std::max(seconds(ours->nanoseconds), 1e-9);
            const double cpuSpeedUp = seconds(theirs->cpuNanoseconds) / std::max(seconds(ours->cpuNanoseconds), 1e-9);
            // Our peak over libical's, libical's held at no less than 1 KiB: 40 MiB against 100
            // MiB gives 0.40, just meeting memoryGoal.
            const double memory =
                static_cast<double>(ours->peakKiB) / static_cast<double>(std::max<qint64>(theirs->peakKiB, 1));
            std::printf("%5s %8d %8.1f | %9.3f %9.3f %7.1fx %5.1fx | %10.1f %11.1f %7.2fx\n", shapeName, size,
                        megabytes, seconds(ours->nanoseconds), seconds(theirs->nanoseconds), speedUp, cpuSpeedUp,
                        mebibytes(ours->peakKiB), mebibytes(theirs->peakKiB), memory);
            warnOnCount(libicalName, *theirs, size);
            // The goal is set on export-sized files; the smallest one mostly measures start-up costs.
            if (size >= 10000) {
                // When every size is below 10,000, no goal line is printed at all.
                goalChecked = true;
                if (speedUp < speedGoal || memory > memoryGoal)
                    missed << QStringLiteral("%1 %2").arg(QLatin1String(shapeName)).arg(size);
            }
#else
            // Without libical, the row shows our wall and CPU seconds instead of ratios.
            std::printf("%5s %8d %8.1f | %9.3f %9.3f | %10.1f\n", shapeName, size, megabytes,
                        seconds(ours->nanoseconds), seconds(ours->cpuNanoseconds), mebibytes(ours->peakKiB));
#endif
            warnOnCount(kovelaName, *ours, size);
            std::fflush(stdout);
        }
    std::printf("\n");
    noteLoad();
#ifdef KOVELA_HAVE_LIBICAL
    if (goalChecked)
        std::printf(
            "Goal on 10,000 events and more: speed-up >= %.1fx and memory <= %.2fx: %s\n", speedGoal, memoryGoal,
            missed.isEmpty() ? "met" : qPrintable(QStringLiteral("missed on ") + missed.join(QStringLiteral(", "))));
#endif
    return 0;
}

// Time per megabyte of files shaped to cost more than their size if any step of the reader were not
// linear (long lines, many parameters, many rule parts, deep nesting, long folded lines).
int runStress(const QList<int> &megabytes, const QList<sample::Stress> &stresses, int runs, const QString &folder)
{
    std::printf("iCalendar reader on unusual shapes: best of %d runs; the time per MB stays flat when the reader is "
                "linear in the file's size.\n\n",
                runs);
    std::printf("%10s %8s | %9s %9s | %10s\n", "shape", "file MB", "Kovela s", "s per MB", "Kovela MiB");
    std::fflush(stdout);
    for (const sample::Stress stress : stresses)
        for (int size : megabytes) {
            const QString path = QDir(folder).filePath(
                QStringLiteral("stress-%1-%2MB.ics").arg(QLatin1String(sample::stressName(stress))).arg(size));
            // Sizes are decimal: 4 asks for 4,000,000 octets. Rows use the file's actual size,
            // which can differ slightly.
            if (!sample::writeStress(path, qsizetype(size) * 1'000'000, stress)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            const double fileMegabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
            const std::optional<Figures> ours = measure(QLatin1String(kovelaName), path, runs);
            if (!ours)
                return 1;
            // Seconds per megabyte is the figure to compare across sizes of one shape.
            std::printf("%10s %8.1f | %9.3f %9.4f | %10.1f\n", sample::stressName(stress), fileMegabytes,
                        seconds(ours->nanoseconds), seconds(ours->nanoseconds) / fileMegabytes,
                        mebibytes(ours->peakKiB));
            std::fflush(stdout);
        }
    std::printf("\n");
    noteLoad();
    return 0;
}

// A comma-separated list of non-negative counts, or nothing when an item is not one.
std::optional<QList<int>> counts(const QString &text)
{
    // An empty text splits into one empty item, which fails toInt, so an empty list is refused.
    // Zero is accepted and, for --sizes, writes a calendar with no events.
    QList<int> values;
    for (const QString &item : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = item.toInt(&ok);
        if (!ok || value < 0) {
            std::fprintf(stderr, "not a count: %s\n", qPrintable(item));
            return std::nullopt;
        }
        values << value;
    }
    return values;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Child mode is recognised before the parser runs, since --child is not a declared option. It
    // needs exactly a reader name and a path after it.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return runChild(arguments[2], arguments[3]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Parse time and peak memory of the iCalendar reader."));
    parser.addHelpOption();
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("Event counts, comma-separated."),
                                         QStringLiteral("list"), QStringLiteral("1000,10000,100000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per file and reader."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Write the files into this folder and keep them."),
                                       QStringLiteral("folder"));
    const QCommandLineOption shapesOption(QStringLiteral("shapes"),
                                          QStringLiteral("Event shapes, comma-separated: plain, rich."),
                                          QStringLiteral("list"), QStringLiteral("plain,rich"));
    const QCommandLineOption stressOption(
        QStringLiteral("stress"),
        QStringLiteral(
            "Instead of exports, files of these shapes, comma-separated: long-lines, parameters, rule-parts, "
            "nesting, folded, or all."),
        QStringLiteral("list"));
    const QCommandLineOption megabytesOption(
        QStringLiteral("megabytes"), QStringLiteral("File sizes of the --stress shapes in MB, comma-separated."),
        QStringLiteral("list"), QStringLiteral("1,2,4,8,16,32"));
    parser.addOptions({sizesOption, runsOption, dirOption, shapesOption, stressOption, megabytesOption});
    parser.process(app);

    const std::optional<QList<int>> sizes = counts(parser.value(sizesOption));
    const std::optional<QList<int>> megabytes = counts(parser.value(megabytesOption));
    if (!sizes || !megabytes)
        return 1;
    QList<sample::Stress> stresses;
    // "all" matches every entry and adds all five shapes; a shape named twice is run twice.
    if (parser.isSet(stressOption)) {
        for (const QString &text : parser.value(stressOption).split(QLatin1Char(','))) {
            bool known = false;
            for (const sample::StressName &entry : sample::stressNames) {
                if (text == QLatin1String("all") || text == QLatin1String(entry.name)) {
                    stresses << entry.stress;
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "not a shape: %s\n", qPrintable(text));
                return 1;
            }
        }
    }
    QList<sample::Shape> shapes;
    for (const QString &text : parser.value(shapesOption).split(QLatin1Char(','))) {
        if (text == QLatin1String("plain"))
            shapes << sample::Shape::plain;
        else if (text == QLatin1String("rich"))
            shapes << sample::Shape::rich;
        else {
            std::fprintf(stderr, "not a shape: %s\n", qPrintable(text));
            return 1;
        }
    }
    bool runsOk = false;
    const int runs = parser.value(runsOption).toInt(&runsOk);
    // Runs must be a whole number of at least 1, since measure takes the best of them.
    if (!runsOk || runs < 1) {
        std::fprintf(stderr, "not a run count: %s\n", qPrintable(parser.value(runsOption)));
        return 1;
    }

    // With --dir the files stay in that folder after the run. Otherwise a temporary folder holds
    // them and is removed when main returns.
    if (parser.isSet(dirOption)) {
        const QString folder = parser.value(dirOption);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
            return 1;
        }
        // --stress replaces the export benchmark: sizes and shapes are still checked, but then go
        // unused.
        return stresses.isEmpty() ? runBenchmark(*sizes, shapes, runs, folder)
                                  : runStress(*megabytes, stresses, runs, folder);
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    return stresses.isEmpty() ? runBenchmark(*sizes, shapes, runs, folder.path())
                              : runStress(*megabytes, stresses, runs, folder.path());
}
