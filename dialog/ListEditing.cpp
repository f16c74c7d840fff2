// Working through the new-unit list: select, rename, pick another year, abandon or close.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "fmKelvane.h"
#include "platform/MessageBoxes.h"
#include "split/RenameCheck.h"

void Tfm_Kelvane::part_dyClick(QObject*) {
    const int count = part_dy->count();
    for (int i = 0; i < count; ++i) {
        QListWidgetItem* item = part_dy->item(i);
        if (item && item->isSelected()) {
            newsj->setTitle(item->text());
            cds_clientdata.Locate("JSDY_ID", item->text().toStdString());
        }
    }
}

namespace {

// A refused rename leaves the unit as it was: the typed text may already have reached the current
// row's JSDY_ID (the button takes the focus from the edit, which hands its text over), and is
// taken back, so that the list and the working set keep naming the unit alike.
void KeepUnitId(platform::ClientDataSet& workingSet, QLineEdit& edit, const QString& typed,
                const QString& unitId) {
    if (workingSet.Active()) {
        platform::Field& field = workingSet.FieldByName("JSDY_ID");
        if (field.AsString() == typed.toStdString()) {
            workingSet.Edit();
            field.SetAsString(unitId.toStdString());
        }
    }
    edit.setText(unitId);
}

}  // namespace

void Tfm_Kelvane::btn_editClick(QObject*) {
    const int count = part_dy->count();
    for (int i = 0; i < count; ++i) {
        QListWidgetItem* item = part_dy->item(i);
        if (item && item->isSelected()) {
            const QString newId = ed_new->text();
            const QString unitId = item->text();
            std::vector<std::string> others;
            for (int j = 0; j < count; ++j)
                if (j != i) others.push_back(part_dy->item(j)->text().toStdString());
            // Renaming a unit to the ID it has changes nothing and needs no check.
            if (newId != unitId) {
                ContextNo = ContextRec->QueryContextNo;
                bool rename = false;
                try {
                    rename = split::CheckRename(
                        *HostData, ContextNo, newId.toStdString(), others,
                        HostRecords->FieldByName("JDBT").AsString(),
                        [](const std::string& question) {
                            return platform::Confirm(QString::fromStdString(question));
                        });
                } catch (...) {
                    KeepUnitId(cds_clientdata, *ed_new, newId, unitId);
                    throw;
                }
                if (!rename) {
                    KeepUnitId(cds_clientdata, *ed_new, newId, unitId);
                    return;
                }
            }
            part_dy->addItem(newId);
            part_dy->DeleteItem(i);
            cds_clientdata.Edit();
            cds_clientdata.FieldByName("JSDY_ID").SetAsString(newId.toStdString());
            newsj->setTitle(newId);
        }
    }
}

void Tfm_Kelvane::btn_dropClick(QObject*) {
    if (platform::Confirm(QStringLiteral("确定要放弃拆分操作吗？"))) done(QDialog::Rejected);
}

void Tfm_Kelvane::btn_cancleClick(QObject*) {
    done(QDialog::Rejected);
}

void Tfm_Kelvane::cbbox_ndClick(QObject*) {
    part_dy->clear();
    ed_num->setText(QString());
    ed_num->setFocus();
}
