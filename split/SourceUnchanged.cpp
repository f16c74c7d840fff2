/*
 * Compares a fresh read of the source unit's reserve rows with the packet kept in the snapshot,
 * both reduced to field texts.
 */
#include "SourceUnchanged.h"

#include "Refusal.h"
#include "RowTexts.h"
#include "Statements.h"
#include "platform/QuotedName.h"

namespace split {

std::string SourceRereadQuery(const SourceSnapshot& snapshot) {
    return SourceRowsQuery(snapshot.sourceUnitId, snapshot.year);
}

void CheckSourceUnchanged(const std::string& packet, const SourceSnapshot& snapshot) {
    const std::string unit = platform::Quoted(snapshot.sourceUnitId);
    if (packet.empty())
        throw Refusal("无法重新读取计算单元" + unit + "的储量记录，未入库。请稍后再试。");
    // Row order is ignored and numbers compare by value, so the same rows returned in another
    // order still pass.
    if (!SameRows(RowsOfPacket(packet), RowsOfPacket(snapshot.packet)))
        throw Refusal("计算单元" + unit +
                      "的储量在本窗口打开后已被其他用户修改或拆分，未入库。请关闭本窗口，"
                      "重新打开该单元后再拆分。");
}

}  // namespace split
