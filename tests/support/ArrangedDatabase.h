#pragma once
// What every test reserves database offers, the SQLite file and the server's database alike: raw
// statements and queries beside the engine, and the rows a test arranges, written once for both.
#include <string>
#include <vector>

class ArrangedDatabase {
public:
    virtual ~ArrangedDatabase() = default;

    virtual void Exec(const std::string& sql) = 0;
    // Every row of a query, each value as text; NULL reads as "<null>".
    virtual std::vector<std::vector<std::string>> Rows(const std::string& sql) = 0;
    virtual std::string Scalar(const std::string& sql) = 0;
    // One statement of the test's arrangement, made as the database's administrator would past
    // its history's triggers (a load before the history starts, a record planted): the capture of
    // changes made outside the plug-in does not record it and the history's guards let it through
    // (Exec's statements meet both, as any tool's do).
    virtual void Arrange(const std::string& sql) { Exec(sql); }

    // The database as one made before it wrote its split history itself: its history tables are
    // written by the client (the capture's triggers, procedures and open-record table gone).
    virtual void RemoveHistoryCapture() = 0;
    // The database as one made before the split history: the reserves tables alone.
    void RemoveHistory();

    // An oil/gas field, listed for the year 2007 in AJCL43OA unless told otherwise.
    void AddField(const std::string& id, const std::string& name, bool inAjcl43oa = true);
    void AddUnit(const std::string& unitId, const std::string& fieldId,
                 const std::string& blockName = "区块");
    // Nine quantities as SQL literals or NULL, e.g. "100" or "NULL".
    void AddReserves(const std::string& unitId, const std::string& fieldId, const std::string& year,
                     const std::vector<std::string>& quantities,
                     const std::string& sourceUnitId = "");
};
