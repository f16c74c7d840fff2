#pragma once
// The reserves databases the demo host opens and creates: a given file, a new file with or
// without demo data, and the demo database in the user's data folder.
#include <string>

// A file with content must already be a reserves database: it is opened as such and never given
// a schema, so a wrong file stays as it was. A missing or empty file gets the schema.
void OpenOrCreateDatabase(const std::string& path);

// Creates a new database file; with demo data, a failure while filling removes the half-filled
// file again.
void CreateDatabaseFile(const std::string& path, bool demoData);

// The demo database in the user's data folder, created and filled on first start; its path.
std::string PrepareDemoDatabase();
