/*
 * Builds a single table of every event kind from EventList.inc and answers questions over it:
 * lookup by name, severity words, and a Markdown table for the README. When a trace folder is set,
 * it also appends each event name used to a file for the process.
 */
#include "EventCatalogue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <unistd.h>

namespace qvt {

namespace {

// Each QVT_EVENT line of the list becomes a pointer to the matching Event constant, in the list's
// order.
constexpr auto Catalogue = std::to_array<const EventKind *>({
#define QVT_EVENT(id, ...) &Event::id,
#include "EventList.inc"
#undef QVT_EVENT
});

} // namespace

QString EventKind::words(bool inEnglish) const
{
    return QString::fromUtf8(inEnglish ? english : polish);
}

std::span<const EventKind *const> eventCatalogue()
{
    return Catalogue;
}

// A linear search: the first entry whose name matches is returned, null when none matches.
const EventKind *findEvent(std::string_view name)
{
    for (const EventKind *e : Catalogue)
        if (e->name == name)
            return e;
    return nullptr;
}

const char *priorityName(int priority)
{
    // Only 3, 4 and 5 have their own names; 6 and any other number read as "info".
    switch (priority) {
    case 3: return "error";
    case 4: return "warning";
    case 5: return "notice";
    default: return "info";
    }
}

QString eventCatalogueMarkdown()
{
    QStringList lines{QStringLiteral("| event | severity | in events.csv | meaning |"), QStringLiteral("|---|---|---|---|")};
    for (const EventKind *e : Catalogue)
        lines << QStringLiteral("| `%1` | %2 | %3 | %4 |")
                     .arg(e->nameText(), QLatin1String(priorityName(e->priority)),
                          e->where == EventKind::Record ? QStringLiteral("yes") : QStringLiteral("no"), e->words(true));
    return lines.join(QLatin1Char('\n'));
}

void traceEventName(std::string_view name)
{
    // Read once, on the first call, so changing the variable afterwards has no effect; unset or
    // empty means no trace is written.
    static const QString folder = qEnvironmentVariable("QVT_EVENT_TRACE");
    if (folder.isEmpty())
        return;
    // One file per process id, opened and appended on every call, so test processes running at
    // once do not share a file.
    QFile f(QDir(folder).absoluteFilePath(QStringLiteral("events-%1.txt").arg(::getpid())));
    if (f.open(QIODevice::Append))
        f.write(QByteArray(name.data(), qsizetype(name.size())) + '\n');
}

} // namespace qvt
