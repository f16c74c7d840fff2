#pragma once
// How long a writer waits for another connection's write transaction (SQLite's busy timeout) or
// another session's lock (a server's lock_timeout) to end before the commit gives up with "busy". Tests that must see the wait run out shorten it through
// KELVANE_BUSY_TIMEOUT_MS; a value that is not a whole number of milliseconds in range is refused,
// not replaced, so that a mistyped setting never changes the wait unnoticed.
namespace database {

inline constexpr int kDefaultBusyTimeoutMs = 5000;
inline constexpr int kMaxBusyTimeoutMs = 600000;  // ten minutes
inline constexpr const char* kBusyTimeoutVariable = "KELVANE_BUSY_TIMEOUT_MS";

// The wait that text, the variable's value, sets: the default when text is null or empty.
// Raises database::DatabaseError naming the variable and the accepted range otherwise.
int BusyTimeoutFromText(const char* text);

// The wait the environment sets.
int BusyTimeoutMs();

}  // namespace database
