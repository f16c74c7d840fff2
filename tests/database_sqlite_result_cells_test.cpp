// How the SQLite engine turns each stored value into its packet field: every storage class in
// every field type a result column can have, against the packet the same values make when they
// are handed to the writer as values, byte for byte, or the same refusal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "database/DatabaseError.h"
#include "database/sqlite/SqliteReservesDatabase.h"
#include "platform/Errors.h"
#include "platform/XmlPacket.h"

namespace {

using namespace std::string_literals;
using platform::FieldType;
using platform::Value;

// A table that is not STRICT, so that its columns hold any storage class. S and R have BLOB
// affinity, which stores every value as it is bound, while their declared types make S a string
// field and R an r8 field; N, D and T convert what they can on the way in, as real tables do.
constexpr const char* kCellsTable =
    "CREATE TABLE CELLS(S BLOB, R BLOB_DOUBLE, N INTEGER, D REAL, T TEXT)";

// Selects the sqlite3_bind call that Store makes, and so the storage class before a column's
// affinity acts on it.
enum class Bound { Null, Whole, Real, Text, Blob };

// bound says which of the other members counts; the rest keep their zero values. A default object
// is NULL.
struct StoredValue {
    Bound bound = Bound::Null;
    std::int64_t whole = 0;
    double real = 0;
    std::string bytes;  // text or blob
};
// Null, Whole, Real, Text and Blob each set the kind together with its value, so the two cannot
// disagree in the tables of cases.
StoredValue Null() {
    return {};
}
StoredValue Whole(std::int64_t whole) {
    return {Bound::Whole, whole, 0, {}};
}
StoredValue Real(double real) {
    return {Bound::Real, 0, real, {}};
}
// Takes a std::string so that a value built with the s suffix keeps a NUL inside it; a plain
// literal would end at the NUL.
StoredValue Text(std::string text) {
    return {Bound::Text, 0, 0, std::move(text)};
}
StoredValue Blob(std::string bytes) {
    return {Bound::Blob, 0, 0, std::move(bytes)};
}

// One value in one column, with the class SQLite should store it as and the field it should
// become. Keeping the class apart from the bound kind makes the column's conversion visible: 5
// bound to T is stored as "text".
struct ColumnCase {
    const char* label;
    const char* column;
    StoredValue stored;
    const char* storageClass;  // what typeof() says was stored
    // The value the field takes, handed to the writer as a value; unused when notNumber is set.
    Value field;
    bool notNumber = false;  // the engine refuses the text as no number of the field's kind
};

// Follows the declared types in kCellsTable and has to change with them: BLOB_DOUBLE and REAL give
// Float, INTEGER gives Int64, BLOB and TEXT give String.
FieldType TypeOfColumn(const std::string& column) {
    if (column == "R" || column == "D") return FieldType::Float;
    if (column == "N") return FieldType::Int64;
    return FieldType::String;
}

// SQLite looks for BLOB in a declared type before it looks for DOUB, so BLOB_DOUBLE converts
// nothing and R can hold text, blobs and whole numbers as they are. That is what lets the r8 cases
// reach the engine's own reading of each class.
std::vector<ColumnCase> ColumnCases() {
    const double inf = std::numeric_limits<double>::infinity();
    // As a double this becomes 2^63, one more than the integer itself, so the r8 case expects
    // double(most). In the same way 2^53 + 1 turns into 9007199254740992.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // INTEGER and REAL columns convert only text that is a number from end to end: "12" in N is
    // stored as 12, while "12abc" stays text and is refused. Digits beyond 64 bits become a float,
    // so twenty nines are stored as 1e20. Blobs are never converted on the way in, so
    // "-9223372036854775808" reaches the engine as bytes and still has to give the smallest
    // integer. Negative zero keeps its sign in an r8 field but is written "0" in a string field.
    return {
        // A string field: numbers are written as numbers, floats in their short text.
        {"null in a string field", "S", Null(), "null", Value()},
        {"empty text in a string field", "S", Text(""), "text", ""s},
        {"whole number in a string field", "S", Whole(-42), "integer", std::int64_t{-42}},
        {"largest whole number in a string field", "S", Whole(most), "integer", most},
        {"float in a string field", "S", Real(0.1), "real", "0.1"s},
        {"whole float in a string field", "S", Real(3.0), "real", "3"s},
        {"negative zero in a string field", "S", Real(-0.0), "real", "0"s},
        {"2^53 in a string field", "S", Real(0x1p53), "real", "9007199254740992"s},
        {"1e20 in a string field", "S", Real(1e20), "real", "1e+20"s},
        {"infinity in a string field", "S", Real(inf), "real", "inf"s},
        {"text needing references", "S", Text("a&b<c>\"'\t\x01"), "text", "a&b<c>\"'\t\x01"s},
        {"Chinese text", "S", Text("大庆油田 Ⅲ类"), "text", "大庆油田 Ⅲ类"s},
        {"NUL inside text", "S", Text("a\0b"s), "text", "a\0b"s},
        {"invalid UTF-8 text", "S", Text("Jos\xE9"), "text", "Jos\xE9"s},
        {"blob in a string field", "S", Blob("KLM02"), "blob", "KLM02"s},
        {"empty blob in a string field", "S", Blob(""), "blob", ""s},
        {"blob with a NUL", "S", Blob("\x01\0"s), "blob", "\x01\0"s},
        {"blob of invalid UTF-8", "S", Blob("\xFF\xFE"), "blob", "\xFF\xFE"s},
        {"number as text in a text column", "T", Whole(5), "text", "5"s},
        {"float as text in a text column", "T", Real(2.5), "text", "2.5"s},
        // An r8 field: whole numbers become floats, text must be a number.
        {"null in an r8 field", "R", Null(), "null", Value()},
        {"float in an r8 field", "R", Real(2.5), "real", 2.5},
        {"negative zero in an r8 field", "R", Real(-0.0), "real", -0.0},
        {"huge float in an r8 field", "R", Real(1e300), "real", 1e300},
        {"infinity in an r8 field", "R", Real(-inf), "real", -inf},
        {"whole number in an r8 field", "R", Whole(3), "integer", 3.0},
        {"largest whole number in an r8 field", "R", Whole(most), "integer", double(most)},
        {"2^53 + 1 in an r8 field", "R", Whole(9007199254740993LL), "integer",
         double(9007199254740993LL)},
        {"numeric text in an r8 field", "R", Text("1.5"), "text", 1.5},
        {"exponent text in an r8 field", "R", Text("1e5"), "text", 1e5},
        {"infinity as text in an r8 field", "R", Text("inf"), "text", inf},
        {"numeric blob in an r8 field", "R", Blob("-0.25"), "blob", -0.25},
        {"empty text in an r8 field", "R", Text(""), "text", Value(), true},
        {"empty blob in an r8 field", "R", Blob(""), "blob", Value(), true},
        {"words in an r8 field", "R", Text("abc"), "text", Value(), true},
        {"a leading blank in an r8 field", "R", Text(" 1.5"), "text", Value(), true},
        {"a plus sign in an r8 field", "R", Text("+1"), "text", Value(), true},
        {"a trailing letter in an r8 field", "R", Text("1.5x"), "text", Value(), true},
        {"text beyond the float range", "R", Text("1e999"), "text", Value(), true},
        {"a decimal comma in an r8 field", "R", Text("1,5"), "text", Value(), true},
        {"a whole number stored as float in a REAL column", "D", Whole(3), "real", 3.0},
        {"numeric text stored as float in a REAL column", "D", Text("1.5"), "real", 1.5},
        {"words in a REAL column", "D", Text("abc"), "text", Value(), true},
        // An i8 field: floats must be whole, text must be a whole number.
        {"null in an i8 field", "N", Null(), "null", Value()},
        {"smallest whole number in an i8 field", "N", Whole(least), "integer", least},
        {"numeric text stored as integer", "N", Text("12"), "integer", std::int64_t{12}},
        {"fraction in an i8 field", "N", Real(1.5), "real", 1.5},  // the writer refuses it
        {"huge float in an i8 field", "N", Real(1e300), "real", 1e300},
        {"text beyond the integer range stored as float", "N", Text("99999999999999999999"), "real",
         1e20},
        {"numeric blob in an i8 field", "N", Blob("-9223372036854775808"), "blob", least},
        {"blob beyond the integer range", "N", Blob("9223372036854775808"), "blob", Value(), true},
        {"fraction as a blob in an i8 field", "N", Blob("1.5"), "blob", Value(), true},
        {"words in an i8 field", "N", Text("12abc"), "text", Value(), true},
        {"empty text in an i8 field", "N", Text(""), "text", Value(), true},
    };
}

// Two connections share one file: raw_ writes the values and db_, the engine under test, reads
// them back.
class SqliteResultCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::string path = dir_.filePath("reserves.db").toStdString();
        // The path exists only at run time, hence the optional. This has to come before
        // sqlite3_open, which would otherwise create the file itself.
        db_.emplace(path, ReservesDatabase::OpenMode::CreateEmpty);
        // A second connection stores each value with exactly the storage class it is bound as.
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw_), SQLITE_OK);
        // db_ is already open when the table appears; SQLite notices a schema changed by another
        // connection and reads it again before the next statement runs.
        ASSERT_EQ(sqlite3_exec(raw_, kCellsTable, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Runs even when SetUp failed; closing a null handle does nothing. sqlite3_close refuses while
    // statements are open, so the helpers finalize theirs.
    void TearDown() override { sqlite3_close(raw_); }

    // Inserts one row of the named columns: S and R give "INSERT INTO CELLS(S,R) VALUES(?,?)".
    // Columns not named are NULL. Values are bound, not written into the SQL, since a literal
    // could not carry each class and byte exactly. No transaction is opened, so the row is
    // committed, and visible to db_, when the step is done.
    void Store(const std::vector<std::pair<std::string, StoredValue>>& row) {
        std::string columns, marks;
        for (const auto& [column, value] : row) {
            columns += (columns.empty() ? "" : ",") + column;
            marks += marks.empty() ? "?" : ",?";
        }
        const std::string sql = "INSERT INTO CELLS(" + columns + ") VALUES(" + marks + ")";
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        for (int i = 0; i < int(row.size()); ++i) {
            const StoredValue& value = row[i].second;
            // Parameters count from 1, the row from 0.
            const int at = i + 1;
            // The explicit size lets bytes after a NUL through: "a\0b" is stored as three bytes.
            const int size = int(value.bytes.size());
            switch (value.bound) {
                case Bound::Null:
                    sqlite3_bind_null(stmt, at);
                    break;
                case Bound::Whole:
                    sqlite3_bind_int64(stmt, at, value.whole);
                    break;
                case Bound::Real:
                    sqlite3_bind_double(stmt, at, value.real);
                    break;
                case Bound::Text:
                    // data() of an empty string is not null, so this binds empty text rather than
                    // NULL. SQLITE_TRANSIENT has SQLite take its own copy.
                    sqlite3_bind_text(stmt, at, value.bytes.data(), size, SQLITE_TRANSIENT);
                    break;
                case Bound::Blob:
                    // zeroblob: a zero-length blob, where a null pointer would bind NULL.
                    if (size == 0) {
                        sqlite3_bind_zeroblob(stmt, at, 0);
                    } else {
                        sqlite3_bind_blob(stmt, at, value.bytes.data(), size, SQLITE_TRANSIENT);
                    }
                    break;
            }
        }
        // EXPECT, so that the statement is finalized even when the insert fails.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(raw_);
        sqlite3_finalize(stmt);
    }

    // Asks SQLite what the column holds after affinity. "?" means the query did not compile and
    // "none" that the table is empty; typeof() returns neither, so both fail the comparison. Only
    // the first row is read, so the table should hold just one.
    std::string StorageClass(const std::string& column) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT typeof(" + column + ") FROM CELLS";
        if (sqlite3_prepare_v2(raw_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "?";
        std::string storage = "none";
        if (sqlite3_step(stmt) == SQLITE_ROW)
            storage = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return storage;
    }

    // Empties the table between cases that share one fixture, so each query sees its own row only.
    void Clear() {
        ASSERT_EQ(sqlite3_exec(raw_, "DELETE FROM CELLS", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Members are destroyed in reverse order, so db_ closes its file before the folder is removed.
    QTemporaryDir dir_;
    std::optional<SqliteReservesDatabase> db_;
    sqlite3* raw_ = nullptr;
};

// Exactly one of the two is filled in by Query and ValuePacket for a refusal, the other being
// empty, so comparing both members also catches a packet where a refusal was due.
struct Outcome {
    std::string packet;
    std::string refusal;
};

// Turns either kind of exception into text that can be compared. An error of the engine is
// prefixed with 1 or 0 for whether its kind is NotNumber; one of the packet writer is its message
// alone, so the two sources stay distinguishable.
Outcome Query(SqliteReservesDatabase& db, const std::string& sql) {
    try {
        return {db.QueryPacket(sql), ""};
    } catch (const database::DatabaseError& e) {
        return {"", "NotNumber? " + std::to_string(e.Kind() == database::ErrorKind::NotNumber) +
                        " " + e.what()};
    } catch (const platform::EDatabaseError& e) {
        return {"", e.what()};
    }
}

// What the writer makes of the rows handed over as values.
Outcome ValuePacket(const std::vector<platform::FieldDef>& fields,
                    const std::vector<std::vector<Value>>& rows) {
    // The reference side uses the same writer without SQLite. When a row is refused the message is
    // returned with no packet, in the form Query gives for the same refusal.
    platform::PacketWriter writer(fields);
    try {
        for (const auto& row : rows) writer.AddRow(row);
    } catch (const platform::EDatabaseError& e) {
        return {"", e.what()};
    }
    return {writer.Finish(), ""};
}

// The prefix "NotNumber? 1" is what Query puts before an error of that kind. The text appears in
// the message as it was stored, so " 1.5" keeps its blank.
std::string NotNumberRefusal(const std::string& column, const std::string& text) {
    return "NotNumber? 1 数据库错误：结果列“" + column + "”的值“" + text + "”不是数字";
}

// For each case, stores the value, confirms its class, queries it through the engine and compares
// that with the writer's packet for the same value, or with the expected refusal.
TEST_F(SqliteResultCellsTest, EachStorageClassInEachFieldTypeGivesTheValuesPacket) {
    for (const ColumnCase& c : ColumnCases()) {
        SCOPED_TRACE(c.label);
        Clear();
        Store({{c.column, c.stored}});
        // Guards the premise of the case: if affinity had converted the value to another class,
        // the comparison below could pass without testing the class named.
        ASSERT_EQ(StorageClass(c.column), c.storageClass);
        const Outcome engine = Query(*db_, "Select "s + c.column + " from CELLS");
        // Only text the engine cannot read as a number has a fixed refusal. A fraction in an i8
        // field gets past the engine and is refused by the writer, so its expected message comes
        // from ValuePacket.
        const Outcome expected =
            c.notNumber ? Outcome{"", NotNumberRefusal(c.column, c.stored.bytes)}
                        : ValuePacket({{c.column, TypeOfColumn(c.column), 0}}, {{c.field}});
        EXPECT_EQ(engine.packet, expected.packet);
        EXPECT_EQ(engine.refusal, expected.refusal);
    }
}

// An expression has no declared type, so each column becomes a string field, even the numeric
// ones.
TEST_F(SqliteResultCellsTest, ComputedColumnsAreStringFieldsWithTheirNumbersShort) {
    const Outcome engine =
        Query(*db_,
              "Select 0.5 as A, -0.0 as B, 9223372036854775807 as C, 'x&y' as D, "
              "NULL as E, 1e300 as F");
    // Floats are expected in their short text, -0.0 as "0" and 1e300 as "1e+300". The largest
    // integer is handed over as a number and must come out with all its digits, which a detour
    // through a double would lose.
    const Outcome expected = ValuePacket(
        {{"A", FieldType::String, 0},
         {"B", FieldType::String, 0},
         {"C", FieldType::String, 0},
         {"D", FieldType::String, 0},
         {"E", FieldType::String, 0},
         {"F", FieldType::String, 0}},
        {{"0.5"s, "0"s, std::numeric_limits<std::int64_t>::max(), "x&y"s, Value(), "1e+300"s}});
    EXPECT_EQ(engine.packet, expected.packet);
    EXPECT_EQ(engine.refusal, "");
}

// Covers what single values cannot: several fields in one row, NULLs in changing places, and text
// lengths that differ by row.
TEST_F(SqliteResultCellsTest, RowsOfMixedValuesGiveTheValuesPacketWithTheFieldsWidths) {
    // The longest S is in the first row with 13 characters and the longest T in the second, so
    // neither field can take its width from a fixed row. Omitted columns are NULL: D in the first
    // two rows, T in the third, R and N in the fourth.
    const std::vector<std::vector<std::pair<std::string, StoredValue>>> stored = {
        {{"S", Text("KLM02_2007_01")}, {"R", Whole(7)}, {"N", Text("12")}, {"T", Text("")}},
        {{"S", Real(1.25)}, {"R", Text("2.5")}, {"N", Null()}, {"T", Text("长一些的文本")}},
        {{"S", Blob("")}, {"R", Null()}, {"N", Whole(-1)}, {"D", Real(0.1)}},
        {{"S", Whole(123456789012)}, {"D", Text("3")}, {"T", Whole(1)}},
    };
    for (const auto& row : stored) Store(row);
    // Rows have no key of their own; rowid gives the order in which they were stored.
    const Outcome engine = Query(*db_, "Select S, R, N, D, T from CELLS order by rowid");
    // The values after conversion: 7 in R is 7.0, "12" in N is 12, "3" in D is 3.0 and 1 in T is
    // "1". The whole number in S stays a number here, and the writer turns it into text.
    const Outcome expected =
        ValuePacket({{"S", FieldType::String, 0},
                     {"R", FieldType::Float, 0},
                     {"N", FieldType::Int64, 0},
                     {"D", FieldType::Float, 0},
                     {"T", FieldType::String, 0}},
                    {{"KLM02_2007_01"s, 7.0, std::int64_t{12}, Value(), ""s},
                     {"1.25"s, 2.5, Value(), Value(), "长一些的文本"s},
                     {""s, Value(), std::int64_t{-1}, 0.1, Value()},
                     {std::int64_t{123456789012}, Value(), Value(), 3.0, "1"s}});
    EXPECT_EQ(engine.refusal, "");
    EXPECT_EQ(engine.packet, expected.packet);
}

// The row holds two faults: S has a NUL, which the writer refuses, and R has "abc", which the
// engine refuses. S comes first, yet R is reported.
TEST_F(SqliteResultCellsTest, ATextThatIsNoNumberIsReportedBeforeAnEarlierTextThePacketCannotHold) {
    // Every column of a row is read before the writer checks any of them.
    Store({{"S", Text("a\0b"s)}, {"R", Text("abc")}});
    // The whole message is compared, so it also shows that nothing about S is mentioned.
    EXPECT_EQ(Query(*db_, "Select S, R from CELLS").refusal, NotNumberRefusal("R", "abc"));
    Clear();
    // The same S beside a readable R: now the writer's refusal appears, which proves that S was
    // unacceptable in the first row too. It has no "NotNumber?" prefix because it comes from the
    // writer.
    Store({{"S", Text("a\0b"s)}, {"R", Text("1")}});
    EXPECT_EQ(Query(*db_, "Select S, R from CELLS").refusal,
              "无法写入数据包：字段“S”的文本含有NUL字符");
}

}  // namespace
