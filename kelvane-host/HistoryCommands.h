#pragma once
// The demo host's split-history commands, none needing a display: a unit's lineage as a table or
// CSV, the undo of a unit's newest recorded split, and adding the history's tables to a database
// made before them.
#include <iosfwd>
#include <optional>
#include <string>

// Prints the lineage of unit in the database at databasePath: a table, or CSV with csv. A unit
// the database knows nothing of is said on err and gives kExitFailure.
int PrintLineage(const std::string& databasePath, const std::string& unit, bool csv,
                 std::ostream& out, std::ostream& err);

// Saves the reviewer's report of unit's lineage (every split and manual change, each with its
// sign-off block) as a PDF file at pdfPath, whole or not at all. Needs a GUI application object
// (the offscreen platform will do), no display. A unit unknown to the database gives
// kExitFailure and writes nothing.
int SaveLineageReport(const std::string& databasePath, const std::string& unit,
                      const std::string& pdfPath, std::ostream& out, std::ostream& err);

// Undoes the newest recorded split with unit as source: first lists the rows it will restore and
// remove, with their values; with dryRun stops there, writing nothing; with askFirst asks on in
// and undoes only after "y". Says what it did; a refusal or a "no" gives kExitFailure.
int UndoNewestSplit(const std::string& databasePath, const std::string& unit, bool dryRun,
                    bool askFirst, const std::optional<std::string>& reason, std::istream& in, std::ostream& out, std::ostream& err);

// Adds the split history's tables to the database at databasePath, if it lacks them.
int UpgradeDatabase(const std::string& databasePath, std::ostream& out);
// Checks the split history's chain of seals (history/VerifyHistory.h), with head also that it is
// still there; "完整" with the count and the head, or the first record that does not match, exit 1.
// Sets a rule of the database's policy (history/Policy.h), "reason=off|optional|required", and
// says what it is now; the policy as it stands with rule empty.
int SetPolicy(const std::string& databasePath, const std::string& rule, std::ostream& out);
int ShowPolicy(const std::string& databasePath, std::ostream& out);
int VerifyHistoryChain(const std::string& databasePath, const std::optional<std::string>& head,
                       std::ostream& out, std::ostream& err);
