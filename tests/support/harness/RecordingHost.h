#pragma once
// A data module that records what the plug-in starts writing (transactions begun, changes sent),
// kept beyond the module's life, so that a test can say nothing was sent.
#include <string>
#include <vector>

#include "host/zelDataMod70.h"

struct Writes {
    int transactions = 0;
    std::vector<std::string> commands;
};

class RecordingHost : public Tdm_Data {
public:
    explicit RecordingHost(Writes& writes) : writes_(writes) {}
    void StartTransaction() override {
        ++writes_.transactions;
        Tdm_Data::StartTransaction();
    }
    void SqlCommand(const std::string& sql) override {
        writes_.commands.push_back(sql);
        Tdm_Data::SqlCommand(sql);
    }

private:
    Writes& writes_;
};
