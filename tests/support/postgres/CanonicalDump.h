#pragma once
// The reserves tables of a database in one canonical text, whatever engine keeps them: rows
// sorted, NULL as <null>, every number in its shortest round-trip form. Equal dumps, equal
// stored reserves.
#include <string>

class TestServerDatabase;

std::string CanonicalDump(const std::string& sqlitePath);
std::string CanonicalDump(TestServerDatabase& server);
