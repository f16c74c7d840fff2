/*
 * Turns one input line into a yes by exact comparison.
 */
#include "kelvane-host/TerminalAnswer.h"

#include <istream>
#include <string>

bool AnsweredYes(std::istream& in) {
    std::string answer;
    std::getline(in, answer);
    // Nothing is trimmed or case-folded: "YES" and "y " give false.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}
