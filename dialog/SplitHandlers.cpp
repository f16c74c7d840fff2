// The three steps of a split: generate the new units, compute a share, commit.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "fmKelvane.h"
#include "platform/Conversions.h"
#include "split/Commit.h"
#include "split/Numbering.h"
#include "split/ShareComputation.h"
#include "split/WorkingSet.h"

void Tfm_Kelvane::btn_partClick(QObject*) {
    part_dy->clear();
    oldsj->setEnabled(true);
    newsj->setEnabled(true);
    ContextNo = ContextRec->QueryContextNo;
    const std::string sourceUnitId = HostRecords->FieldByName("JDBT").AsString();
    const std::int32_t splitCount = platform::StrToInt(ed_num->text().toStdString());
    if (splitCount > 0) {
        const bool numbered = split::NumberNewUnits(
            *HostData, ContextNo, cdsnew, sourceUnitId,
            [this] { return cbbox_nd->currentText().toStdString(); }, splitCount,
            [this](const std::string& id) { part_dy->addItem(QString::fromStdString(id)); });
        if (!numbered) return;
    }

    if (!split::LoadWorkingSet(*HostData, ContextNo, cdsnew, cds_clientdata, sourceUnitId)) return;
    DsDataSet.SetDataSet(&cds_clientdata);
    const std::vector<QLineEdit*> edits = OldValueEdits();
    const auto& columns = split::OldValueColumns();
    for (int i = 0; i < split::kOldValueCount; ++i)
        edits[i]->setText(
            QString::fromStdString(cds_clientdata.FieldByName(columns[i]).AsString()));
    for (int i = split::kFirstQuantity; i < split::kOldValueCount; ++i)
        if (cds_clientdata.FieldByName(columns[i]).AsString().empty())
            edits[i]->setText(QStringLiteral("0"));
    split::AppendNewUnitRows(cds_clientdata, ed_num->text().toStdString(), [this](int k) {
        QListWidgetItem* item = part_dy->item(k);
        return item ? item->text().toStdString() : std::string();
    });
}

void Tfm_Kelvane::btn_jsClick(QObject*) {
    const std::vector<QLineEdit*> edits = OldValueEdits();
    split::ComputeShare(cds_clientdata, ed_bfl->text().toStdString(),
                        [&edits](int i) { return edits[i]->text().toStdString(); });
}

void Tfm_Kelvane::btn_okClick(QObject*) {
    ContextNo = ContextRec->QueryContextNo;
    const std::string sourceUnitId = HostRecords->FieldByName("JDBT").AsString();
    std::vector<std::string> newUnitIds;
    for (int i = 0; i < part_dy->count(); ++i)
        newUnitIds.push_back(part_dy->item(i)->text().toStdString());
    const split::CommitOutcome outcome = split::CommitSplit(
        *HostData, ContextNo, cdsmaindata, cds_clientdata, sourceUnitId, newUnitIds,
        [this] { return cbbox_nd->currentText().toStdString(); }, ed_jsdy->text().toStdString());
    if (outcome == split::CommitOutcome::Written) done(QDialog::Accepted);
}
