// Query results of the PostgreSQL engine as data packets, field for field what SQLite gives.
#include "database/postgres/PostgresResultPacket.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "database/ColumnWidths.h"
#include "database/OracleDialect.h"
#include "database/postgres/PostgresFailure.h"
#include "platform/NumberText.h"
#include "platform/QuotedName.h"
#include "platform/XmlPacket.h"

namespace database::postgres {
namespace {

using platform::Quoted;

// Type OIDs of the built-in types, fixed in every PostgreSQL release.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// Settles both the packet type ResultColumns picks and how ValueOf parses the server's text.
enum class Origin { Integer, Real, Text };

// numeric counts as Real, so its values pass through a double and keep no more digits than one
// holds. A type not listed, a date for instance, passes on as the server's own text.
Origin OriginOf(Oid type) {
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kBool:
            return Origin::Integer;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return Origin::Real;
        default:
            return Origin::Text;
    }
}

// Only ASCII letters change, so the bytes of a UTF-8 name stay intact.
std::string Upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// Packet field names are XML attribute names.
bool IsXmlName(const std::string& name) {
    // An empty name or PostgreSQL's "?column?" for an unnamed expression is refused here, which is
    // why the error asks for an alias.
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // char may be signed, and the test for 0x80 and above would then never hold.
        const auto c = static_cast<unsigned char>(name[i]);
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

// origin stays beside def because a computed number is declared as String yet must still be parsed
// as a number.
struct Column {
    platform::FieldDef def;
    Origin origin;
};

// A column of a table or view keeps the table's type and width; a computed one (no table) is
// text, as SQLite types an expression.
std::vector<Column> ResultColumns(const PGresult* result, const ColumnNames& columnNames) {
    const int count = PQnfields(result);
    std::vector<Column> columns;
    columns.reserve(count);
    for (int i = 0; i < count; ++i) {
        Column column;
        column.origin = OriginOf(PQftype(result, i));
        const std::string name = Upper(PQfname(result, i));
        if (!IsXmlName(name)) {
            throw Failure(ErrorKind::Other, "数据库错误：结果列" + Quoted(name) +
                                                "不能作字段名，请用 AS 给它一个别名");
        }
        // Two columns of one name (a join's Select *) get a suffix, as a client dataset needs.
        column.def.name = name;
        // Sees only the columns to the left, so the first of several equal names keeps it
        // unchanged.
        auto taken = [&columns](const std::string& candidate) {
            for (const Column& other : columns)
                if (other.def.name == candidate) return true;
            return false;
        };
        // Each candidate is tested again, since a suffixed name may itself be taken: A, A_1, A
        // gives A, A_1, A_2.
        for (int suffix = 1; taken(column.def.name); ++suffix)
            column.def.name = name + "_" + std::to_string(suffix);
        const bool fromTable = PQftable(result, i) != InvalidOid;
        if (!fromTable || column.origin == Origin::Text) {
            column.def.type = platform::FieldType::String;
            // A table column missing from the map keeps the field's default width.
            const auto origin = columnNames.find({PQftable(result, i), PQftablecol(result, i)});
            if (fromTable && origin != columnNames.end())
                column.def.width = WidthOfColumn(origin->second);
        } else {
            column.def.type = column.origin == Origin::Integer ? platform::FieldType::Int64
                                                               : platform::FieldType::Float;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

[[noreturn]] void FailNotNumber(const platform::FieldDef& def, std::string_view text) {
    throw Failure(ErrorKind::NotNumber, "数据库错误：结果列" + Quoted(def.name) + "的值" +
                                            Quoted(std::string(text)) + "不是数字");
}

double RealOf(const Column& column, std::string_view text) {
    const std::optional<double> number = platform::ReadPacketNumber(text);
    if (!number) FailNotNumber(column.def, text);
    return *number;
}

std::int64_t IntegerOf(const Column& column, std::string_view text) {
    if (text == "t") return 1;
    if (text == "f") return 0;
    const std::optional<std::int64_t> whole = platform::ReadWholeNumber(text);
    if (!whole) FailNotNumber(column.def, text);
    return *whole;
}

// The value as SQLite gives it for the same stored value: an integer as an integer, a real as a
// double; in a text field a real is written as WholeOrShortestText writes it.
platform::Value ValueOf(const Column& column, std::string_view text) {
    switch (column.origin) {
        case Origin::Integer:
            if (column.def.type == platform::FieldType::Float)
                return static_cast<double>(IntegerOf(column, text));
            return IntegerOf(column, text);
        case Origin::Real:
            if (column.def.type == platform::FieldType::String)
                return platform::WholeOrShortestText(RealOf(column, text));
            return RealOf(column, text);
        case Origin::Text:
            break;
    }
    return std::string(text);
}

}  // namespace

// Settles the columns first, so an unusable name raises before any row is read. The result stays
// the caller's to clear, and one without rows still yields a packet with its fields.
std::string ResultPacket(const PGresult* result, const ColumnNames& columnNames) {
    const std::vector<Column> columns = ResultColumns(result, columnNames);
    std::vector<platform::FieldDef> fields;
    fields.reserve(columns.size());
    for (const Column& column : columns) fields.push_back(column.def);
    platform::PacketWriter writer(std::move(fields));
    const int rows = PQntuples(result);
    const int count = static_cast<int>(columns.size());
    // One buffer serves every row, so each cell must be assigned on each pass.
    std::vector<platform::Value> row(columns.size());
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < count; ++i) {
            // Tested before the value is read: libpq gives an empty string for null, which would
            // fail as a number or pass as empty text.
            if (PQgetisnull(result, r, i)) {
                // Without this reset the cell would keep the previous row's value.
                row[i] = platform::Value();
                continue;
            }
            const std::string_view text(PQgetvalue(result, r, i),
                                        static_cast<std::size_t>(PQgetlength(result, r, i)));
            row[i] = ValueOf(columns[i], text);
        }
        writer.AddRow(row);
    }
    return writer.Finish();
}

}  // namespace database::postgres
