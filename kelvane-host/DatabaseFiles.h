#pragma once
// The reserves databases the demo host opens and creates: a given file, a new file with or
// without demo data, the database the settings name, and the demo database in the user's data
// folder.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

class ReservesDatabase;

// A file with content must already be a reserves database: it is opened as such and never given
// a schema, so a wrong file stays as it was. A missing or empty file gets the schema.
// Returns the opened database.
std::unique_ptr<ReservesDatabase> OpenOrCreateDatabase(const std::string& path);

// Creates a new database file; with demo data, a failure while filling removes the half-filled
// file again.
void CreateDatabaseFile(const std::string& path, bool demoData);

// The demo database in the user's data folder, created and filled on first start (announced on
// note); its path.
std::string PrepareDemoDatabase(std::ostream& note);

// The database the host starts on, checked by opening it: the one given (--db, a new file gets
// the schema), else the one the settings name (which must exist: a team's database that is not
// there is never made anew in its place), else the demo database. Raises naming what failed.
// With opened, a server's connection made for the check is handed there, for the session to go
// on with instead of connecting again (a file is opened anew: that costs nothing).
std::string StartDatabase(const std::optional<std::string>& given, std::ostream& note,
                          std::unique_ptr<ReservesDatabase>* opened = nullptr);
