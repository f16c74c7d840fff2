#pragma once
// A yes-or-no question put on a terminal: the answer read as a line.
#include <iosfwd>

// Reads one line from in: true for "y", "Y", "yes" or "是", false for anything else or none.
bool AnsweredYes(std::istream& in);
