#include "FailureWording.h"

#include <string_view>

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

std::string Sentence(ErrorKind kind, const FailureSubject& subject) {
    switch (kind) {
        case ErrorKind::DuplicateKey:
            if (subject.step == Step::UnitInsert)
                return "新单元" + Quoted(subject.unitId) +
                       "已存在（可能是其他用户刚刚入库了同一编号）。请按“|"
                       "”重新生成新单元后再入库。";
            return Where(subject) + "遇到重复的编号。请按“|”重新生成新单元后再入库。";
        case ErrorKind::Busy:
            return Where(subject) + "，储量数据库正被其他用户占用，超过了等待时间。请稍后再试。";
        case ErrorKind::ReadOnly:
            return Where(subject) +
                   "发现储量数据库是只读的，不能写入。请检查数据库文件及其所在文件夹的写权限。";
        case ErrorKind::DiskFull:
            return Where(subject) + "磁盘已满，不能写入储量数据库。请腾出磁盘空间后再试。";
        case ErrorKind::FileSizeLimit:
            return Where(subject) +
                   "储量数据库的文件达到了本进程允许的文件大小上限（ulimit -f），并非磁盘空间不足。"
                   "请提高这一上限（ulimit -f，或请管理员调整）后重新启动程序再试。";
        case ErrorKind::ConnectionLost:
            return Where(subject) +
                   "与储量数据库的连接断开了。请检查网络和数据库服务器，然后重新打开本窗口。";
        case ErrorKind::Damaged:
            return Where(subject) +
                   "发现储量数据库已损坏。请停止使用该数据库，并请管理员用备份恢复。";
        case ErrorKind::NotNumber:
            if (subject.step == Step::Numbering) {
                const std::string stored = subject.unitId.empty()
                                               ? "有一个已存储的计算单元（见括号中数据库的说明）"
                                               : "已存储的计算单元" + Quoted(subject.unitId);
                return Where(subject) + "，发现该油气田" + stored +
                       "的编号第 12 至 14 个字符不是三位数字序号，无法接着编号，没有生成新单元。"
                       "请把这个已存储单元改为“油气田代码_年度_"
                       "三位序号”格式的编号，或请管理员处理。";
            }
            return Where(subject) + "有一个储量值不是数据库能接受的数字。请检查新单元的储量。";
        case ErrorKind::OutOfRange:
            return Where(subject) +
                   "有一个储量值超出了能存储的数值范围（绝对值须小于 1E126）。请检查新单元的储量。";
        case ErrorKind::Moved:
            return Where(subject) +
                   "发现储量数据库文件已被删除或替换，本次没有写入。请重新打开本窗口。";
        case ErrorKind::HardLinked:
            return Where(subject) +
                   "发现储量数据库文件或它的日志文件有多个名称（硬链接），经不同名称所做的拆分会"
                   "互相覆盖，本次没有写入。请删除多余的链接、只保留一个名称，然后重新打开本窗口。";
        case ErrorKind::NotFile:
            return Where(subject) +
                   "发现储量数据库的路径指向的不是普通文件（而是文件夹、设备、命名管道或套接字）。"
                   "请指定储量数据库文件本身。";
        case ErrorKind::Schema:
            return Where(subject) + "发现储量数据库的表结构与储量库不符。请联系管理员。";
        case ErrorKind::CommitInDoubt:
            return Where(subject) +
                   "与储量数据库服务器的连接在提交时断开，之后也连不上服务器，无法确定本次拆分是否"
                   "已经"
                   "保存。请先在主程序中查看计算单元" +
                   Quoted(subject.unitId) + "和新单元是否已经入库，确认没有入库后再按“入库”。";
        case ErrorKind::NoPrivilege:
            return Where(subject) +
                   "发现当前登录的数据库角色缺少所需的权限，本次没有写入。请数据库管理员按括号中"
                   "所说授予权限后再试。";
        case ErrorKind::Other:
            break;
    }
    return Where(subject) + "数据库出错。";
}

// The first literal of a statement, its doubled quotes undone.
std::string FirstLiteral(std::string_view sql) {
    std::string value;
    std::size_t i = sql.find('\'');
    if (i == std::string_view::npos) return value;
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == '\'') {
            if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                ++i;
            } else {
                break;
            }
        }
        value += sql[i];
    }
    return value;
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
    return database::DatabaseError(error.Kind(), error.EngineCode(),
                                   Sentence(error.Kind(), named) + "（" + error.what() + "）");
}

}  // namespace split
