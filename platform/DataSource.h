#pragma once
// Platform stand-in: the data source (TDataSource) between a dataset and its data-aware edits.
// Links one dataset to the data-aware edits bound to its columns.
#include <vector>

#include "ClientDataSet.h"

namespace platform {

class DataAwareControl {
public:
    virtual ~DataAwareControl() = default;
    virtual void WriteBack() = 0;  // hand typed text to the field now
    virtual void Refresh() = 0;    // show the current row's value
};

class DataSource : public DataSetObserver {
public:
    DataSource() = default;
    ~DataSource() override;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    ClientDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(ClientDataSet* dataSet);

    void Attach(DataAwareControl* control);
    void Detach(DataAwareControl* control);

    void UpdateRecord() override;
    void DataChanged() override;
    void DataSetDestroyed() override;

private:
    ClientDataSet* dataSet_ = nullptr;
    std::vector<DataAwareControl*> controls_;
};

}  // namespace platform
