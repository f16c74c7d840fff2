#include "FailureWording.h"

#include <string_view>

#include "database/FailureSentences.h"
#include "database/SqlTokens.h"
#include "platform/AsciiCase.h"
#include "platform/QuotedName.h"

namespace split {
namespace {

using platform::Quoted;

using database::ErrorKind;
using Step = FailureSubject::Step;

// "写入新单元“X”的储量时" and the like: where the failure happened.
std::string Where(const FailureSubject& subject) {
    const std::string unit = Quoted(subject.unitId);
    switch (subject.step) {
        case Step::UnitInsert:
            return "写入新单元" + unit + "时";
        case Step::ReservesInsert:
            return "写入新单元" + unit + "的储量时";
        case Step::ReservesDelete:
            return "删除计算单元" + unit + "的储量时";
        case Step::Numbering:
            return "生成新单元编号时";
        case Step::Transaction:
            return "入库时";
        case Step::Reading:
            break;
    }
    return subject.unitId.empty() ? "读取储量数据库时" : "读取计算单元" + unit + "的数据时";
}

// The kind's words after where it happened; a duplicate unit ID, a stored unit the numbering
// cannot follow and a commit in doubt are worded for the split's own step.
std::string Sentence(ErrorKind kind, const FailureSubject& subject) {
    using database::WriteTask;
    if (kind == ErrorKind::DuplicateKey && subject.step == Step::UnitInsert)
        return "新单元" + Quoted(subject.unitId) +
               "已存在（可能是其他用户刚刚入库了同一编号）。"
               "请按拆分数旁的“|”按钮重新生成新单元后再入库。";
    if (kind == ErrorKind::NotNumber && subject.step == Step::Numbering) {
        const std::string stored = subject.unitId.empty()
                                       ? "有一个已存储的计算单元（见下面数据库的原始信息）"
                                       : "已存储的计算单元" + Quoted(subject.unitId);
        return Where(subject) + "，发现该油气田" + stored +
               "的编号第 12 至 14 个字符不是三位数字序号，无法接着编号，没有生成新单元。"
               "请把这个已存储单元改为“油气田代码_统计年度_三位序号”格式的编号，或请管理员处理。";
    }
    return database::FailureSentence(kind, WriteTask::Split, Where(subject), subject.unitId);
}

// The value of the first text literal of a statement; empty when it has none.
std::string FirstLiteral(std::string_view sql) {
    database::SqlTokenReader reader(sql);
    database::SqlToken token;
    while (reader.Next(token)) {
        if (token.kind == database::TokenKind::Text) return database::TextLiteralValue(sql, token);
    }
    return {};
}

// The commit's own statement a later failure came from (an engine that sends the writes ahead
// reports their failure at the next read or at the commit), so that the words name it on every
// engine; subject when the statement is none of them.
FailureSubject SubjectOf(const std::string& failedStatement, const FailureSubject& subject) {
    struct Shape {
        std::string_view prefix;
        Step step;
    };
    static constexpr Shape kShapes[] = {{"Insert into AJCL41A values(", Step::UnitInsert},
                                        {"Insert into AJCL43GA(", Step::ReservesInsert},
                                        {"Delete from AJCL43GA where", Step::ReservesDelete}};
    // The server engine's lock at the start of every writing transaction: part of the commit.
    if (platform::StartsWithIgnoringAsciiCase(failedStatement, "LOCK TABLE"))
        return {Step::Transaction, subject.unitId};
    for (const Shape& shape : kShapes) {
        if (platform::StartsWithIgnoringAsciiCase(failedStatement, shape.prefix))
            return {shape.step, FirstLiteral(failedStatement)};
    }
    return subject;
}

}  // namespace

database::DatabaseError Worded(const database::DatabaseError& error,
                               const FailureSubject& subject) {
    const FailureSubject named =
        error.FailedStatement().empty() ? subject : SubjectOf(error.FailedStatement(), subject);
    return database::InUserWords(error, Sentence(error.Kind(), named));
}

}  // namespace split
