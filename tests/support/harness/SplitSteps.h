#pragma once
// The split's steps run without the dialog: numbering, working set and commit against a real
// reserves database through a scripted host, with the datasets the dialog would hold. The steps
// are called the way the dialog's handlers call them, so a test can arrange one step's input
// directly and read what the step sent and wrote.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ClientDataSet.h"
#include "platform/Conversions.h"
#include "split/Commit.h"
#include "split/Numbering.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"
#include "support/DecimalSeparatorScope.h"
#include "support/DecimalSeparatorScope.h"
#include "support/harness/ScriptedHost.h"
#include "support/harness/TestDatabase.h"

class SplitStepsTest : public ::testing::Test {
protected:
    void SetUp() override { host.Connect(db.Path()); }

    std::int32_t ContextNo() { return host.ContextRec()->QueryContextNo; }

    // The generate press's numbering for year; the IDs in list order. ok tells whether every
    // query was answered.
    std::vector<std::string> Number(int count, const std::string& year, bool* ok = nullptr) {
        std::vector<std::string> ids;
        const bool answered = split::NumberNewUnits(
            host, ContextNo(), cdsnew, source, [year] { return year; }, count,
            [&ids](const std::string& id) { ids.push_back(id); });
        if (ok) *ok = answered;
        return ids;
    }

    // The source rows ordered for year (by default the year of the last generation).
    bool LoadWorkingSet(const std::string& year = "") {
        if (!year.empty()) loadedYear = year;
        return split::LoadWorkingSet(host, ContextNo(), cdsnew, workingSet, source, loadedYear,
                                     snapshot);
    }

    // The old-value edits as the generate press leaves them: the working set's first row.
    std::vector<std::string> OldValues() {
        std::vector<std::string> values;
        for (const char* column : split::OldValueColumns())
            values.push_back(workingSet.FieldByName(column).AsString());
        return values;
    }

    // The whole generate press: number, load the source rows, append one row per new unit.
    std::vector<std::string> Generate(int count, const std::string& year) {
        std::vector<std::string> ids = Number(count, year);
        EXPECT_TRUE(LoadWorkingSet(year));
        oldValues = OldValues();
        split::AppendNewUnitRows(workingSet, std::to_string(count),
                                 [&ids](int k) { return ids.at(static_cast<std::size_t>(k)); });
        return ids;
    }

    // The compute press for the new unit id.
    void Share(const std::string& id, const std::string& percent) {
        workingSet.Locate("JSDY_ID", id);
        split::ComputeShare(workingSet, percent, [this](int i) { return oldValues.at(i); });
    }

    // The "入库" press for ids, with year as the chosen statistics year and source picked. A
    // question before the commit is kept in questions and answered with answerYes.
    split::CommitOutcome Commit(const std::vector<std::string>& ids, const std::string& year) {
        const split::CommitRequest request{source, ids, year, source};
        return split::CommitSplit(host, ContextNo(), cdsmaindata, workingSet, snapshot, request,
                                  [this](const std::string& question) {
                                      questions.push_back(question);
                                      return answerYes;
                                  });
    }

    DecimalSeparatorScope separator{'.'};
    TestDatabase db;
    ScriptedHost host;
    std::string source = "ABCDE_2007_005";
    platform::ClientDataSet cdsnew{"cdsnew"};
    platform::ClientDataSet workingSet{"cds_clientdata"};
    platform::ClientDataSet cdsmaindata{"cdsmaindata"};
    std::vector<std::string> oldValues;
    std::string loadedYear = "2007";
    split::SourceSnapshot snapshot;
    std::vector<std::string> questions;
    bool answerYes = false;
};
