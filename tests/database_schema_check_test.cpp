// The schema check at open: a reserves file whose tables, columns, keys or indexes differ from the
// reserves schema is refused, naming what differs, and stays as it was; files that differ only in
// what the statements do not depend on open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "database/DatabaseError.h"
#include "database/sqlite/SqliteReservesDatabase.h"

namespace {

using ::testing::HasSubstr;
using Mode = ReservesDatabase::OpenMode;

// FAIL() returns from this helper only, so the caller goes on after a failed statement; a test
// that depends on the result has to ask HasFailure() afterwards. SQLite allocates the message, so
// it is copied into a string before sqlite3_free releases it.
void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "";
        sqlite3_free(message);
        FAIL() << sql << ": " << text;
    }
}

// Gives the first column of the first row as text. A statement that does not compile, a result
// without rows and a NULL all give the empty string, so a caller cannot tell them apart.
std::string Scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        // The text belongs to the statement and goes away with sqlite3_finalize, hence the copy
        // into value first.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        value = text ? text : "";
    }
    sqlite3_finalize(stmt);
    return value;
}

// Changes the first occurrence only. A text that lacks from is recorded as a failure and comes
// back unchanged, so a case cannot pass by testing a schema it never altered.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " not in " << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Builds table again from its own CREATE statement as edit changes it, keeping its rows and
// indexes; views that name it are left as they are.
void RebuildTable(sqlite3* db, const std::string& table,
                  const std::function<std::string(std::string)>& edit) {
    // Read before the rename below, which rewrites the stored statement to name old_table.
    const std::string create =
        Scalar(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name='" + table + "'");
    // The index statements are collected now because DROP TABLE takes the indexes with it. Indexes
    // that SQLite makes itself for a key have NULL as their sql; they are left out, since the new
    // CREATE TABLE makes its own.
    std::vector<std::string> indexes;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       ("SELECT sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL AND "
                        "tbl_name='" +
                        table + "'")
                           .c_str(),
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        indexes.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // Without the legacy mode the rename would also rewrite the views that read the table, and
    // they would name old_table after it is dropped.
    Exec(db, "PRAGMA legacy_alter_table = ON");
    Exec(db, "ALTER TABLE " + table + " RENAME TO old_table");
    Exec(db, edit(create));
    // SELECT * copies by position, so edit may change types, keys and collations but must keep the
    // number and order of the columns.
    Exec(db, "INSERT INTO " + table + " SELECT * FROM old_table");
    Exec(db, "DROP TABLE old_table");
    // Index names are unique in a database, so these can be made again only once the old table and
    // its indexes are gone.
    for (const std::string& index : indexes) Exec(db, index);
}

// One way to alter a fresh reserves file and what opening it must then say. The name becomes part
// of the test's name, so it holds letters and digits only.
struct SchemaCase {
    const char* name;
    std::function<void(sqlite3*)> change;
    const char* refusal;  // part of the message; nullptr: the file opens
};

class SchemaCheckTest : public ::testing::TestWithParam<SchemaCase> {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Makes a correct file with one field and one unit, alters it through plain SQLite, then opens it
// as an existing database. The rows make the rebuilt tables carry data across.
TEST_P(SchemaCheckTest, DifferentSchemaIsRefusedNamingWhatDiffers) {
    const SchemaCase& c = GetParam();
    const std::string path = dir.filePath("reserves.db").toStdString();
    {
        // The block ends this connection before the raw one opens the file, so the alterations
        // meet no open statement or lock of it.
        SqliteReservesDatabase db(path, Mode::CreateEmpty);
        db.Execute("Insert into AJCL40 values('ABCDE','测试气田')");
        db.Execute(
            "Insert into AJCL41A values('ABCDE_2007_005','ABCDE','一区','井块','层位','凝析气',"
            "'来源','2006','2007','类型')");
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    c.change(raw);
    // Should the file be in WAL mode, this moves the log's content into the main file and removes
    // the log, so the bytes read below are the whole database.
    Exec(raw, "PRAGMA journal_mode = DELETE");
    sqlite3_close(raw);
    // Exec ends only itself on failure; stopping here keeps a half-altered file from being judged
    // as if the case had been set up.
    if (HasFailure()) return;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    std::string message;
    // Other and an empty message stand for an open that did not throw, so a case that expects a
    // refusal fails on its text and on its kind when the file opens.
    database::ErrorKind kind = database::ErrorKind::Other;
    try {
        SqliteReservesDatabase db(path, Mode::Existing);
    } catch (const database::DatabaseError& e) {
        message = e.what();
        kind = e.Kind();
    }
    // For a file that should open, an empty message is the whole test; bytes are compared only for
    // refused files.
    if (!c.refusal) {
        EXPECT_EQ(message, "");
        return;
    }
    // The message has to name both the difference and the file, and its kind has to be Schema,
    // which separates it from other failures to open.
    EXPECT_THAT(message, HasSubstr(c.refusal));
    EXPECT_THAT(message, HasSubstr(path));
    EXPECT_EQ(kind, database::ErrorKind::Schema) << message;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the refused file was changed";
}

// Each refusal is a fragment, so the wording around it is free. The function at the end turns the
// case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Schemas, SchemaCheckTest,
    ::testing::Values(
        SchemaCase{"UnitColumnsSwapped",
                   [](sqlite3* db) {
                       // Swapping takes a third name because two columns cannot share one even for
                       // a moment. The table keeps its column count and its set of names; only the
                       // order is wrong, which an INSERT without a column list, like the ones
                       // above, would not notice.
                       Exec(db, "ALTER TABLE AJCL41A RENAME COLUMN QKMC TO SWAP_TMP");
                       Exec(db, "ALTER TABLE AJCL41A RENAME COLUMN JSDYJK TO QKMC");
                       Exec(db, "ALTER TABLE AJCL41A RENAME COLUMN SWAP_TMP TO JSDYJK");
                   },
                   "表 AJCL41A 第 3 列应为 QKMC，实为 JSDYJK"},
        SchemaCase{"ReserveColumnRenamed",
                   [](sqlite3* db) { Exec(db, "ALTER TABLE AJCL43GA RENAME COLUMN GQDZCL TO GQ"); },
                   "表 AJCL43GA 第 6 列应为 GQDZCL，实为 GQ"},
        SchemaCase{"ExtraReserveColumn",
                   [](sqlite3* db) { Exec(db, "ALTER TABLE AJCL43GA ADD COLUMN BZ TEXT"); },
                   "表 AJCL43GA 应有 13 列，实有 14 列"},
        SchemaCase{"FieldReserveColumnMissing",
                   [](sqlite3* db) { Exec(db, "ALTER TABLE AJCL43OA DROP COLUMN TRQDZCL"); },
                   "表 AJCL43OA 应有 4 列，实有 3 列"},
        SchemaCase{"UnitTableWithoutPrimaryKey",
                   [](sqlite3* db) {
                       // The column stays and only its key goes, so the count, names and types of
                       // the columns still match.
                       RebuildTable(db, "AJCL41A", [](std::string sql) {
                           return Replaced(sql, "PRIMARY KEY", "");
                       });
                   },
                   "表 AJCL41A 应以 JSDY_ID 为主键，实际没有主键"},
        SchemaCase{"UnitIdsCompareWithoutCase",
                   [](sqlite3* db) {
                       // The key's own index takes over the column's collation, so 'abcde' and
                       // 'ABCDE' would count as the same unit.
                       RebuildTable(db, "AJCL41A", [](std::string sql) {
                           return Replaced(sql, "PRIMARY KEY", "PRIMARY KEY COLLATE NOCASE");
                       });
                   },
                   "主键 JSDY_ID 缺少唯一索引，或排序规则不是 BINARY"},
        SchemaCase{"QuantityStoredAsText",
                   [](sqlite3* db) {
                       // A TEXT column compares as text, where '9' sorts after '10'.
                       RebuildTable(db, "AJCL43GA", [](std::string sql) {
                           return Replaced(sql, "GQDZCL REAL", "GQDZCL TEXT");
                       });
                   },
                   "列 GQDZCL 应为 REAL，实为 TEXT"},
        SchemaCase{"SourceIndexMissing",
                   [](sqlite3* db) { Exec(db, "DROP INDEX AJCL43GA_BDQ_ID"); },
                   "表 AJCL43GA 缺少以列 BDQ_ID"},
        SchemaCase{"SourceIndexOnlyForSomeRows",
                   [](sqlite3* db) {
                       // The name and column are right, but the WHERE leaves rows out: a source
                       // 'ABCDE' is not greater than 'M', so a search for it could not use this
                       // index.
                       Exec(db, "DROP INDEX AJCL43GA_BDQ_ID");
                       Exec(db,
                            "CREATE INDEX AJCL43GA_BDQ_ID ON AJCL43GA(BDQ_ID) WHERE BDQ_ID > 'M'");
                   },
                   "表 AJCL43GA 缺少以列 BDQ_ID"},
        SchemaCase{"FieldIndexOnAnotherColumn",
                   [](sqlite3* db) {
                       // The index has its expected name and holds YQT_ID, but behind QKMC. A
                       // search by YQT_ID alone cannot seek in it, so the leading column decides.
                       Exec(db, "DROP INDEX AJCL41A_YQT_ID");
                       Exec(db, "CREATE INDEX AJCL41A_YQT_ID ON AJCL41A(QKMC, YQT_ID)");
                   },
                   "表 AJCL41A 缺少以列 YQT_ID"},
        SchemaCase{"DualIsATable",
                   [](sqlite3* db) {
                       // The view goes first because tables and views share one set of names.
                       Exec(db, "DROP VIEW dual");
                       Exec(db, "CREATE TABLE dual(sysdate)");
                   },
                   "dual 应为视图，实为表"},
        SchemaCase{"ViewOverAMissingColumn",
                   [](sqlite3* db) {
                       // SQLite does not look up a view's columns when the view is created, so
                       // this statement succeeds and the missing YQT shows only when the view is
                       // read.
                       Exec(db, "DROP VIEW AJCL41A_Q_V");
                       Exec(db, "CREATE VIEW AJCL41A_Q_V AS SELECT JSDY_ID, YQT FROM AJCL41A");
                   },
                   "视图 AJCL41A_Q_V 无法读取"},
        SchemaCase{"TablesNotStrict",
                   [](sqlite3* db) {
                       // old_table is free again after each rebuild, so the four tables can go
                       // through it in turn.
                       for (const char* table : {"AJCL40", "AJCL41A", "AJCL43GA", "AJCL43OA"}) {
                           RebuildTable(db, table, [](std::string sql) {
                               return Replaced(sql, ") STRICT", ")");
                           });
                       }
                   },
                   nullptr},
        SchemaCase{"IndexesUnderOtherNames",
                   [](sqlite3* db) {
                       // Both the name and the second column TJND are new; BDQ_ID still leads,
                       // which is enough.
                       Exec(db, "DROP INDEX AJCL43GA_BDQ_ID");
                       Exec(db, "CREATE INDEX by_source ON AJCL43GA(BDQ_ID, TJND)");
                   },
                   nullptr},
        SchemaCase{"FieldIndexWithoutTheUnitId",
                   [](sqlite3* db) {
                       // The counterpart of FieldIndexOnAnotherColumn: an index on YQT_ID alone
                       // still leads with it and is accepted.
                       Exec(db, "DROP INDEX AJCL41A_YQT_ID");
                       Exec(db, "CREATE INDEX AJCL41A_YQT_ID ON AJCL41A(YQT_ID)");
                   },
                   nullptr},
        SchemaCase{"NamesInOtherCase",
                   [](sqlite3* db) { Exec(db, "ALTER TABLE AJCL43OA RENAME COLUMN TJND TO tjnd"); },
                   nullptr},
        // The split history's tables are compared once a file has any of them.
        SchemaCase{"MadeBeforeTheSplitHistory",
                   [](sqlite3* db) {
                       // With all five gone the file opens; the next case drops just one of them
                       // and is refused.
                       for (const char* table :
                            {"AJCL49A", "AJCL49B", "AJCL49C", "AJCL49DA", "AJCL49GA"})
                           Exec(db, std::string("DROP TABLE ") + table);
                   },
                   nullptr},
        SchemaCase{"PartOfTheSplitHistory",
                   [](sqlite3* db) { Exec(db, "DROP TABLE AJCL49DA"); }, "缺少表 AJCL49DA"},
        SchemaCase{"CopiedQuantityStoredAsText",
                   [](sqlite3* db) {
                       RebuildTable(db, "AJCL49GA", [](std::string sql) {
                           return Replaced(sql, "GQDZCL REAL", "GQDZCL TEXT");
                       });
                   },
                   "表 AJCL49GA 的列 GQDZCL 应为 REAL，实为 TEXT"},
        SchemaCase{"RecordNumbersWithoutPrimaryKey",
                   [](sqlite3* db) {
                       // Here the key is a constraint of its own at the end of the column list, so
                       // the comma before it has to go too, or the CREATE statement would not
                       // parse.
                       RebuildTable(db, "AJCL49A", [](std::string sql) {
                           return Replaced(sql, ", PRIMARY KEY (CFJL_ID)", "");
                       });
                   },
                   "表 AJCL49A 应以 CFJL_ID 为主键"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
