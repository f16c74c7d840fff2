// The client's Oracle calls written as the server's own built-in functions: which calls are
// written so and how, and that they give Oracle's answers, on the server as on SQLite, for the
// texts the numbering reads (plain digits, blanks, signs, exponents, fractions, no number at all).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/OracleExpressions.h"
#include "database/ReservesDatabase.h"
#include "database/postgres/PostgresReservesDatabase.h"
#include "database/postgres/PostgresStatementNames.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "platform/XmlPacket.h"
#include "split/Statements.h"
#include "support/postgres/TestServerDatabase.h"

namespace {

using database::DatabaseError;
using database::ErrorKind;

// The statement as it goes to the server, the reserves tables and views of the schema qualified.
std::string WithBuiltinForms(const std::string& written) {
    static const database::postgres::PublicRelations relations =
        database::postgres::ReservesRelations();
    return database::OracleStatementForServer(written, relations);
}

struct FormCase {
    std::string written;  // as the rewrite for every engine writes it, or as Oracle reads it
    std::string server;   // as it goes to the server, the calls left in the compatibility schema
};

std::ostream& operator<<(std::ostream& out, const FormCase& c) {
    return out << c.written;
}

class PostgresBuiltinFormsTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(PostgresBuiltinFormsTest, WritesTheCallsAsTheServersOwnFunctions) {
    const std::string once = WithBuiltinForms(GetParam().written);
    EXPECT_EQ(once, GetParam().server);
    // The server text is no Oracle statement to read again; what every engine's rewrite writes
    // is, and the server gets the same from it.
    EXPECT_EQ(WithBuiltinForms(database::RewriteOracleExpressions(GetParam().written)), once);
}

// The Oracle text of a number as kelvane_oracle.to_char writes it, around the number's text.
std::string NumberText(const std::string& number) {
    return "pg_catalog.ltrim(pg_catalog.replace(pg_catalog.replace(' ' || pg_catalog.trim_scale(" +
           number + ")::text, ' 0.', ' .'), '-0.', '-.'), ' ')";
}

const std::string kSequence = "pg_catalog.substr(pg_catalog.btrim(t.ID, ' '), 12, 3)";
const std::string kNumbering =
    "pg_catalog.lpad(CASE WHEN pg_catalog.btrim(" + kSequence +
    ", '0123456789') = '' THEN (NULLIF(" + kSequence +
    ", '')::numeric + '1'::numeric)::text ELSE " +
    NumberText("kelvane_oracle.ORA_TO_NUMBER(NULLIF(" + kSequence + ", ''), t.ID) + '1'::numeric") +
    " END, 3, '0')";
const std::string kTrimmedTimesTwo =
    "pg_catalog.lpad(CASE WHEN pg_catalog.btrim(pg_catalog.btrim(x, ' '), '0123456789') = '' AND "
    "pg_catalog.octet_length(pg_catalog.btrim(x, ' ')) <= 126 THEN (NULLIF(pg_catalog.btrim(x, "
    "' '), '')::numeric * 2)::text ELSE " +
    NumberText("kelvane_oracle.ORA_TO_NUMBER(NULLIF(pg_catalog.btrim(x, ' '), '')) * 2") +
    " END, 5)";
const std::string kColumnPlusOne =
    "pg_catalog.lpad(" + NumberText("kelvane_oracle.ORA_TO_NUMBER(x) + 1") + ", 3, '0')";
const std::string kHalf =
    "pg_catalog.lpad(" + NumberText("'7'::numeric / '2'::numeric") + ", 3, '0')";
const std::string kSignedLiterals = "pg_catalog.lpad((- '5'::numeric + 8)::text, 3, '0')";
const std::string kTwentyDigits =
    "pg_catalog.lpad(CASE WHEN pg_catalog.btrim(pg_catalog.substr(x, 1, 20), '0123456789') = '' "
    "THEN (NULLIF(pg_catalog.substr(x, 1, 20), '')::numeric + 1)::text ELSE " +
    NumberText("kelvane_oracle.ORA_TO_NUMBER(NULLIF(pg_catalog.substr(x, 1, 20), '')) + 1") +
    " END, 3, '0')";

INSTANTIATE_TEST_SUITE_P(
    Statements, PostgresBuiltinFormsTest,
    ::testing::Values(
        FormCase{"", ""}, FormCase{"Select * from AJCL41A", "Select * from public.AJCL41A"},
        FormCase{"ORA_TRIM(x)", "NULLIF(pg_catalog.btrim(x, ' '), '')"},
        FormCase{"ORA_SUBSTR(x,12,3)", "NULLIF(pg_catalog.substr(x, 12, 3), '')"},
        FormCase{"ORA_SUBSTR(x,2)", "NULLIF(pg_catalog.substr(x, 2), '')"},
        FormCase{"ORA_SUBSTR(ORA_TRIM(t.ID),1,11)",
                 "NULLIF(pg_catalog.substr(pg_catalog.btrim(t.ID, ' '), 1, 11), '')"},
        FormCase{"ora_substr( 'ABCDE_2007_001' , 01 , 5 )",
                 "NULLIF(pg_catalog.substr('ABCDE_2007_001', 1, 5), '')"},
        // Positions and lengths the server's substr reads otherwise, or only at run time: the call
        // stays, its operands written inside.
        FormCase{"ORA_SUBSTR(x,0,3)", "kelvane_oracle.ORA_SUBSTR(x,0,3)"},
        FormCase{"ORA_SUBSTR(x,-2)", "kelvane_oracle.ORA_SUBSTR(x,-2)"},
        FormCase{"ORA_SUBSTR(x,2.9,1)", "kelvane_oracle.ORA_SUBSTR(x,2.9,1)"},
        FormCase{"ORA_SUBSTR(x,'2','2')", "kelvane_oracle.ORA_SUBSTR(x,'2','2')"},
        FormCase{"ORA_SUBSTR(x,1,0)", "kelvane_oracle.ORA_SUBSTR(x,1,0)"},
        FormCase{"ORA_SUBSTR(x,2147483648,1)", "kelvane_oracle.ORA_SUBSTR(x,2147483648,1)"},
        FormCase{"ORA_SUBSTR(ORA_TRIM(x), y)",
                 "kelvane_oracle.ORA_SUBSTR(NULLIF(pg_catalog.btrim(x, ' '), ''), y)"},
        FormCase{"ORA_SUBSTR(x,,1)", "kelvane_oracle.ORA_SUBSTR(x,,1)"},
        FormCase{"ORA_CONCAT()", "kelvane_oracle.ORA_CONCAT()"},
        // ||: operands known to be texts, else the call with its operands written inside.
        FormCase{"ORA_CONCAT('a',NULL,ORA_TRIM(x))",
                 "NULLIF(COALESCE('a', '') || COALESCE(NULL, '') || "
                 "COALESCE(pg_catalog.btrim(x, ' '), ''), '')"},
        FormCase{"ORA_CONCAT(x,'b')", "kelvane_oracle.ORA_CONCAT(x,'b')"},
        FormCase{"ORA_CONCAT(ORA_SUBSTR(x,1,2), y)",
                 "kelvane_oracle.ORA_CONCAT(NULLIF(pg_catalog.substr(x, 1, 2), ''), y)"},
        FormCase{"ORA_CONCAT(LPAD(x,3,'0'),'_')",
                 "NULLIF(COALESCE(LPAD(x,3,'0'), '') || "
                 "COALESCE('_', ''), '')"},
        // The numbering's sequence, plus the counter: plain digits read by the server's cast.
        FormCase{
            "LPAD(ORA_TO_NUMBER(ORA_SUBSTR(ORA_TRIM(t.ID),12,3), t.ID)+ORA_TO_NUMBER('1'),3,'0')",
            kNumbering},
        // A text of no known length is read so only when it is short enough to stay below 1E126.
        FormCase{"LPAD(ORA_TO_NUMBER(ORA_TRIM(x))*2,5)", kTrimmedTimesTwo},
        FormCase{"LPAD(ORA_TO_NUMBER(ORA_SUBSTR(x,1,20))+1,3,'0')", kTwentyDigits},
        // A column that may hold a number, a quotient: the number's text of what Oracle computes.
        FormCase{"LPAD(ORA_TO_NUMBER(x) + 1,3,'0')", kColumnPlusOne},
        FormCase{
            "LPAD(ORA_TO_NUMBER(7)/ORA_TO_NUMBER(2),3,'0')",
            "pg_catalog.lpad(" +
                NumberText("kelvane_oracle.ORA_TO_NUMBER(7) / kelvane_oracle.ORA_TO_NUMBER(2)") +
                ", 3, '0')"},
        FormCase{"LPAD(ORA_TO_NUMBER('7')/ORA_TO_NUMBER('2'),3,'0')", kHalf},
        FormCase{"LPAD(- ORA_TO_NUMBER('5') + 8,3,'0')", kSignedLiterals},
        // Not arithmetic, or a length or pad that the server's lpad reads otherwise: LPAD stays.
        FormCase{"LPAD(x,3,'0')", "LPAD(x,3,'0')"},
        FormCase{"LPAD(ORA_TO_NUMBER(x)+1,n,'0')", "LPAD(kelvane_oracle.ORA_TO_NUMBER(x)+1,n,'0')"},
        FormCase{"LPAD(ORA_TO_NUMBER(x)+1,3,'')", "LPAD(kelvane_oracle.ORA_TO_NUMBER(x)+1,3,'')"},
        FormCase{"LPAD(ORA_TO_NUMBER(x)+1,0,'0')", "LPAD(kelvane_oracle.ORA_TO_NUMBER(x)+1,0,'0')"},
        FormCase{"LPAD(ORA_TO_NUMBER(x)+1,3,'0',4)",
                 "LPAD(kelvane_oracle.ORA_TO_NUMBER(x)+1,3,'0',4)"},
        FormCase{"LPAD(ORA_TO_NUMBER(x)+1 = 2,3,'0')",
                 "LPAD(kelvane_oracle.ORA_TO_NUMBER(x)+1 = 2,3,'0')"},
        // Qualified names are someone else's; literals and comments are copied.
        FormCase{"kelvane_oracle.ORA_TRIM(x), t.ORA_TRIM(x)",
                 "kelvane_oracle.ORA_TRIM(x), t.ORA_TRIM(x)"},
        FormCase{"'ORA_TRIM(x)' -- ORA_TRIM(x)\n", "'ORA_TRIM(x)' -- ORA_TRIM(x)\n"},
        FormCase{"ORA_TRIM(x", "kelvane_oracle.ORA_TRIM(x"},
        // Oracle's own statements, read once: the same forms as from the calls written above.
        FormCase{"LPAD(SUBSTR(TRIM(t.ID),12,3)+'1',3,'0')", kNumbering},
        FormCase{"Select TRIM(x)||'a' from AJCL41A",
                 "Select NULLIF(COALESCE(pg_catalog.btrim(x, ' '), '') || COALESCE('a', ''), '') "
                 "from public.AJCL41A"},
        FormCase{"Select x||7/2 from dual",
                 "Select kelvane_oracle.ORA_CONCAT(x,kelvane_oracle.ORA_TO_NUMBER(7)/"
                 "kelvane_oracle.ORA_TO_NUMBER(2)) from dual"}));

TEST(PostgresBuiltinFormsDepthTest,
     DeepNestingAndLongArithmeticAreWrittenWithoutExhaustingTheStack) {
    std::string nested;
    for (int i = 0; i < 100000; ++i) nested += "ORA_TRIM(";
    nested += "x";
    nested += std::string(100000, ')');
    EXPECT_FALSE(WithBuiltinForms(nested).empty());
    // Left as they stand, each call qualified.
    std::string sum = "LPAD(ORA_TO_NUMBER('1')";
    std::string qualifiedSum = "LPAD(kelvane_oracle.ORA_TO_NUMBER('1')";
    for (int i = 0; i < 100000; ++i) {
        sum += "+ORA_TO_NUMBER('1')";
        qualifiedSum += "+kelvane_oracle.ORA_TO_NUMBER('1')";
    }
    sum += ",3,'0')";
    qualifiedSum += ",3,'0')";
    EXPECT_EQ(WithBuiltinForms(sum), qualifiedSum);
    std::string signs = "LPAD(";
    for (int i = 0; i < 100000; ++i) signs += "- ";
    EXPECT_EQ(WithBuiltinForms(signs + "ORA_TO_NUMBER('1'),3)"),
              signs + "kelvane_oracle.ORA_TO_NUMBER('1'),3)");
    const std::string open(100000, '('), close(100000, ')');
    EXPECT_EQ(WithBuiltinForms("LPAD(" + open + "ORA_TO_NUMBER('1')+1" + close + ",3)"),
              "LPAD(" + open + "kelvane_oracle.ORA_TO_NUMBER('1')+1" + close + ",3)");
}

// The numbering reads every unit ID of the field: in the plan the server makes of it (a field of
// units and its AJCL43OA row, analysed), no compatibility function is left to run for each of
// them. Only texts that are not plain digits reach ORA_TO_NUMBER's rule.
TEST(PostgresBuiltinFormsPlanTest, TheNumberingQueryLeavesNoCompatibilityCallInItsRows) {
    TestServerDatabase pg;
    pg.Exec("INSERT INTO AJCL40 VALUES ('ABCDE', 'x')");
    pg.Exec("INSERT INTO AJCL43OA (YQT_ID, TJND) VALUES ('ABCDE', '2007')");
    pg.Exec(
        "INSERT INTO AJCL41A (JSDY_ID, YQT_ID) SELECT 'ABCDE_2007_' || lpad(i::text, 3, '0'),"
        " 'ABCDE' FROM generate_series(1, 500) i");
    pg.Exec("ANALYZE");
    const std::string server =
        WithBuiltinForms(split::NumberingQuery("ABCDE_2007_001", "2007", "1"));
    std::string plan;
    for (const auto& row : pg.Rows("EXPLAIN (VERBOSE, COSTS OFF) " + server)) plan += row[0] + "\n";
    for (const char* call :
         {"ora_concat", "ora_substr", "ora_trim", "to_char", "kelvane_oracle.lpad"})
        EXPECT_EQ(plan.find(call), std::string::npos) << call << " in\n" << plan;
    EXPECT_NE(plan.find("btrim("), std::string::npos) << plan;
}

// ---------------------------------------------------------------------------------------------
// Oracle's answers, on the server and on SQLite. The expected values follow Oracle's rules:
// SUBSTR counts characters from 1 and gives NULL past the end, TRIM takes blanks off both ends
// (NULL when nothing is left), arithmetic reads a text as [blanks][sign]digits[.digits]
// [e[sign]digits][blanks] and refuses anything else (ORA-01722) and 1E126 or more (ORA-01426),
// a number is written without trailing zeros or a zero before the point, LPAD keeps the first n
// characters of a longer text, || skips NULL.

struct Answer {
    std::string expression;
    std::optional<std::string> value;  // nullopt: NULL
    std::optional<ErrorKind> failure = std::nullopt;
};

Answer Value(std::string expression, std::string value) {
    return {std::move(expression), std::move(value)};
}
Answer Null(std::string expression) {
    return {std::move(expression), std::nullopt};
}
Answer Fails(std::string expression, ErrorKind kind) {
    return {std::move(expression), std::nullopt, kind};
}

// The sequence of the unit ID, plus n, padded to three digits: the numbering's arithmetic.
std::string Next(const std::string& id, const std::string& n = "1") {
    return "LPAD(SUBSTR(TRIM('" + id + "'),12,3)+'" + n + "',3,'0')";
}

const std::string kOnesDigit = std::string(126, '0') + "1";  // 127 digits, worth 1
const std::string kTooGreat = "1" + std::string(126, '0');   // 127 digits, worth 1E126

const Answer kAnswers[] = {
    Value(Next("KLM01_2007_007"), "008"),
    Value(Next("KLM01_2007_099"), "100"),
    Value(Next("KLM01_2007_999"), "100"),  // 1000 cut to three characters
    Value(Next("KLM01_2007_000"), "001"),
    Value(Next(" KLM01_2007_ 05 "), "006"),
    Value(Next("KLM01_2007_+05"), "006"),
    Value(Next("KLM01_2007_-05"), "0-4"),
    Value(Next("KLM01_2007_1e1"), "011"),
    Value(Next("KLM01_2007_1.0"), "002"),
    Value(Next("KLM01_2007_.5"), "1.5"),
    Value(Next("KLM01_2007_-.5"), "0.5"),
    Value(Next("KLM01_2007_.05"), "1.0"),  // 1.05 cut to three characters
    Value(Next("克拉美丽1_2007_012"), "013"),
    Value(Next("KLM01_2007_007", "-9"), "0-2"),
    Null(Next("KLM01_2007")),
    Null(Next("KLM01_2007_")),
    Fails(Next("KLM01_2007_abc"), ErrorKind::NotNumber),
    Fails(Next("KLM01_2007_05a"), ErrorKind::NotNumber),
    Fails(Next("KLM01_2007_0 5"), ErrorKind::NotNumber),
    Fails(Next("KLM01_2007_1e+"), ErrorKind::NotNumber),
    Fails(Next("KLM01_2007_克拉"), ErrorKind::NotNumber),
    Fails("LPAD(SUBSTR('KLM01_2007_   ',12,3)+1,3,'0')", ErrorKind::NotNumber),
    Value("LPAD(SUBSTR('KLM01_2007_099',12,3)*'2',3,'0')", "198"),
    Value("LPAD(SUBSTR('KLM01_2007_099',12,3)/'2',4,'0')", "49.5"),
    Value("LPAD(SUBSTR('KLM01_2007_.5',12,3)-1,4,'0')", "0-.5"),
    Value("LPAD(-SUBSTR('KLM01_2007_005',12,3)+8,3,'0')", "003"),
    Value("LPAD('7'+'1',3,'0')", "008"),
    Value("LPAD(TRIM(' 12 ')+1,3,'0')", "013"),
    Value("LPAD(SUBSTR('900000000000000000',1,18)+'900000000000000000',19,'0')",
          "1800000000000000000"),
    Value("LPAD(SUBSTR('99999999999999999999',1,20)+1,21,'0')", "100000000000000000000"),
    Value("LPAD(SUBSTR('" + kOnesDigit + "',1,200)+0,3,'0')", "001"),
    Fails("LPAD(SUBSTR('" + kTooGreat + "',1,200)+0,3,'0')", ErrorKind::OutOfRange),
    Fails("LPAD(TRIM('" + kTooGreat + "')+0,3,'0')", ErrorKind::OutOfRange),
    Value("SUBSTR(TRIM('  ab  '),1,11)", "ab"),
    Value("SUBSTR('克拉美丽',2,2)", "拉美"),
    Null("SUBSTR('ABC',4,1)"),
    Null("SUBSTR('',1,2)"),
    Null("TRIM('   ')"),
    Value("TRIM(' a b ')", "a b"),
    Value("'x'||SUBSTR('AB',5)||'y'", "xy"),
    Null("SUBSTR('AB',5)||TRIM(' ')"),
    Value("TRIM(SUBSTR('ABCDE',1,5))||'_'||TRIM('2007')||'_'||LPAD('1',3,'0')", "ABCDE_2007_001"),
};

// What the query gives on one engine: its value, or the kind of its failure.
std::string Outcome(ReservesDatabase& db, const std::string& expression) {
    const std::string sql = "Select " + expression + " as V from dual";
    try {
        const platform::Packet packet = platform::ReadPacket(db.QueryPacket(sql));
        if (packet.rows.size() != 1) return "<" + std::to_string(packet.rows.size()) + " rows>";
        const platform::Value& value = packet.rows[0][0];
        return platform::IsNull(value) ? "<null>" : std::get<std::string>(value);
    } catch (const DatabaseError& e) {
        return "<failure " + std::to_string(static_cast<int>(e.Kind())) + ">";
    }
}

std::string Expected(const Answer& a) {
    if (a.failure) return "<failure " + std::to_string(static_cast<int>(*a.failure)) + ">";
    return a.value ? *a.value : "<null>";
}

TEST(PostgresBuiltinFormsAnswersTest, GiveOraclesAnswersOnTheServerAsOnSqlite) {
    TestServerDatabase server;
    PostgresReservesDatabase postgres(server.Server(), ReservesDatabase::OpenMode::Existing);
    QTemporaryDir folder;
    SqliteReservesDatabase sqlite(folder.filePath("reserves.db").toStdString(),
                                  ReservesDatabase::OpenMode::CreateEmpty);
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(a.expression);
        EXPECT_EQ(Outcome(postgres, a.expression), Expected(a)) << "on the server";
        EXPECT_EQ(Outcome(sqlite, a.expression), Expected(a)) << "on SQLite";
    }
}

}  // namespace
