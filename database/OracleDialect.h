#pragma once
// The parts of Oracle's dialect that the client supplies, whatever the engine behind it.
#include <string>
#include <string_view>

// The statement with every empty literal '' outside comments and identifiers replaced by NULL:
// Oracle stores an empty text as null.
std::string EmptyLiteralsToNull(std::string_view sql);

// The text Oracle gives a number: integers in decimal, other reals in their shortest
// round-trip form.
std::string NumberText(double value);

// A character that continues an unquoted identifier or keyword (letters, digits, _, $, and every
// byte of a non-ASCII character).
bool IsIdentifierChar(char c);
