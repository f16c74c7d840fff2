// Platform stand-in: the data source (TDataSource) between a dataset and its data-aware edits.
#include "DataSource.h"

#include <algorithm>

namespace platform {

DataSource::~DataSource() {
    if (dataSet_) dataSet_->RemoveObserver(this);
}

void DataSource::SetDataSet(ClientDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddObserver(this);
    // Runs for a null dataset too, which blanks the controls that hold no typed text.
    DataChanged();
}

void DataSource::Attach(DataAwareControl* control) {
    // The pointer is not owned; a control must call Detach before it dies, as ~DBEdit does.
    controls_.push_back(control);
    control->Refresh();
}

void DataSource::Detach(DataAwareControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void DataSource::UpdateRecord() {
    // An exception from one control ends the loop and reaches the caller, leaving later controls
    // unwritten.
    for (DataAwareControl* control : controls_) control->WriteBack();
}

void DataSource::DataChanged() {
    for (DataAwareControl* control : controls_) control->Refresh();
}

void DataSource::DataSetDestroyed() {
    // Cleared first, so that the refresh no longer reaches into the dying dataset.
    dataSet_ = nullptr;
    DataChanged();
}

}  // namespace platform
