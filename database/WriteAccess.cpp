// What keeps a session from writing a split, in the user's words.
#include "database/WriteAccess.h"

#include <algorithm>

namespace database {

// Puts what stands between a session and writing into one text for the user. WriteAccessProblem
// joins the missing privileges, a read-only server and a read-only role, and WriteAccessNotice
// adds whether browsing still works. That depends on the missing rights marked forReading alone,
// so an empty list allows reading even on a read-only server.
bool WriteAccess::ReadingAllowed() const {
    return std::none_of(missing.begin(), missing.end(),
                        [](const MissingRight& right) { return right.forReading; });
}

// An empty role drops the quotation marks with the name.
std::string ReadOnlyRoleProblem(const std::string& role) {
    return "数据库角色" + (role.empty() ? std::string() : "“" + role + "”") +
           "被管理员设为只读（default_transaction_read_only = on），不能写入";
}

std::string WriteAccessProblem(const WriteAccess& access) {
    std::string text;
    if (!access.missing.empty()) {
        text = "当前数据库角色缺少权限：";
        for (std::size_t i = 0; i < access.missing.size(); ++i) {
            if (i > 0) text += "、";
            text += access.missing[i].object + " 的 " + access.missing[i].privilege;
        }
        text += "（请数据库管理员按使用说明中的 GRANT 授予）";
    }
    if (access.readOnlyServer) {
        // The separator goes in only after an earlier reason, so any one of them can stand first.
        if (!text.empty()) text += "；";
        text += "连接到的数据库服务器只读（备用服务器，处于恢复状态），不能写入";
    }
    if (access.readOnlyRole) {
        if (!text.empty()) text += "；";
        text += ReadOnlyRoleProblem("");
    }
    return text;
}

std::string WriteAccessNotice(const WriteAccess& access) {
    // Returns before the endings below, whose leading full stop closes the problem's sentence.
    if (access.Allowed()) return {};
    return WriteAccessProblem(access) +
           (access.ReadingAllowed() ? "。可以浏览计算单元，但“入库”会被拒绝。"
                                    : "。缺少读取的权限，浏览和“入库”都会失败。");
}

}  // namespace database
