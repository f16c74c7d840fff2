// The three steps of a split: generate the new units, compute a share, commit.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "fmKelvane.h"
#include "platform/BusyCursor.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/MessageBoxes.h"
#include "platform/ReasonBox.h"
#include "split/Commit.h"
#include "split/FailureWording.h"
#include "split/Numbering.h"
#include "split/Refusal.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"

namespace {

// Runs step, a database failure in it worded for the user with the unit it was about.
template <class Step>
auto ReadingUnit(const std::string& unitId, Step step) {
    try {
        return step();
    } catch (const database::DatabaseError& e) {
        throw split::Worded(e, {split::FailureSubject::Step::Reading, unitId});
    }
}

// The split count as typed; text that is no whole number is refused naming the field and the
// counts the numbering can give.
std::int32_t SplitCount(const QString& text) {
    try {
        return platform::StrToInt(text.toStdString());
    } catch (const platform::EConvertError&) {
        throw platform::EConvertError("“" + text.toStdString() +
                                      "”不是有效的拆分数：拆分数须为 1–999 的整数。");
    }
}

}  // namespace

void Tfm_Kelvane::btn_partClick(QObject*) {
    part_dy->clear();
    sharePercents_.clear();
    shareBases_.clear();
    oldsj->setEnabled(true);
    newsj->setEnabled(true);
    ContextNo = ContextRec->QueryContextNo;
    const std::string sourceUnitId = HostRecords->FieldByName("JDBT").AsString();
    const std::int32_t splitCount = SplitCount(ed_num->text());
    // The list is filled once the working set holds a row for every new unit: a press that stops
    // on the way (no answer, a refusal, a failure) leaves it empty, never IDs without rows.
    std::vector<std::string> newUnitIds;
    if (splitCount > 0 && !split::NumberNewUnits(
                              *HostData, ContextNo, cdsnew, sourceUnitId,
                              [this] { return cbbox_nd->currentText().toStdString(); }, splitCount,
                              [&newUnitIds](const std::string& id) { newUnitIds.push_back(id); }))
        return;

    const std::string year = cbbox_nd->currentText().toStdString();
    if (!ReadingUnit(sourceUnitId, [&] {
            return split::LoadWorkingSet(*HostData, ContextNo, cdsnew, cds_clientdata, sourceUnitId,
                                         year, loadedSource_);
        }))
        return;
    DsDataSet.SetDataSet(&cds_clientdata);
    const std::vector<QLineEdit*> edits = OldValueEdits();
    const auto& columns = split::OldValueColumns();
    for (int i = 0; i < split::kOldValueCount; ++i)
        edits[i]->setText(
            QString::fromStdString(cds_clientdata.FieldByName(columns[i]).AsString()));
    for (int i = split::kFirstQuantity; i < split::kOldValueCount; ++i)
        if (cds_clientdata.FieldByName(columns[i]).AsString().empty())
            edits[i]->setText(QStringLiteral("0"));
    split::AppendNewUnitRows(cds_clientdata, ed_num->text().toStdString(), [&newUnitIds](int k) {
        const auto place = static_cast<std::size_t>(k);
        return place < newUnitIds.size() ? newUnitIds[place] : std::string();
    });
    for (const std::string& id : newUnitIds) part_dy->addItem(QString::fromStdString(id));
}

void Tfm_Kelvane::btn_jsClick(QObject*) {
    // Before the first generation the working set is closed; after a count of 0 its current row is
    // a source row; after a generation that stopped on the way the list is empty: in each case
    // there is no new unit to give a share.
    if (part_dy->count() == 0)
        throw split::Refusal(
            "请先生成新单元：输入拆分数后按拆分数旁的“|”按钮，"
            "再按占百分量旁的“|”按钮计算所占储量。");
    const std::vector<QLineEdit*> edits = OldValueEdits();
    const std::string percent = ed_bfl->text().toStdString();
    // A share left half computed has no percentage of its own.
    if (cds_clientdata.Active()) {
        sharePercents_.erase(cds_clientdata.RecNo());
        shareBases_.erase(cds_clientdata.RecNo());
    }
    split::ComputeShare(
        cds_clientdata, percent, [&edits](int i) { return edits[i]->text().toStdString(); },
        loadedSource_.FirstRowUnitId());
    sharePercents_[cds_clientdata.RecNo()] = platform::StrToInt(percent);
    // The old values as the share read them (it has just read each as a number).
    std::array<std::string, database::kQuantityCount> base;
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = platform::FloatToStr(
            platform::StrToFloat(edits[split::kFirstQuantity + i]->text().toStdString()));
    shareBases_[cds_clientdata.RecNo()] = std::move(base);
}

void Tfm_Kelvane::btn_okClick(QObject*) {
    ContextNo = ContextRec->QueryContextNo;
    split::CommitRequest request;
    request.sourceUnitId = HostRecords->FieldByName("JDBT").AsString();
    for (int i = 0; i < part_dy->count(); ++i)
        request.newUnitIds.push_back(part_dy->item(i)->text().toStdString());
    request.year = cbbox_nd->currentText().toStdString();
    request.pickedUnitId = ed_jsdy->text().toStdString();
    request.percentByRow = sharePercents_;
    request.baseByRow = shareBases_;
    request.askReason = platform::ReasonAskerFor(QStringLiteral("这次拆分"));
    std::string proposalId;
    request.proposalId = &proposalId;
    // A commit on a busy server may take a while; its question is answered with the user's own
    // cursor.
    const split::CommitOutcome outcome = [&] {
        const platform::BusyCursor busy;
        return split::CommitSplit(*HostData, ContextNo, cdsmaindata, cds_clientdata, loadedSource_,
                                  request, [](const std::string& question) {
                                      const platform::NotBusy asking;
                                      return platform::Confirm(QString::fromStdString(question));
                                  });
    }();
    if (outcome == split::CommitOutcome::StoredWithoutAnswer) {
        platform::ShowInformationBox(
            QString::fromStdString("计算单元“" + request.sourceUnitId +
                                   "”的拆分已经入库。入库时与储量数据库服务器的连接断开了，没有收到"
                                   "服务器的答复；重新连接后"
                                   "服务器确认本次拆分已经入库，不要再次入库。"));
    }
    // Where the database asks for a second engineer's approval, the split waits for it: the
    // dialog's work is done.
    if (outcome == split::CommitOutcome::Proposed)
        platform::ShowInformationBox(QString::fromStdString(
            "储量数据库要求拆分经另一位工程师批准：计算单元“" + request.sourceUnitId +
            "”的拆分已作为拆分申请 " + proposalId +
            " 提交，待审核。批准前储量数据不变；批准后按申请写入。"));
    if (outcome == split::CommitOutcome::Written ||
        outcome == split::CommitOutcome::StoredWithoutAnswer ||
        outcome == split::CommitOutcome::Proposed)
        done(QDialog::Accepted);
}
