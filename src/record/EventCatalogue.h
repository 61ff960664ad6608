#pragma once

#include <QString>
#include <span>
#include <string_view>

namespace qvt {

// What an event is: its fixed name (events.csv, the headless line, the
// journal), its severity as a syslog priority, and what it means in the
// operator's two languages. Code names an entry of the catalogue below, never
// a free string, so an event nobody listed does not compile.
struct EventKind
{
    enum Where {
        Record,   // a row of events.csv and a headless line
        LineOnly, // a headless line only: the state of the moment, not the run's story
    };
    std::string_view name;
    int priority; // 3 error, 4 warning, 5 notice, 6 info
    const char *polish;
    const char *english;
    Where where = Record;

    QString nameText() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    QString words(bool english) const;
};

namespace Event {

#define QVT_EVENT(id, name, priority, pl, en, ...) inline constexpr EventKind id{name, priority, pl, en __VA_OPT__(, ) __VA_ARGS__};
#include "EventList.inc"
#undef QVT_EVENT

} // namespace Event

// Every entry, in the order of EventList.inc.
std::span<const EventKind *const> eventCatalogue();
// The entry of a name; null for a name that is not in the catalogue.
const EventKind *findEvent(std::string_view name);
// The catalogue as the README's table (name, severity, English meaning).
QString eventCatalogueMarkdown();
// "error", "warning", "notice", "info".
const char *priorityName(int priority);

// Test runs: each event name goes, one per line, to a file in the folder
// QVT_EVENT_TRACE names, so a test can check that every name written is
// listed. Nothing happens without it.
void traceEventName(std::string_view name);

} // namespace qvt
