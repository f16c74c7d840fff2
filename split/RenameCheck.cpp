#include "RenameCheck.h"

#include <algorithm>

#include "FailureWording.h"
#include "HostQuery.h"
#include "Refusal.h"
#include "Statements.h"

namespace split {

void CheckRename(Tdm_Data& host, std::int32_t contextNo, const std::string& newId,
                 const std::vector<std::string>& otherListedIds) {
    const std::string quoted = "“" + newId + "”";
    if (newId.empty()) throw Refusal("新单元编号不能为空，未修改。");
    if (std::find(otherListedIds.begin(), otherListedIds.end(), newId) != otherListedIds.end())
        throw Refusal("新单元" + quoted + "已在列表中，未修改。请换一个编号。");
    platform::ClientDataSet stored("stored");
    bool answered = false;
    try {
        answered = LoadQuery(host, contextNo, MasterRowQuery(newId), stored);
    } catch (const database::DatabaseError& e) {
        throw Worded(e, {FailureSubject::Step::Reading, newId});
    }
    if (answered && stored.RecordCount() > 0)
        throw Refusal("新单元" + quoted + "已存在于储量数据库中，未修改。请换一个编号。");
}

}  // namespace split
