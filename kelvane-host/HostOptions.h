#pragma once
// The demo host's command line: its options, their usage text and its exit codes.
#include <optional>
#include <stdexcept>
#include <string>

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitPlugInResult = 3,  // the plug-in returned something other than 1
    kExitNoDisplay = 4,     // a window was needed and no display could be reached
};

// The usage text, as --help prints it.
extern const char* const kUsage;
// The usage text for the user's locale (LC_ALL, else LC_MESSAGES, else LANG): in Chinese, and
// outside a Chinese locale with an English line under each option.
std::string UsageText();
// The line under a wrong command line's message, pointing to --help (with an English line outside
// a Chinese locale).
std::string UsageHint();
// What --version prints: the program and the release it belongs to, its copyright and licence.
std::string VersionText();

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::optional<std::string> db;
    std::optional<std::string> createDb;
    std::optional<std::string> unit;
    std::optional<std::string> plugin;
    std::optional<std::string> screenshot;
    std::optional<std::string> packet;      // --packet SQL: the query's packet to standard output
    std::optional<std::string> showPacket;  // --show-packet FILE: a packet file as tables
    std::optional<std::string> history;     // --history UNIT: the unit's split lineage
    std::optional<std::string> undoSplit;   // --undo-split UNIT: undo its newest recorded split
    std::optional<std::string> pdf;         // with --history or --report: the report as PDF
    bool csv = false;                       // with --history: as CSV
    bool dryRun = false;                    // with --undo-split: show what it would do, only
    bool yes = false;                       // with --undo-split: do not ask on a terminal
    bool upgradeDb = false;                 // --upgrade-db: add the split history's tables
    bool verifyHistory = false;             // --verify-history: check the history's chain
    std::optional<std::string> head;        // with --verify-history: a head printed before
    std::optional<std::string> reason;      // with --undo-split: why
    std::optional<std::string> setPolicy;   // --set-policy RULE=VALUE (also with --create-db)
    bool showPolicy = false;                // --show-policy
    bool pending = false;                   // --pending: the proposals that wait
    std::optional<std::string> approveSplit;  // --approve-split N: apply waiting proposal N
    std::optional<std::string> rejectSplit;   // --reject-split N: reject it (with --reason)
    bool report = false;                    // --report: the period's splits per field
    std::optional<std::string> field;       // with --report: one field (YQT_ID)
    std::optional<std::string> from, to;    // with --report: the days, YYYY-MM-DD, included
    bool demoData = false;
    bool help = false;
    bool version = false;
};

// Accepts "--name value" and "--name=value"; raises UsageError for a wrong command line.
Options ParseOptions(int argc, char** argv);
