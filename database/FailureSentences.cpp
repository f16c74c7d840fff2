// The words for each kind of database failure: in brief, and for a split's or an undo's write side
// by side.
#include "database/FailureSentences.h"

#include <string_view>

#include "platform/QuotedName.h"

namespace database {
namespace {

// Turns an ErrorKind into Chinese text for the user, without any state of its own. WordsOf holds
// the wording for a split and for an undo, For picks one of the two, and WhatHappened, WhatToDo
// and FailureSentence build their strings from that pick. KindInBrief keeps a separate, shorter
// set of words, so a new kind needs an entry in both switches. InUserWords and RolledBack go the
// other way: they take a DatabaseError and build another with the same kind and engine code but a
// longer message.
struct Words {
    std::string_view happened;
    std::string_view whatToDo;
};

// The views point at string literals, which live as long as the program, so these structs can be
// copied and returned freely; text built at run time must not be put in them.
struct KindWords {
    Words split;
    Words undo;
};

// For kinds whose wording does not depend on whether a split or an undo failed.
KindWords Same(Words words) {
    return {words, words};
}

KindWords WordsOf(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DuplicateKey:
            return {{"遇到重复的编号。", "请按拆分数旁的“|”按钮重新生成新单元后再入库。"},
                    {"遇到重复的编号（可能有其他用户同时写入）。", "请稍后再试。"}};
        case ErrorKind::Busy:
            return Same({"，储量数据库正被其他用户占用，超过了等待时间。", "请稍后再试。"});
        case ErrorKind::ReadOnly:
            return {{"发现储量数据库是只读的，不能写入。",
                     "请检查数据库文件及其所在文件夹的写权限。"},
                    {"发现储量数据库是只读的，或当前用户无权写入。",
                     "请检查数据库文件及其文件夹的写权限，或数据库角色对储量表和拆分记录表的权限。"}};
        case ErrorKind::DiskFull:
            return Same({"磁盘已满，不能写入储量数据库。", "请腾出磁盘空间后再试。"});
        case ErrorKind::FileSizeLimit:
            return {{"储量数据库的文件达到了本进程允许的文件大小上限（ulimit -f），并非磁盘空间不足。",
                     "请提高这一上限（ulimit -f，或请管理员调整）后重新启动程序再试。"},
                    {"储量数据库的文件达到了本进程允许的文件大小上限（ulimit -f），并非磁盘空间不足。",
                     "请提高这一上限后再试。"}};
        case ErrorKind::ConnectionLost:
            // The next action outside a transaction opens a new session: the dialog's state stays.
            return {{"与储量数据库的连接断开了，本次没有写入。",
                     "请检查网络和数据库服务器后再按一次“入库”，届时会重新连接。"},
                    {"与储量数据库的连接断开了。", "请检查网络和数据库服务器后再试。"}};
        case ErrorKind::Damaged:
            return Same({"发现储量数据库已损坏。", "请停止使用该数据库，并请管理员用备份恢复。"});
        // Only the split has words of its own here, about the new units' quantities; an undo gets
        // the same text as Other, with no advice. OutOfRange below is divided the same way.
        case ErrorKind::NotNumber:
            return {{"有一项储量不是数据库能接受的数字。", "请检查新单元的储量。"},
                    {"数据库出错。", ""}};
        case ErrorKind::OutOfRange:
            return {{"有一项储量超出了能存储的数值范围（绝对值须小于 1E126）。",
                     "请检查新单元的储量。"},
                    {"数据库出错。", ""}};
        case ErrorKind::Moved:
            return {{"发现储量数据库文件已被删除或替换，本次没有写入。", "请重新打开本窗口。"},
                    {"发现储量数据库文件已被删除或替换，本次没有写入。", "请重新打开数据库。"}};
        case ErrorKind::HardLinked:
            return {{"发现储量数据库文件或它的日志文件有多个名称（硬链接），经不同名称所做的拆分会"
                     "互相覆盖，本次没有写入。",
                     "请删除多余的链接、只保留一个名称，然后重新打开本窗口。"},
                    {"发现储量数据库文件或它的日志文件有多个名称（硬链接），本次没有写入。",
                     "请删除多余的链接、只保留一个名称后再试。"}};
        case ErrorKind::NotFile:
            return {{"发现储量数据库的路径指向的不是普通文件（而是文件夹、设备、命名管道或套接字）。",
                     "请指定储量数据库文件本身。"},
                    {"发现储量数据库的路径指向的不是普通文件。", "请指定储量数据库文件本身。"}};
        case ErrorKind::Schema:
            return Same({"发现储量数据库的表结构与应有的结构不符。", "请联系管理员。"});
        // The advice sends the administrator to 数据库的原始信息, the line that InUserWords appends under
        // that same label. Shown without that line, the sentence points at nothing; a change to
        // the label has to be made in both places.
        case ErrorKind::NoPrivilege:
            return Same({"发现当前登录的数据库角色缺少所需的权限，本次没有写入。",
                         "请数据库管理员按数据库的原始信息所说授予权限后再试。"});
        // The advice stays empty because it has to name the unit, which is not known here;
        // FailureSentence appends it.
        case ErrorKind::CommitInDoubt:
            // Either no server answered, or the one reached did not run the transaction.
            return {
                {"与储量数据库服务器的连接在入库时断开，之后也无法向执行这次入库的服务器问明，"
                 "无法确定本次拆分是否已经入库。",
                 ""},
                {"与储量数据库服务器的连接在写入撤销时断开，之后也无法向执行这次撤销的服务器问明，"
                 "无法确定撤销是否已经写入。",
                 ""}};
        case ErrorKind::Other:
            break;
    }
    // Reached by Other and by any value without a case, so a kind missing from the switch still
    // gives a sentence.
    return Same({"数据库出错。", ""});
}

Words For(ErrorKind kind, WriteTask task) {
    const KindWords words = WordsOf(kind);
    // Anything but Split takes the undo wording, so a third WriteTask would silently get it too.
    return task == WriteTask::Split ? words.split : words.undo;
}

}  // namespace

std::string KindInBrief(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DuplicateKey:
            return "要写入的键值已存在";
        case ErrorKind::Busy:
            return "等待其他会话释放锁超时";
        case ErrorKind::ConnectionLost:
            return "与数据库服务器的连接已断开或无法连接";
        case ErrorKind::ReadOnly:
            return "数据库只读，不能写入";
        case ErrorKind::DiskFull:
            return "数据库服务器的磁盘空间已满";
        case ErrorKind::NotNumber:
            return "文本不是有效的数字";
        case ErrorKind::OutOfRange:
            return "数值超出了能存储的范围（绝对值须小于 1E126）";
        case ErrorKind::Schema:
            return "储量数据库的表结构不对";
        case ErrorKind::NoPrivilege:
            return "当前数据库角色缺少所需的权限";
        case ErrorKind::CommitInDoubt:
            return "写入时连接断开，无法确定是否已经写入";
        case ErrorKind::Damaged:
            return "数据库已损坏";
        // These kinds have no brief form, so a caller that puts the result in front of a message
        // must cope with empty text.
        case ErrorKind::Moved:
        case ErrorKind::HardLinked:
        case ErrorKind::NotFile:
        case ErrorKind::FileSizeLimit:
        case ErrorKind::Other:
            break;
    }
    return "";
}

std::string WhatHappened(ErrorKind kind, WriteTask task) {
    return std::string(For(kind, task).happened);
}

std::string WhatToDo(ErrorKind kind, WriteTask task) {
    return std::string(For(kind, task).whatToDo);
}

std::string FailureSentence(ErrorKind kind, WriteTask task, std::string_view where,
                            std::string_view unitId) {
    const Words words = For(kind, task);
    // Joined with no separator, so where must end so that the next words can follow it: "写入时" with
    // DiskFull gives "写入时磁盘已满，不能写入储量数据库。请腾出磁盘空间后再试。"
    std::string sentence = std::string(where) + std::string(words.happened) +
                           std::string(words.whatToDo);
    if (kind != ErrorKind::CommitInDoubt) return sentence;
    // Only the user can look whether it was stored: the main window shows the split's units, the
    // unit's history its undo.
    const std::string unit = platform::Quoted(unitId);
    if (task == WriteTask::Split)
        return sentence + "请先在主窗口中查看计算单元" + unit +
               "和新单元是否已经入库，确认没有入库后再按“入库”。";
    return sentence + "请先查看计算单元" + unit + "的拆分历史，确认没有撤销后再试。";
}

// What error.what() returns is presented as the engine's own text, so pass the error before it has
// been worded for the user; a second call would put the first call's sentence under the label as
// well.
DatabaseError InUserWords(const DatabaseError& error, const std::string& sentence) {
    // The engine's own words on a line of their own, after the user's.
    return DatabaseError(error.Kind(), error.EngineCode(),
                         sentence + "\n数据库的原始信息：" + error.what());
}

DatabaseError RolledBack(const DatabaseError& error, std::string_view head) {
    // Putting a head such as "入库失败" before it would claim an outcome nobody knows.
    if (error.Kind() == ErrorKind::CommitInDoubt) return error;
    // The head is joined directly to the message and must bring its own closing punctuation. Kind
    // and code are carried over, so the words can still be chosen by kind afterwards.
    return DatabaseError(error.Kind(), error.EngineCode(), std::string(head) + error.what());
}

std::string UnansweredQuery(std::string_view purpose, NoAnswerWords words) {
    // With purpose "撤销" and TryAgain the result is "数据库没有回答撤销所需的查询，请稍后再试。"
    const std::string phrase = "数据库没有回答" + std::string(purpose) + "所需的查询";
    switch (words) {
        case NoAnswerWords::Phrase:
            break;
        case NoAnswerWords::TryAgain:
            return phrase + "，请稍后再试。";
        case NoAnswerWords::NothingChangedTryAgain:
            return phrase + "，未做任何改动。请稍后再试。";
    }
    // The bare phrase has no closing punctuation, so that the caller's sentence can run on after
    // it.
    return phrase;
}

}  // namespace database
