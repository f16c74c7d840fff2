#pragma once
// The reserves database on SQLite, speaking enough of Oracle's dialect that the plug-in's
// statements, sent as text, give Oracle's results:
//  - LPAD and TO_CHAR with Oracle's rules, a one-row view dual with a column sysdate (local time),
//    case-sensitive LIKE;
//  - in a data-changing statement every empty literal '' means NULL, as Oracle stores empty text;
//  - STRICT tables, so '70.35' is stored as a number and 'abc' in a number column fails.
#include <string>
#include <string_view>

struct sqlite3;

class ReservesDatabase {
public:
    enum class OpenMode {
        Existing,     // the file must exist and hold the reserves schema
        CreateEmpty,  // the file must not exist; it gets the schema and no rows
        OpenOrCreate  // a missing or empty file gets the schema
    };

    ReservesDatabase(const std::string& path, OpenMode mode);
    ~ReservesDatabase();
    ReservesDatabase(const ReservesDatabase&) = delete;
    ReservesDatabase& operator=(const ReservesDatabase&) = delete;

    // A query's result as an XML data packet; field names are the column names or aliases.
    std::string QueryPacket(const std::string& sql);
    // Exactly one data-changing statement; empty literals are stored as NULL.
    void Execute(const std::string& sql);

    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    void CreateSchema();
    sqlite3* Handle() { return db_; }
    const std::string& Path() const { return path_; }

private:
    void CheckSchema();
    std::string path_;
    sqlite3* db_ = nullptr;
};

// The statement with every empty literal '' outside comments and identifiers replaced by NULL.
std::string EmptyLiteralsToNull(std::string_view sql);

// Fills a database that has the schema with the demo data set.
void LoadDemoData(ReservesDatabase& db);
