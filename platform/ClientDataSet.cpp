// Platform stand-in: the client dataset (TClientDataSet) and its fields.
#include "platform/ClientDataSet.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/AsciiCase.h"
#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/QuotedName.h"

namespace platform {

namespace {

std::string DisplayName(const std::string& name) {
    // Stands in for an empty dataset name, so that an error message still has a subject.
    return name.empty() ? "数据集" : name;
}

[[noreturn]] void NotEditing(const std::string& name) {
    throw EDatabaseError("数据集" + Quoted(DisplayName(name)) + "不在编辑或插入状态");
}

[[noreturn]] void FieldNotFound(const std::string& name, std::string_view fieldName) {
    throw EDatabaseError(DisplayName(name) + "：字段" + Quoted(fieldName) + "未找到");
}

// Column names are matched like SQL identifiers, ignoring ASCII case; an exact match wins.
int IndexOfField(const std::vector<FieldDef>& defs, std::string_view fieldName) {
    // Remembers the first match that differs in case while the loop goes on looking for an exact
    // one. With columns "id" and "ID", asking for "ID" gives 1 and asking for "Id" gives 0.
    int caseless = -1;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == fieldName) return int(i);
        if (caseless < 0 && SameIgnoringAsciiCase(defs[i].name, fieldName)) caseless = int(i);
    }
    return caseless;
}

std::string TextOf(const Value& value) {
    // A null falls through to empty text, so callers that compare text forms cannot tell a null
    // from "".
    if (auto text = std::get_if<std::string>(&value)) return *text;
    if (auto whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    if (auto real = std::get_if<double>(&value)) return FloatToStr(static_cast<long double>(*real));
    return {};
}

// Whether a value's text form is text; a stored text is compared as it is, without a copy.
bool HasText(const Value& value, std::string_view text) {
    if (const auto* stored = std::get_if<std::string>(&value)) return *stored == text;
    return TextOf(value) == text;
}

bool HasText(const PacketRows& rows, std::size_t row, int index, std::string_view text) {
    const PacketRows::Cell& cell = rows.At(row, index);
    // Text is compared in place and null matches empty text; the other kinds are turned into a
    // Value and formatted first. Locating "" therefore stops at the first row whose field is null
    // or empty.
    switch (cell.kind()) {
        case PacketRows::Kind::Text:
            return cell.view() == text;
        case PacketRows::Kind::Null:
            return text.empty();
        default:
            return TextOf(rows.ValueAt(row, index)) == text;
    }
}

bool IsWhole(double value) {
    // The upper bound is exclusive because 2^63 does not fit in 64 signed bits, while -2^63 does.
    // NaN fails the comparisons, so a value that passes can be cast to std::int64_t.
    return value >= -0x1p63 && value < 0x1p63 && std::trunc(value) == value;
}

std::int64_t CheckedWhole(const FieldDef& def, std::int64_t value) {
    // Whole numbers are held as 64 bits whatever the field, so the narrower range has to be
    // enforced here: 2147483648 raises for Int32 and passes for Int64.
    if (def.type == FieldType::Int32 && (value < std::numeric_limits<std::int32_t>::min() ||
                                         value > std::numeric_limits<std::int32_t>::max())) {
        NotAnInteger(std::to_string(value));
    }
    return value;
}

// Text as the field stores it; empty text is null for every type.
Value FromText(const FieldDef& def, std::string_view text) {
    if (text.empty()) return Value();
    switch (def.type) {
        case FieldType::String:
            return Value(std::in_place_type<std::string>, text);
        case FieldType::Int32:
            // Parsed with the 32-bit range, then widened, because a Value keeps both integer types
            // as std::int64_t.
            return Value(std::int64_t{StrToInt(text)});
        case FieldType::Int64:
            return Value(StrToInt64(text));
        case FieldType::Float: {
            const double real = static_cast<double>(StrToFloat(text));
            // Beyond the double range the extended value cannot be stored.
            if (std::isinf(real)) NotAFloat(text);
            return Value(real);
        }
    }
    return Value();
}

Value Converted(const FieldDef& def, const Value& value) {
    if (IsNull(value)) return Value();
    // Text takes the same way as typed input, so empty text given as a variant also becomes null.
    if (auto text = std::get_if<std::string>(&value)) return FromText(def, *text);
    const auto* whole = std::get_if<std::int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    switch (def.type) {
        case FieldType::String:
            return Value(TextOf(value));
        case FieldType::Int32:
        case FieldType::Int64:
            if (whole) return Value(CheckedWhole(def, *whole));
            // Nulls and texts have returned above, so a value that is not whole here is a real and
            // can be read through the pointer. 2.0 is stored as 2, and 2.5 raises instead of being
            // rounded.
            if (!IsWhole(*real)) NotAnInteger(TextOf(value));
            return Value(CheckedWhole(def, static_cast<std::int64_t>(*real)));
        case FieldType::Float:
            if (whole) return Value(static_cast<double>(*whole));
            return Value(*real);
    }
    return Value();
}

// Unlike Converted, this changes nothing: a whole number offered for a Float field is refused, not
// turned into a real.
bool KindFits(FieldType type, const Value& value) {
    switch (type) {
        case FieldType::String:
            return std::holds_alternative<std::string>(value);
        case FieldType::Int32: {
            auto whole = std::get_if<std::int64_t>(&value);
            return whole && *whole >= std::numeric_limits<std::int32_t>::min() &&
                   *whole <= std::numeric_limits<std::int32_t>::max();
        }
        case FieldType::Int64:
            return std::holds_alternative<std::int64_t>(value);
        case FieldType::Float:
            return std::holds_alternative<double>(value);
    }
    return false;
}

// A packet built in code gets the same checks as one read from text, so that every row the
// dataset holds fits its fields.
void CheckPacket(const std::string& name, const Packet& packet) {
    const std::size_t count = packet.fields.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Compares exactly, so "id" and "ID" may stand side by side; IndexOfField settles
            // which one a name means.
            if (packet.fields[i].name == packet.fields[j].name) {
                throw EDatabaseError(DisplayName(name) + "：数据包的字段名" +
                                     Quoted(packet.fields[i].name) + "重复");
            }
        }
    }
    for (std::size_t r = 0; r < packet.rows.size(); ++r) {
        const auto& row = packet.rows[r];
        // The width is checked before the values, since the loop below indexes the row by the
        // number of fields.
        if (row.size() != count) {
            throw EDatabaseError(DisplayName(name) + "：数据包第" + std::to_string(r + 1) +
                                 "行的值个数与字段个数不符");
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!IsNull(row[i]) && !KindFits(packet.fields[i].type, row[i])) {
                throw EDatabaseError(DisplayName(name) + "：数据包第" + std::to_string(r + 1) +
                                     "行字段" + Quoted(packet.fields[i].name) +
                                     "的值与字段类型不符");
            }
        }
    }
}

}  // namespace

// ---- Field ----

const std::string& Field::FieldName() const {
    // A Field holds its owner and a column index, not data, so each access depends on the dataset
    // still being open.
    owner_->CheckActive();
    return owner_->defs_[index_].name;
}

FieldType Field::DataType() const {
    owner_->CheckActive();
    return owner_->defs_[index_].type;
}

int Field::Size() const {
    owner_->CheckActive();
    return owner_->defs_[index_].width;
}

bool Field::IsNull() const {
    // The pending value has to be tried first: during an insert current_ is one past the stored
    // rows and must not be used to index them. PendingValue also raises on a closed dataset.
    if (const Value* pending = owner_->PendingValue(index_)) return platform::IsNull(*pending);
    const int row = owner_->current_;
    return row < 0 || owner_->rows_.At(row, index_).kind() == PacketRows::Kind::Null;
}

std::string Field::AsString() const {
    if (const Value* pending = owner_->PendingValue(index_)) return TextOf(*pending);
    const int row = owner_->current_;
    // An open dataset without rows has no current row; it reads as empty text here and as null in
    // IsNull.
    if (row < 0) return {};
    const PacketRows::Cell& cell = owner_->rows_.At(row, index_);
    if (cell.kind() == PacketRows::Kind::Text) return std::string(cell.view());
    return TextOf(owner_->rows_.ValueAt(row, index_));
}

std::int32_t Field::AsInteger() const {
    const Value value = owner_->CurrentValue(index_);
    // Null reads as 0. Text is parsed, and numbers go through the Int32 conversion: 3.0 gives 3,
    // while 3.5 or 2147483648 raises.
    if (platform::IsNull(value)) return 0;
    if (auto text = std::get_if<std::string>(&value)) return StrToInt(*text);
    FieldDef asInt32{owner_->defs_[index_].name, FieldType::Int32, 0};
    return static_cast<std::int32_t>(std::get<std::int64_t>(Converted(asInt32, value)));
}

Value Field::AsVariant() const {
    return owner_->CurrentValue(index_);
}

void Field::SetAsString(std::string_view text) {
    owner_->CheckActive();
    // Checked ahead of the conversion, so writing outside an edit is reported as such even when
    // the text is invalid too.
    if (owner_->state_ != DataSetState::Edit && owner_->state_ != DataSetState::Insert) {
        NotEditing(owner_->name_);
    }
    owner_->SetCurrentValue(index_, FromText(owner_->defs_[index_], text));
}

void Field::SetAsVariant(const Value& value) {
    owner_->CheckActive();
    if (owner_->state_ != DataSetState::Edit && owner_->state_ != DataSetState::Insert) {
        NotEditing(owner_->name_);
    }
    // The conversion finishes before the buffer is touched, so a value that does not fit raises
    // and leaves the pending row as it was.
    owner_->SetCurrentValue(index_, Converted(owner_->defs_[index_], value));
}

void Field::Clear() {
    // Needs no check of its own: SetCurrentValue refuses a closed dataset and one that is not
    // being edited.
    owner_->SetCurrentValue(index_, Value());
}

// ---- ClientDataSet ----

ClientDataSet::ClientDataSet(std::string name) : name_(std::move(name)) {}

ClientDataSet::~ClientDataSet() {
    // Slots emptied by RemoveObserver stay in the list as null, hence the test.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        if (observers_[i]) observers_[i]->DataSetDestroyed();
    }
}

void ClientDataSet::SetXMLData(std::string_view packet) {
    // Parsing comes first: a bad packet leaves the dataset exactly as it was. Every row read
    // from text already fits its fields.
    CompactPacket read = ReadCompactPacket(packet);
    LoadRows(std::move(read.fields), std::move(read.params), std::move(read.rows));
}

void ClientDataSet::LoadPacket(Packet packet) {
    // The whole packet is checked before anything is replaced, so a rejected one leaves the
    // current rows, cursor and pending edit alone.
    CheckPacket(name_, packet);
    PacketRows rows(packet.fields.size());
    for (const auto& row : packet.rows) rows.AddRow(row);
    LoadRows(std::move(packet.fields), std::move(packet.params), std::move(rows));
}

void ClientDataSet::LoadRows(std::vector<FieldDef> defs, std::vector<PacketAttribute> params,
                             PacketRows rows) {
    // Built aside while the old contents are still in place, and moved in together with the rest
    // below.
    std::vector<std::unique_ptr<Field>> fields;
    fields.reserve(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        fields.push_back(std::make_unique<Field>(*this, int(i)));
    }
    defs_ = std::move(defs);
    params_ = std::move(params);
    // Destroys the previous Field objects: a pointer or reference obtained from FieldByName,
    // FindField or Fields does not survive a load, nor a Close.
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    // A pending edit or insert is dropped here, not posted.
    buffer_.clear();
    state_ = DataSetState::Browse;
    const bool empty = rows_.RowCount() == 0;
    // -1 is the cursor of an open dataset without rows. In that case both bof_ and eof_ are set;
    // otherwise loading starts on the first row with bof_ alone.
    current_ = empty ? -1 : 0;
    bof_ = true;
    eof_ = empty;
    // Comes last, since observers may read the dataset from the callback and must find fields,
    // rows and cursor in agreement.
    NotifyDataChanged();
}

std::string ClientDataSet::GetXMLData() const {
    CheckActive();
    PacketWriter writer(defs_, params_);
    std::vector<Value> row;
    // Writes the stored rows, so values still in the edit buffer are not part of the packet until
    // they are posted.
    for (std::size_t r = 0; r < rows_.RowCount(); ++r) {
        rows_.ReadRow(r, row);
        writer.AddRow(row);
    }
    return writer.Finish();
}

void ClientDataSet::Close() {
    if (state_ == DataSetState::Inactive) return;
    state_ = DataSetState::Inactive;
    defs_.clear();
    params_.clear();
    fields_.clear();
    rows_ = PacketRows();
    buffer_.clear();
    current_ = -1;
    bof_ = true;
    eof_ = true;
    NotifyDataChanged();
}

void ClientDataSet::First() {
    CheckActive();
    // Moving the cursor posts a pending row. If that raises, the cursor has not moved and the edit
    // is still open.
    PostPending();
    const bool empty = rows_.RowCount() == 0;
    current_ = empty ? -1 : 0;
    bof_ = true;
    eof_ = empty;
    NotifyDataChanged();
}

void ClientDataSet::Next() {
    CheckActive();
    PostPending();
    // Past the end eof_ is set but the cursor stays on the last row: with three rows, a Next on
    // the third leaves RecNo at 3. A loop must therefore test Eof rather than RecNo. An empty
    // dataset, with current_ at -1, ends here as well.
    if (current_ + 1 >= int(rows_.RowCount())) {
        eof_ = true;
        return;
    }
    ++current_;
    bof_ = false;
    eof_ = false;
    NotifyDataChanged();
}

bool ClientDataSet::Eof() const {
    return eof_;
}

bool ClientDataSet::Bof() const {
    return bof_;
}

int ClientDataSet::RecordCount() const {
    CheckActive();
    // The row being inserted counts before it is stored: three rows and an Append give 4, which
    // matches RecNo.
    return int(rows_.RowCount()) + (state_ == DataSetState::Insert ? 1 : 0);
}

int ClientDataSet::RecNo() const {
    CheckActive();
    return current_ + 1;
}

void ClientDataSet::Append() {
    CheckActive();
    PostPending();
    // One null per field, because SetCurrentValue and the readers index the buffer by column.
    buffer_.assign(defs_.size(), Value());
    state_ = DataSetState::Insert;
    // One past the stored rows. While the state is Insert, values come from buffer_, so nothing is
    // read from rows_ at this position.
    current_ = int(rows_.RowCount());
    bof_ = false;
    eof_ = false;
    NotifyDataChanged();
}

void ClientDataSet::Edit() {
    CheckActive();
    // A second Edit must not refill the buffer, which would lose the values already typed.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    CheckHasRow("编辑");
    // A copy of the row; the stored one stays unchanged until Post, which is what lets Cancel
    // simply drop the buffer.
    buffer_ = rows_.RowValues(current_);
    state_ = DataSetState::Edit;
    NotifyDataChanged();
}

void ClientDataSet::Post() {
    CheckActive();
    // Bound controls hand over typed text first; that may itself raise and stop the post.
    NotifyUpdateRecord();
    // The state is examined after the observers have run, because they may still write into the
    // buffer. In Browse they are asked as well, and then nothing is stored.
    if (state_ == DataSetState::Insert) {
        rows_.AddRow(buffer_);
        current_ = int(rows_.RowCount()) - 1;
    } else if (state_ == DataSetState::Edit) {
        rows_.ReplaceRow(current_, buffer_);
    } else {
        return;  // nothing pending
    }
    // Cleared once the row is stored; an exception before this point keeps the buffer and the
    // editing state.
    buffer_.clear();
    state_ = DataSetState::Browse;
    NotifyDataChanged();
}

void ClientDataSet::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (state_ == DataSetState::Insert) {
        // Append had moved past the last row; the cursor returns to it.
        current_ = int(rows_.RowCount()) - 1;
        eof_ = rows_.RowCount() == 0;
        // The flags follow the restored cursor: with three rows it is 2 and both are false, with
        // one row only bof_ is set, and with none both are. Cancelling an Edit leaves cursor and
        // flags alone, as Edit never moved them.
        bof_ = current_ <= 0;
    }
    buffer_.clear();
    state_ = DataSetState::Browse;
    NotifyDataChanged();
}

bool ClientDataSet::Locate(std::string_view fieldName, std::string_view value) {
    // Looked up before posting, so an unknown field raises without storing the pending row.
    const int index = FieldByName(fieldName).Index();
    PostPending();
    for (std::size_t r = 0; r < rows_.RowCount(); ++r) {
        if (!HasText(rows_, r, index, value)) continue;
        current_ = int(r);
        bof_ = r == 0;
        eof_ = false;
        NotifyDataChanged();
        return true;
    }
    // Without a match the cursor stays where it was, but a pending edit has been posted all the
    // same.
    return false;
}

bool ClientDataSet::Contains(std::string_view fieldName, std::string_view value) const {
    CheckActive();
    const int index = IndexOfField(defs_, fieldName);
    if (index < 0) FieldNotFound(name_, fieldName);
    const bool pending = state_ == DataSetState::Edit || state_ == DataSetState::Insert;
    // Being const, this cannot post as Locate does, so the buffer is searched in its own right. An
    // inserted row exists nowhere else yet.
    if (pending && HasText(buffer_[index], value)) return true;
    for (std::size_t r = 0; r < rows_.RowCount(); ++r) {
        // The row being edited counts with its unposted values, checked above.
        if (state_ == DataSetState::Edit && int(r) == current_) continue;
        if (HasText(rows_, r, index, value)) return true;
    }
    return false;
}

std::optional<std::string> ClientDataSet::FirstMissing(
    std::string_view fieldName, const std::vector<std::string>& values) const {
    CheckActive();
    const int index = IndexOfField(defs_, fieldName);
    if (index < 0) FieldNotFound(name_, fieldName);
    const bool pending = state_ == DataSetState::Edit || state_ == DataSetState::Insert;
    std::vector<std::string> converted;  // text forms of values that are not stored as text
    // The reservation is essential: held keeps views into these strings, and growth of the vector
    // would move them and leave the views dangling. At most one text per stored row and one for
    // the buffer is added.
    converted.reserve(rows_.RowCount() + 1);
    // Gathers the column once, so a long list of values costs one pass over the rows instead of
    // one pass per value, as repeated calls of Contains would.
    std::unordered_set<std::string_view> held;
    held.reserve(rows_.RowCount() + 1);
    auto holdConverted = [&](const Value& value) {
        converted.push_back(TextOf(value));
        held.insert(converted.back());
    };
    if (pending) {
        if (const auto* text = std::get_if<std::string>(&buffer_[index])) {
            held.insert(*text);
        } else {
            holdConverted(buffer_[index]);
        }
    }
    for (std::size_t r = 0; r < rows_.RowCount(); ++r) {
        // The row being edited counts with its unposted values, held above.
        if (state_ == DataSetState::Edit && int(r) == current_) continue;
        const PacketRows::Cell& cell = rows_.At(r, index);
        if (cell.kind() == PacketRows::Kind::Text) {
            held.insert(cell.view());
        } else {
            holdConverted(rows_.ValueAt(r, index));
        }
    }
    // Goes in the caller's order: for values A, B, C with only B held, the answer is A. An empty
    // value counts as held when some row has a null there.
    for (const std::string& value : values)
        if (!held.count(value)) return value;
    return std::nullopt;
}

Field& ClientDataSet::FieldByName(std::string_view fieldName) {
    CheckActive();
    if (Field* field = FindField(fieldName)) return *field;
    FieldNotFound(name_, fieldName);
}

Field* ClientDataSet::FindField(std::string_view fieldName) {
    // Does not raise on a closed dataset: Close has emptied defs_, so the lookup finds nothing and
    // the result is null.
    const int index = IndexOfField(defs_, fieldName);
    return index < 0 ? nullptr : fields_[index].get();
}

int ClientDataSet::FieldCount() const {
    return int(defs_.size());
}

Field& ClientDataSet::Fields(int index) {
    CheckActive();
    if (index < 0 || index >= int(fields_.size())) {
        throw EDatabaseError(DisplayName(name_) + "：字段序号" + std::to_string(index) +
                             "超出范围");
    }
    return *fields_[index];
}

const std::vector<FieldDef>& ClientDataSet::FieldDefs() const {
    return defs_;
}

void ClientDataSet::AddObserver(DataSetObserver* observer) {
    if (!observer) return;
    // The whole list is searched before a free slot is used. Otherwise an observer standing behind
    // an emptied slot would be entered twice and called twice.
    for (auto*& slot : observers_) {
        if (slot == observer) return;
    }
    for (auto*& slot : observers_) {
        if (!slot) {
            slot = observer;
            return;
        }
    }
    observers_.push_back(observer);
}

void ClientDataSet::RemoveObserver(DataSetObserver* observer) {
    // The slot is emptied, not erased: an observer may leave while a notification loop runs.
    for (auto*& slot : observers_) {
        if (slot == observer) slot = nullptr;
    }
}

void ClientDataSet::CheckActive() const {
    if (state_ == DataSetState::Inactive) {
        throw EDatabaseError(DisplayName(name_) + "：无法对已关闭的数据集执行此操作");
    }
}

void ClientDataSet::CheckHasRow(const char* operation) const {
    if (rows_.RowCount() == 0) {
        throw EDatabaseError(DisplayName(name_) + "：数据集为空，无法" + operation);
    }
}

const Value* ClientDataSet::PendingValue(int index) const {
    CheckActive();
    // Points into the buffer, so the result must be used or copied before the next write, Post or
    // Cancel.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return &buffer_[index];
    return nullptr;
}

Value ClientDataSet::CurrentValue(int index) const {
    // Readers see unposted values of the current row first, then the stored row, and null when
    // there is no row.
    if (const Value* pending = PendingValue(index)) return *pending;
    if (current_ < 0) return Value();
    return rows_.ValueAt(current_, index);
}

void ClientDataSet::SetCurrentValue(int index, Value value) {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) NotEditing(name_);
    buffer_[index] = std::move(value);
    // Tells the observers after each single change, so several writes in a row are best enclosed
    // in DisableControls and EnableControls.
    NotifyDataChanged();
}

void ClientDataSet::PostPending() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Post();
}

void ClientDataSet::NotifyUpdateRecord() {
    // Not held back by DisableControls: a post must collect typed text even while the display is
    // frozen.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        if (observers_[i]) observers_[i]->UpdateRecord();
    }
}

void ClientDataSet::DisableControls() {
    // A count, not a flag, so nested callers can each disable and enable without knowing of one
    // another.
    ++controlsDisabled_;
}

void ClientDataSet::EnableControls() {
    // Two disables need two enables, and the second sends one notification for everything changed
    // meanwhile. A surplus call is ignored, so the count never falls below zero.
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0) NotifyDataChanged();
}

void ClientDataSet::NotifyDataChanged() {
    // Changes made while disabled are not queued; EnableControls makes up for them with its single
    // call.
    if (controlsDisabled_ > 0) return;
    // Walks by index and reads the size afresh on each pass, because a callback may add an
    // observer and make the vector reallocate. One appended during the loop is told as well.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        if (observers_[i]) observers_[i]->DataChanged();
    }
}

}  // namespace platform
