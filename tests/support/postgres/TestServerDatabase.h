#pragma once
// A reserves database of its own on the tests' PostgreSQL server: created empty with the
// reserves schema (through the engine, as --create-db makes it), dropped at the end, with a
// plain libpq session for arranging rows and reading back what the plug-in wrote.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "support/ArrangedDatabase.h"

class TestServerDatabase : public ArrangedDatabase {
public:
    explicit TestServerDatabase(bool withSchema = true);
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase&) = delete;
    TestServerDatabase& operator=(const TestServerDatabase&) = delete;

    // The connection text for the plug-in's host (AppServer).
    const std::string& Server() const { return server_; }
    const std::string& Name() const { return name_; }

    void Exec(const std::string& sql) override;
    void Arrange(const std::string& sql) override;
    void RemoveHistoryCapture() override;
    std::vector<std::vector<std::string>> Rows(const std::string& sql) override;
    std::string Scalar(const std::string& sql) override;
    // The administrator's guide's GRANTs that let role work with the dialog on this database, one
    // statement each; those on the split history's tables where the database has them.
    std::vector<std::string> EngineerGrants(const std::string& role);
    // The README's grants for a role that proposes and reads, where splits need approval.
    std::vector<std::string> ProposerGrants(const std::string& role);

private:
    std::string admin_;
    std::string name_;
    std::string server_;
    PGconn* conn_ = nullptr;
};
