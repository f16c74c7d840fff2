/*
 * Turns start-up lines of the form NAME=value into the process-wide system information record. The
 * parser cuts each line at its first equals sign, trims the name and compares it without regard to
 * case; lines without the sign and unknown names are skipped. The dialog base class only passes
 * its parent on.
 */
#include "host/zelPublic70.h"

#include <cctype>
#include <string_view>

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Parameter names are not case-sensitive, as in the host's string lists.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

TSysInfoRec& ParamsToSysInfoRec(const TStringList& params) {
    // One object for the whole process: a later call changes what earlier callers see through
    // their reference.
    static TSysInfoRec record;
    for (const std::string& line : params) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view name = Trimmed(std::string_view(line).substr(0, equals));
        // Only the name is trimmed, so "AppTitle= X" keeps its leading space.
        std::string_view value = std::string_view(line).substr(equals + 1);
        // Lines read from a Windows file keep their carriage return.
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        if (SameName(name, "AppServer")) {
            record.AppServer = value;
        } else if (SameName(name, "AppTitle")) {
            record.AppTitle = value;
        }
    }
    return record;
}

Tfm_ClassBase::Tfm_ClassBase(QWidget* parent) : QDialog(parent) {}
