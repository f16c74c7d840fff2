#pragma once
// A host data module that runs on the real database but records every statement, can answer a
// query with empty text, and can fail a chosen data-changing statement.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

class ScriptedHost : public Tdm_Data {
public:
    // An answer of its own for a query (empty text: "nothing came back"); nullopt for the real one.
    std::function<std::optional<QString>(const std::string& sql)> answer;
    // 1-based number of the SqlCommand call that fails; 0 for none.
    int failCommand = 0;

    std::vector<std::string> queries;
    std::vector<std::string> commands;

    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        queries.push_back(sql);
        if (answer)
            if (std::optional<QString> own = answer(sql)) return own->toStdString();
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }

    // A batch is answered query by query, each as RunSQLUtf8 above answers it.
    std::vector<std::string> RunSQLBatchUtf8(std::int32_t contextNo,
                                             const std::vector<std::string>& sqls, bool flag,
                                             ReservesDatabase::AlsoAsk) override {
        std::vector<std::string> packets;
        for (const std::string& sql : sqls) packets.push_back(RunSQLUtf8(contextNo, sql, flag));
        return packets;
    }

    void SqlCommand(const std::string& sql) override {
        commands.push_back(sql);
        if (failCommand == static_cast<int>(commands.size()))
            throw std::runtime_error("injected failure");
        Tdm_Data::SqlCommand(sql);
    }
};

// The split's own statements among commands: those that write the split's record (into the
// history's AJCL49 tables) left out.
inline std::vector<std::string> SplitStatementsOf(const std::vector<std::string>& commands) {
    std::vector<std::string> split;
    for (const std::string& command : commands)
        if (command.rfind("Insert into AJCL49", 0) != 0 &&
            command.rfind("Call KELVANE_HISTORY.", 0) != 0)
            split.push_back(command);
    return split;
}
