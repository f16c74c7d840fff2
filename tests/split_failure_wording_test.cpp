// A failure an engine reports after later calls is worded for the statement it names: the unit
// is the value of that statement's first text literal, read as the engines read literals.
#include <gtest/gtest.h>

#include <string>

#include "database/DatabaseError.h"
#include "split/FailureWording.h"

namespace {

struct NamedUnitCase {
    const char* name;
    const char* failedStatement;
    const char* where;  // the sentence's start
};

class FailureWordingTest : public ::testing::TestWithParam<NamedUnitCase> {};

TEST_P(FailureWordingTest, NamesTheUnitOfTheStatementsFirstLiteral) {
    const NamedUnitCase& c = GetParam();
    const database::DatabaseError failure(database::ErrorKind::Other, 0, "engine text",
                                          c.failedStatement);
    const std::string worded =
        split::Worded(failure, {split::FailureSubject::Step::Transaction, "ABCDE_2007_005"}).what();
    EXPECT_EQ(worded.rfind(c.where, 0), 0u) << worded;
}

const NamedUnitCase kNamedUnitCases[] = {
    {"plain", "Insert into AJCL41A values('ABCDE_2007_006','ABCDE')",
     "写入新单元“ABCDE_2007_006”时"},
    {"doubled_quote", "Insert into AJCL41A values('AB''CDE_2007_006','ABCDE')",
     "写入新单元“AB'CDE_2007_006”时"},
    // A quote in a comment or a quoted name starts no literal.
    {"quote_in_comment", "Insert into AJCL43GA(JSDY_ID) /* the unit's */ values('ABCDE_2007_007')",
     "写入新单元“ABCDE_2007_007”的储量时"},
    {"quote_in_quoted_name", "Delete from AJCL43GA where \"JSDY'ID\"='ABCDE_2007_005'",
     "删除计算单元“ABCDE_2007_005”的储量时"},
};

INSTANTIATE_TEST_SUITE_P(Table, FailureWordingTest, ::testing::ValuesIn(kNamedUnitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
