#pragma once
// Platform stand-in: the client dataset (TClientDataSet) and its fields.
// An in-memory dataset loaded from and saved to XML data packets, with a current row and the
// states inactive, browse, edit and insert.
//
// Rules callers rely on:
//  - Append, Locate, First and Next first post a pending edit or insert; Close and SetXMLData drop
//  it.
//  - Edit in edit or insert state does nothing.
//  - A field's text form: text as stored, integers in decimal, floats as FloatToStr (15 significant
//    digits), null as empty text. Assigning text to a numeric field converts it under the user's
//    decimal separator (EConvertError on bad text); empty text assigns null.
//  - Misuse raises EDatabaseError naming the dataset and field.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PacketRows.h"
#include "Value.h"
#include "XmlPacket.h"

namespace platform {

class ClientDataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What a bound control is told (the data source passes it on).
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    // The dataset is about to post or move: controls holding typed text write it to their field
    // now.
    virtual void UpdateRecord() = 0;
    // Something visible changed: the current row, a value, the state, opened or closed.
    virtual void DataChanged() = 0;
    // The dataset is being destroyed; forget it.
    virtual void DataSetDestroyed() = 0;
};

// One column of a dataset, as seen through its current row.
class Field {
public:
    Field(ClientDataSet& owner, int index) : owner_(&owner), index_(index) {}

    const std::string& FieldName() const;
    FieldType DataType() const;
    int Size() const;  // declared width of a string field
    int Index() const { return index_; }

    bool IsNull() const;
    std::string AsString() const;
    std::int32_t AsInteger() const;  // EConvertError when the value is not a whole 32-bit number
    Value AsVariant() const;

    void SetAsString(std::string_view text);
    void SetAsVariant(const Value& value);  // converted to the field's own type
    void Clear();                           // assigns null

private:
    ClientDataSet* owner_;
    int index_;
};

class ClientDataSet {
public:
    explicit ClientDataSet(std::string name = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    const std::string& Name() const { return name_; }

    // Loading replaces fields and rows, drops a pending change and opens on the first row.
    void SetXMLData(std::string_view packet);
    void LoadPacket(Packet packet);
    // The posted rows as a packet (a pending change is not part of it), with the packet attributes
    // it was loaded with; each string field as wide as its longest value needs.
    std::string GetXMLData() const;

    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }

    void First();
    void Next();
    bool Eof() const;
    bool Bof() const;
    int RecordCount() const;  // posted rows, plus a pending insert
    int RecNo() const;        // 1-based position of the current row, 0 when empty

    void Append();
    void Edit();
    void Post();
    void Cancel();

    // Whole-value, case-sensitive match of the field's text form. Posts first; moves on a match,
    // stays on a miss.
    bool Locate(std::string_view fieldName, std::string_view value);
    // Whether any row (the pending one with its current values included) has this text; moves
    // nothing and posts nothing.
    bool Contains(std::string_view fieldName, std::string_view value) const;
    // The first of values that no row holds in the field, read the way Contains reads; none when
    // every one is held. One pass over the rows, however many values.
    std::optional<std::string> FirstMissing(std::string_view fieldName,
                                            const std::vector<std::string>& values) const;

    Field& FieldByName(std::string_view fieldName);
    Field* FindField(std::string_view fieldName);
    int FieldCount() const;
    Field& Fields(int index);
    const std::vector<FieldDef>& FieldDefs() const;

    // Between these, bound controls are not told of changes (they still write typed text back
    // before a post or move); the last EnableControls tells them once. Calls nest.
    void DisableControls();
    void EnableControls();

    void AddObserver(DataSetObserver* observer);
    void RemoveObserver(DataSetObserver* observer);

private:
    friend class Field;
    void CheckActive() const;
    void CheckHasRow(const char* operation) const;
    // The current row's value while editing or inserting; null otherwise, when the stored row
    // current_ (or none, -1) holds it.
    const Value* PendingValue(int index) const;
    Value CurrentValue(int index) const;
    void LoadRows(std::vector<FieldDef> defs, std::vector<PacketAttribute> params, PacketRows rows);
    void SetCurrentValue(int index, Value value);
    void PostPending();
    void NotifyUpdateRecord();
    void NotifyDataChanged();

    std::string name_;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<FieldDef> defs_;
    std::vector<PacketAttribute> params_;  // handed on unchanged by GetXMLData
    std::vector<std::unique_ptr<Field>> fields_;
    PacketRows rows_;
    std::vector<Value> buffer_;  // the row being edited or inserted
    int current_ = -1;           // index into rows_; its row count for a pending insert
    bool eof_ = true;
    bool bof_ = true;
    std::vector<DataSetObserver*> observers_;
    int controlsDisabled_ = 0;
};

// DisableControls for the lifetime of a scope.
class ControlsDisabled {
public:
    explicit ControlsDisabled(ClientDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    ~ControlsDisabled() { dataSet_.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    ClientDataSet& dataSet_;
};

}  // namespace platform
