// The packets the plug-in's own statements get from a reserves database declare every string
// field as wide as its longest value in UTF-8 bytes, read with an XML reader of its own.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "database/sqlite/SqliteReservesDatabase.h"
#include "host/zelDataMod70.h"
#include "kelvane-host/DemoData.h"
#include "platform/ClientDataSet.h"
#include "split/Statements.h"

namespace {

// What one packet says of its string fields, as an independent reader sees the text.
struct StringFieldWidths {
    std::map<QString, int> declared;  // field name -> WIDTH, -1 when absent
    std::map<QString, int> longest;   // field name -> bytes of its longest value
    // Empty when the packet parsed to its end; otherwise the maps hold only what came before the
    // error.
    QString error;
};

// One pass over the packet, which relies on the FIELD elements standing before the ROW elements: a
// row's attribute counts only if its name is already declared as a string field.
StringFieldWidths ReadWidths(const QString& packet) {
    StringFieldWidths widths;
    QXmlStreamReader xml(packet);
    // atEnd() is also true after a parse error, so a malformed packet ends the loop and shows up
    // in error.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"FIELD" && attributes.value("fieldtype") == u"string") {
            const QString name = attributes.value("attrname").toString();
            widths.declared[name] =
                attributes.hasAttribute("WIDTH") ? attributes.value("WIDTH").toInt() : -1;
            // Starts each declared string field at 0, so a column with no values still has an
            // entry for the test's at().
            widths.longest[name] = 0;
        } else if (xml.name() == u"ROW") {
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QString name = attribute.name().toString();
                auto longest = widths.longest.find(name);
                if (longest == widths.longest.end()) continue;
                // Measured in bytes, not characters: a value of 46 times 储 counts as 138, where
                // the QString's own size is 46.
                longest->second =
                    std::max(longest->second, int(attribute.value().toString().toUtf8().size()));
            }
        }
    }
    if (xml.hasError()) widths.error = xml.errorString();
    return widths;
}

class PlugInPacketWidthsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("reserves.db").toStdString();
        {
            SqliteReservesDatabase db(path_, ReservesDatabase::OpenMode::CreateEmpty);
            LoadDemoData(db);
        }
        data_.Connect(path_);
    }

    // Passes the number the context record itself holds, so the data module's context check lets
    // the statement through.
    QString RunSQL(const std::string& sql) {
        return data_.RunSQL(data_.ContextRec()->QueryContextNo, sql, true);
    }

    std::vector<std::string> Column(const std::string& sql, const char* field) {
        platform::ClientDataSet cds;
        cds.SetXMLData(RunSQL(sql).toStdString());
        std::vector<std::string> values;
        for (cds.First(); !cds.Eof(); cds.Next())
            values.push_back(cds.FieldByName(field).AsString());
        return values;
    }

    QTemporaryDir dir_;
    std::string path_;
    // Declared after dir_, so it is destroyed before the temporary directory is removed.
    Tdm_Data data_;
};

TEST_F(PlugInPacketWidthsTest, EveryStringFieldOfEveryStatementHoldsItsValuesInUtf8Bytes) {
    // A unit whose block name and horizon, 46 and 30 Chinese characters, pass their declared
    // widths of 60 and 40 in UTF-8 bytes.
    std::string block, horizon;
    // At three bytes a character the block name comes to 138 bytes and the horizon to 90.
    for (int i = 0; i < 46; ++i) block += "储";
    for (int i = 0; i < 30; ++i) horizon += "层";
    const std::string field = Column("Select YQT_ID from AJCL41A", "YQT_ID").front();
    data_.SqlCommand(split::UnitInsert(
        field + "_2007_901",
        {field, block, "井区", horizon, "凝析气", "新增探明", "2007", "2007", "探明"}));
    // The source rows query gives a row for a reserves record, so without this insert it would not
    // return the long names.
    data_.SqlCommand(split::ReservesInsert(
        field + "_2007_901", field, "2024",
        {"12.5", "9.8", "185.36", "4.1", "3.2", "92.68", "3.1", "2.4", "70.35"}, ""));

    std::vector<std::string> statements = {split::PreviousYearQuery()};
    int units = 0;
    // Runs after the insert, so the unit with the long names goes through the per-unit statements
    // too.
    for (const std::string& unit : Column("Select JSDY_ID from AJCL41A", "JSDY_ID")) {
        ++units;
        for (const std::string& year : {std::string("2007"), std::string("2024")}) {
            statements.push_back(split::NumberingQuery(unit, year, "1"));
            statements.push_back(split::FallbackQuery(unit, year, "12"));
        }
        statements.push_back(split::YearsQuery(unit));
        statements.push_back(split::FieldNodeQuery(unit));
        statements.push_back(split::UnitNodeQuery(unit));
        statements.push_back(split::SourceRowsQuery(unit, "2025"));
        statements.push_back(split::MasterRowQuery(unit));
    }
    ASSERT_GT(units, 1);

    int stringFields = 0, widened = 0;
    for (const std::string& sql : statements) {
        SCOPED_TRACE(sql);
        const StringFieldWidths widths = ReadWidths(RunSQL(sql));
        ASSERT_TRUE(widths.error.isEmpty()) << widths.error.toStdString();
        for (const auto& [name, declared] : widths.declared) {
            ++stringFields;
            const int longest = widths.longest.at(name);
            // An absent WIDTH is -1 and fails here, as would a width of 0 for a column whose
            // values are all empty.
            EXPECT_GE(declared, 1) << name.toStdString() << " has no WIDTH";
            EXPECT_GE(declared, longest) << name.toStdString();
            // Counts the fields whose longest value needs more than the block name's declared 60;
            // if there were none, the checks above could pass without a widened field among them.
            if (longest > 60) ++widened;
        }
    }
    EXPECT_GT(stringFields, 0);
    EXPECT_GT(widened, 0) << "no statement gave the long block name";
}

}  // namespace
