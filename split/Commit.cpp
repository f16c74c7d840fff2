#include "Commit.h"

#include <array>
#include <stdexcept>

#include "database/DatabaseError.h"
#include "database/Transaction.h"

#include "HostQuery.h"
#include "Refusal.h"
#include "Statements.h"

namespace split {
namespace {

// The failure that rolled the commit back, worded as such; a database failure keeps its kind.
[[noreturn]] void RethrowAsRolledBack() {
    const std::string prefix = "入库失败，已撤销本次写入：";
    try {
        throw;
    } catch (const database::DatabaseError& e) {
        throw database::DatabaseError(e.Kind(), e.EngineCode(), prefix + e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + e.what());
    }
}

}  // namespace

CommitOutcome CommitSplit(Tdm_Data& host, std::int32_t contextNo,
                          platform::ClientDataSet& cdsmaindata, platform::ClientDataSet& workingSet,
                          const std::string& sourceUnitId,
                          const std::vector<std::string>& newUnitIds,
                          const std::function<std::string()>& year,
                          const std::string& pickedUnitId) {
    if (newUnitIds.empty()) throw Refusal("没有可入库的新单元。");
    if (!LoadQuery(host, contextNo, MasterRowQuery(sourceUnitId), cdsmaindata))
        return CommitOutcome::NoAnswer;
    if (cdsmaindata.RecordCount() == 0)
        throw Refusal("计算单元“" + sourceUnitId + "”在AJCL41A中不存在，未入库。");
    MasterValues master;
    for (std::size_t i = 0; i < master.size(); ++i)
        master[i] = cdsmaindata.FieldByName(database::kMasterColumns[i].name).AsString();
    for (const std::string& id : newUnitIds)
        if (!workingSet.Contains("JSDY_ID", id))
            throw Refusal("新单元“" + id + "”在工作集中没有对应的行，未入库。");

    try {
        database::Transaction transaction(host);
        for (const std::string& id : newUnitIds) host.SqlCommand(UnitInsert(id, master));
        for (const std::string& id : newUnitIds) {
            // The first locate posts a pending share or rename before anything is read.
            workingSet.Locate("JSDY_ID", id);
            const std::string unitId = workingSet.FieldByName("JSDY_ID").AsString();
            const std::string statisticsYear = year();
            QuantityValues quantities;
            for (std::size_t i = 0; i < quantities.size(); ++i)
                quantities[i] =
                    workingSet.FieldByName(database::kReserveQuantities[i].name).AsString();
            host.SqlCommand(
                ReservesInsert(unitId, master[0], statisticsYear, quantities, sourceUnitId));
        }
        host.SqlCommand(ReservesDelete(pickedUnitId));
        transaction.Commit();
    } catch (...) {
        RethrowAsRolledBack();
    }
    return CommitOutcome::Written;
}

}  // namespace split
