#pragma once
// A host data module that counts its exchanges with the database: each query alone is one, a
// batch of queries is one, as a server answers it (a SQLite file has no proxy to count them).
#include <cstdint>
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

class RoundTripCountingHost : public Tdm_Data {
public:
    std::string RunSQLUtf8(std::int32_t contextNo, const std::string& sql, bool flag) override {
        if (!inBatch_) ++roundTrips;
        return Tdm_Data::RunSQLUtf8(contextNo, sql, flag);
    }
    std::vector<std::string> RunSQLBatchUtf8(std::int32_t contextNo,
                                             const std::vector<std::string>& sqls, bool flag,
                                             ReservesDatabase::AlsoAsk also) override {
        ++roundTrips;
        inBatch_ = true;
        std::vector<std::string> packets = Tdm_Data::RunSQLBatchUtf8(contextNo, sqls, flag, also);
        inBatch_ = false;
        return packets;
    }
    int roundTrips = 0;

private:
    bool inBatch_ = false;
};
