// libpq's multi-line messages as one line.
#include "database/postgres/PostgresMessageText.h"

namespace database::postgres {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    bool blank = false;      // a blank is pending between two words of a line
    bool lineBreak = false;  // a line ended after some text
    for (char c : text) {
        if (c == '\n') {
            lineBreak = !line.empty();
            blank = false;
        } else if (IsBlank(c)) {
            blank = true;
        } else {
            if (lineBreak) {
                // A sentence's own end, or a colon that leads to the next line, stays alone.
                if (std::string_view(";.?!:").find(line.back()) == std::string_view::npos)
                    line += ';';
                line += ' ';
            } else if (blank && !line.empty()) {
                line += ' ';
            }
            lineBreak = blank = false;
            line += c;
        }
    }
    return line;
}

}  // namespace database::postgres
