#include "RenameCheck.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include <QChar>
#include <QString>

#include "FailureWording.h"
#include "HostQuery.h"
#include "Refusal.h"
#include "Statements.h"
#include "database/ColumnWidths.h"
#include "platform/ClientDataSet.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using platform::Quoted;

std::string CodePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

bool IsAscii(char32_t c) {
    return c < 0x80;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsAscii(static_cast<unsigned char>(c)); });
}

// Letters that draw as nothing although Unicode counts them as letters or symbols.
bool IsBlankLetter(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// A cased letter that is neither the small nor the capital form of its own case folding: a
// compatibility letter drawn like a common one (KELVIN SIGN like K, OHM SIGN like Ω).
bool IsLookAlikeLetter(char32_t c) {
    const char32_t folded = QChar::toCaseFolded(c);
    if (folded == c) return false;
    return c != QChar::toLower(folded) && c != QChar::toUpper(folded);
}

// Why c cannot stand in a unit ID, in the user's words; nothing when it can. A plain space may
// stand between other characters; the ends are checked apart.
std::optional<std::string> CharacterFault(char32_t c) {
    // ASCII has no blank, look-alike or unassigned letters: only its controls are refused.
    if (IsAscii(c)) {
        if (c < 0x20 || c == 0x7F) return "控制字符";
        return std::nullopt;
    }
    if (c == 0xFFFD) return "替换字符，原文不是有效的文字";
    if (IsBlankLetter(c)) return "不显示的填充字符";
    switch (QChar::category(c)) {
        case QChar::Other_Control:
            return "控制字符";
        case QChar::Other_Format:
            return "不可见的格式字符";
        case QChar::Separator_Line:
            return "换行符";
        case QChar::Separator_Paragraph:
            return "分段符";
        case QChar::Separator_Space:
            return "与普通空格不同的空白字符";
        case QChar::Other_Surrogate:
            return "不成对的代理字符";
        case QChar::Other_PrivateUse:
            return "私用区字符";
        case QChar::Other_NotAssigned:
            return "未定义的字符";
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return "组合符号";
        default:
            break;
    }
    if (IsLookAlikeLetter(c)) return "与普通字母同形的兼容字符";
    return std::nullopt;
}

bool IsBlank(char32_t c) {
    // The ASCII blanks: space, and tab to carriage return.
    if (IsAscii(c)) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return QChar::isSpace(c) || QChar::category(c) == QChar::Separator_Space;
}

// The ID as the user can read it in a message: every character that cannot be seen, and a blank
// at either end, written as its code point.
std::string Visible(const std::u32string& id) {
    // A long paste is shown by its start.
    constexpr std::size_t kShown = 40;
    QString shown;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == kShown) {
            shown += QStringLiteral("……");
            break;
        }
        const char32_t c = id[i];
        const bool atEnd = i == 0 || i + 1 == id.size();
        if (CharacterFault(c) || (atEnd && IsBlank(c))) {
            shown += QString::fromStdString("〈" + CodePointName(c) + "〉");
        } else {
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown.toStdString();
}

std::u32string CodePoints(std::string_view id) {
    // An ASCII byte is its own code point.
    if (IsAscii(id)) return std::u32string(id.begin(), id.end());
    const QList<uint> ucs4 =
        QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// What is wrong with the characters of a non-empty ID, given as its code points in order (the
// bytes of an ASCII ID, or the ID's u32string); the message shows the ID as Visible does.
template <class Characters>
std::optional<std::string> CharactersFault(std::string_view id, const Characters& characters) {
    const auto at = [&](std::size_t i) { return static_cast<char32_t>(characters[i]); };
    const std::size_t count = characters.size();
    bool allBlank = true;
    for (std::size_t i = 0; i < count && allBlank; ++i) allBlank = IsBlank(at(i));
    if (allBlank) return "新单元编号“" + Visible(CodePoints(id)) + "”只有空白字符";
    if (IsBlank(at(0)) || IsBlank(at(count - 1)))
        return "新单元编号“" + Visible(CodePoints(id)) +
               "”的开头或结尾有空白字符，看不出来也难以再次输入";
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::optional<std::string> fault = CharacterFault(at(i)))
            return "新单元编号“" + Visible(CodePoints(id)) + "”的第 " + std::to_string(i + 1) +
                   " 个字符 " + CodePointName(at(i)) + " 是" + *fault +
                   "，这样的编号看不出来也难以再次输入";
    }
    return std::nullopt;
}

// Every spelling of id that differs from it only in letter case, id's own among them.
std::vector<std::string> CaseSpellings(const std::u32string& id) {
    std::vector<std::u32string> spellings{U""};
    for (const char32_t c : id) {
        const char32_t folded = QChar::toCaseFolded(c);
        std::u32string forms{c};
        for (const char32_t form :
             {folded, QChar::toLower(folded), QChar::toUpper(folded), QChar::toTitleCase(folded)})
            if (forms.find(form) == std::u32string::npos) forms += form;
        std::vector<std::u32string> longer;
        longer.reserve(spellings.size() * forms.size());
        for (const std::u32string& spelling : spellings)
            for (const char32_t form : forms) longer.push_back(spelling + form);
        spellings = std::move(longer);
    }
    std::vector<std::string> texts;
    texts.reserve(spellings.size());
    for (const std::u32string& spelling : spellings)
        texts.push_back(QString::fromUcs4(spelling.data(), static_cast<qsizetype>(spelling.size()))
                            .toStdString());
    return texts;
}

// A taken ID that equals newId ignoring letter case, and the waiting proposal that lists it
// (empty for a stored unit); an empty ID when none.
struct TakenSpelling {
    std::string id;
    std::string proposal;
};

// Of the rows (JSDY_ID, and SQJL_ID where proposals are read), the one to refuse newId for: its
// own spelling before another letter case, a stored unit before a proposal's; an empty ID when
// there are no rows.
TakenSpelling PreferredSpelling(platform::ClientDataSet& rows, const std::string& newId,
                                bool withProposals) {
    TakenSpelling best;
    int bestRank = 4;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TakenSpelling row{rows.FieldByName("JSDY_ID").AsString(),
                          withProposals ? rows.FieldByName("SQJL_ID").AsString() : std::string()};
        const int rank = (row.id == newId ? 0 : 2) + (row.proposal.empty() ? 0 : 1);
        if (rank < bestRank) {
            best = std::move(row);
            bestRank = rank;
        }
    }
    return best;
}

// A stored ID, or one a waiting split proposal lists where the database takes proposals, that
// equals newId ignoring letter case. Each spelling is looked up through AJCL41A's primary key
// (and AJCL49B's JSDY_ID index): the engines compare IDs byte by byte. answered: false when the
// host gave no answer.
TakenSpelling TakenSpellingOf(Tdm_Data& host, std::int32_t contextNo, const std::string& newId,
                              bool& answered) {
    const std::vector<std::string> spellings = CaseSpellings(CodePoints(newId));
    bool withProposals = host.Database().TakesProposals();
    platform::ClientDataSet taken("stored");
    for (std::size_t from = 0; from < spellings.size(); from += kUnitIdsPerStatement) {
        const std::span<const std::string> chunk(
            spellings.data() + from, std::min(kUnitIdsPerStatement, spellings.size() - from));
        if (withProposals) {
            try {
                answered = LoadQuery(host, contextNo, TakenUnitIdsQuery(chunk), taken);
            } catch (const database::DatabaseError& e) {
                if (e.Kind() != database::ErrorKind::NoPrivilege) throw;
                // A role that may not read the history looks up the stored units as before; the
                // database itself refuses a waiting proposal's ID when the split is committed.
                withProposals = false;
            }
        }
        if (!withProposals) answered = LoadQuery(host, contextNo, UnitRowsQuery(chunk), taken);
        if (!answered) return {};
        // newId's own spelling is the first, in the first statement.
        if (taken.RecordCount() > 0) return PreferredSpelling(taken, newId, withProposals);
    }
    return {};
}

}  // namespace

int MaxUnitIdBytes() {
    return database::WidthOfColumn("JSDY_ID");
}

std::optional<std::string> UnitIdFault(std::string_view id) {
    if (id.empty()) return "新单元编号不能为空";
    // An ASCII ID is its own code points: it is looked at as it stands, without a copy.
    const std::optional<std::string> fault =
        IsAscii(id) ? CharactersFault(id, id) : CharactersFault(id, CodePoints(id));
    if (fault) return fault;
    if (id.size() > static_cast<std::size_t>(MaxUnitIdBytes()))
        return "新单元编号有 " + std::to_string(CodePoints(id).size()) + " 个字符（" +
               std::to_string(id.size()) + " 字节），超过了计算单元编号能存储的 " +
               std::to_string(MaxUnitIdBytes()) + " 字节（一个汉字占 3 字节）";
    return std::nullopt;
}

std::string CaseFoldedId(std::string_view id) {
    // ASCII letters fold to their small forms.
    if (IsAscii(id)) {
        std::string folded(id);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()))
        .toCaseFolded()
        .toStdString();
}

bool CheckRename(Tdm_Data& host, std::int32_t contextNo, const std::string& newId,
                 const std::vector<std::string>& otherListedIds, const std::string& sourceUnitId,
                 const std::function<bool(const std::string& question)>& confirm) {
    if (const std::optional<std::string> fault = UnitIdFault(newId))
        throw Refusal(*fault + "，未修改。请重新输入编号。");
    const std::string quoted = Quoted(newId);
    const std::string folded = CaseFoldedId(newId);
    for (const std::string& listed : otherListedIds) {
        if (listed == newId)
            throw Refusal("新单元" + quoted + "已在列表中，未修改。请换一个编号。");
        if (CaseFoldedId(listed) == folded)
            throw Refusal("新单元" + quoted + "与列表中的" + Quoted(listed) +
                          "只有字母大小写不同，未修改。请换一个编号。");
    }
    bool answered = false;
    TakenSpelling taken;
    try {
        taken = TakenSpellingOf(host, contextNo, newId, answered);
    } catch (const database::DatabaseError& e) {
        throw Worded(e, {FailureSubject::Step::Reading, newId});
    }
    if (!answered) return false;
    if (!taken.proposal.empty()) {
        if (taken.id == newId)
            throw Refusal("新单元编号" + quoted + "已被待审核的拆分申请 " + taken.proposal +
                          " 占用。未修改。请换一个编号。");
        throw Refusal("新单元编号" + quoted + "与待审核的拆分申请 " + taken.proposal +
                      " 中的新单元" + Quoted(taken.id) +
                      "只有字母大小写不同，已被占用。未修改。请换一个编号。");
    }
    if (taken.id == newId)
        throw Refusal("新单元" + quoted + "已存在于储量数据库中，未修改。请换一个编号。");
    if (!taken.id.empty())
        throw Refusal("新单元" + quoted + "与储量数据库中已有的计算单元" + Quoted(taken.id) +
                      "只有字母大小写不同，未修改。请换一个编号。");

    const std::size_t length = CodePoints(newId).size();
    const std::size_t sourceLength = CodePoints(sourceUnitId).size();
    if (length != sourceLength &&
        !confirm("新单元编号" + quoted + "有 " + std::to_string(length) + " 个字符，与源单元" +
                 Quoted(sourceUnitId) + "的编号（" + std::to_string(sourceLength) +
                 " 个字符）长短不同，不合该油气田计算单元编号的格式，以后为该油气田生成新单元编号"
                 "时可能出错。是否仍要改为这个编号？"))
        return false;
    return true;
}

}  // namespace split
