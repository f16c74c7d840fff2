// The demo host's packet diagnostics: the packet a query gives, and what a packet file holds.
#include "kelvane-host/PacketCommands.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "host/zelDataMod70.h"
#include "platform/ClientDataSet.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/QuotedName.h"
#include "platform/TerminalColumns.h"

namespace {

int ColumnsOf(std::string_view text) {
    return platform::TerminalColumns(text);
}

// A text value as the table shows it: in double quotes, with quotes, backslashes and control
// characters escaped, so that an empty text ("") never looks like a null (NULL).
std::string QuotedText(std::string_view text) {
    std::string shown = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                shown += "\\\"";
                break;
            case '\\':
                shown += "\\\\";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    shown += "\\x";
                    shown += kHex[(c >> 4) & 0xF];
                    shown += kHex[c & 0xF];
                } else {
                    shown += c;
                }
        }
    }
    shown += '"';
    return shown;
}

// Numbers as stored: integers in decimal, floats in their shortest exact form.
std::string ShownValue(const platform::Value& value) {
    if (platform::IsNull(value)) return "NULL";
    if (auto text = std::get_if<std::string>(&value)) return QuotedText(*text);
    char buffer[32];
    if (auto whole = std::get_if<std::int64_t>(&value))
        return std::string(buffer, platform::WriteWholeNumber(buffer, *whole));
    return std::string(buffer, platform::WriteShortestDouble(buffer, std::get<double>(value)));
}

// Prints rows of cells in columns two blanks apart; the last column is not padded.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<int> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], ColumnsOf(row[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line.append(std::size_t(widths[i] - ColumnsOf(row[i]) + 2), ' ');
        }
        out << line << '\n';
    }
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("无法打开数据包文件" + platform::Quoted(path));
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("无法读取数据包文件" + platform::Quoted(path));
    return bytes;
}

}  // namespace

int WriteQueryPacket(const std::string& databasePath, const std::string& sql, std::ostream& out) {
    Tdm_Data data;
    data.Connect(databasePath);
    // Exactly what the plug-in loads: the data module's answer as 8-bit text (UTF-8).
    const std::string packet =
        data.RunSQL(data.ContextRec()->QueryContextNo, sql, true).toStdString();
    // A line of its own, so that a shell's prompt after it starts on the next line.
    out << packet;
    if (packet.empty() || packet.back() != '\n') out << '\n';
    out.flush();
    return out ? 0 : 1;
}

int ShowPacketFile(const std::string& path, std::ostream& out, std::ostream& err) {
    const std::string bytes = FileBytes(path);
    // The reader the plug-in loads its packets with.
    platform::ClientDataSet packet("packet");
    try {
        packet.SetXMLData(bytes);
    } catch (const platform::EDatabaseError& e) {
        err << "kelvane-host: " << e.what() << std::endl;
        return kExitPacketRefused;
    }

    out << "字段（" << packet.FieldCount() << " 个）：\n";
    std::vector<std::vector<std::string>> fields = {{"名称", "类型", "宽度"}};
    for (const platform::FieldDef& def : packet.FieldDefs()) {
        fields.push_back({def.name, platform::FieldTypeName(def.type),
                          def.type == platform::FieldType::String ? std::to_string(def.width)
                                                                  : std::string("-")});
    }
    PrintTable(out, fields);

    out << "当前行（" << packet.RecordCount() << " 行；文本带引号，NULL 为空值）：\n";
    std::vector<std::vector<std::string>> rows(1);
    for (const platform::FieldDef& def : packet.FieldDefs()) rows[0].push_back(def.name);
    for (packet.First(); !packet.Eof(); packet.Next()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int i = 0; i < packet.FieldCount(); ++i) {
            row.push_back(ShownValue(packet.Fields(i).AsVariant()));
        }
    }
    PrintTable(out, rows);
    out.flush();
    return out ? 0 : 1;
}
