#pragma once
// A reserves database in a temporary folder, with raw SQLite access for arranging rows and for
// reading back what the plug-in wrote.
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "support/ArrangedDatabase.h"

struct sqlite3;

class TestDatabase : public ArrangedDatabase {
public:
    TestDatabase();  // a new file with the reserves schema and no rows
    ~TestDatabase();

    const std::string& Path() const { return path_; }
    void Exec(const std::string& sql) override;
    void Arrange(const std::string& sql) override;
    void RemoveHistoryCapture() override;
    std::vector<std::vector<std::string>> Rows(const std::string& sql) override;
    std::string Scalar(const std::string& sql) override;
    // The whole content of the reserves tables, and of the split history when the file keeps one,
    // in a stable order: equal dumps, equal databases.
    std::string Dump();
    // The reserves tables' rows, each value with its storage class and its exact bytes (a float's
    // bits), sorted: equal dumps, the same values byte for byte, wherever the rows are stored.
    std::string ExactReservesDump();

private:
    QTemporaryDir dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};
