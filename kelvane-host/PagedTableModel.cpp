// A table of database rows for the main window, read page by page as the view asks for more.
#include "kelvane-host/PagedTableModel.h"

// Serves table cells out of rows_, which grows at its end one page at a time through ReadPage. The
// view pulls pages through canFetchMore and fetchMore, FindRow pulls them while it searches, and
// Reset starts over with a new source. complete_ is the stop flag they share; it begins true, so a
// model without a source has no rows and asks for none. Reset and FindRow let the source's
// exception out, while fetchMore catches it.
PagedTableModel::PagedTableModel(std::vector<Column> columns, int pageSize, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), pageSize_(pageSize) {}

void PagedTableModel::SetFailureHandler(std::function<void(std::exception_ptr)> handler) {
    onFailure_ = std::move(handler);
}

void PagedTableModel::Reset(PageSource source) {
    beginResetModel();
    source_ = std::move(source);
    rows_.clear();
    rows_.shrink_to_fit();
    complete_ = !source_;
    endResetModel();
    // Read after endResetModel, because ReadPage announces its own row insertion and that must not
    // be nested in a reset.
    if (!complete_) ReadPage();
}

int PagedTableModel::FindRow(const QString& key) {
    for (std::size_t row = 0;; ++row) {
        // At the loaded end one more page is read and the same index is tried again. With pages of
        // 100 and the first one loaded, a key at index 250 costs two more reads.
        if (row == rows_.size()) {
            if (complete_) return -1;
            ReadPage();
            if (row == rows_.size()) return -1;
        }
        if (!rows_[row].empty() && rows_[row].front() == key) return static_cast<int>(row);
    }
}

int PagedTableModel::LoadedRow(const QString& key) const {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (!rows_[row].empty() && rows_[row].front() == key) return static_cast<int>(row);
    return -1;
}

QString PagedTableModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const Row& values = rows_[static_cast<std::size_t>(row)];
    const auto at = static_cast<std::size_t>(column);
    return at < values.size() ? values[at] : QString();
}

int PagedTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PagedTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PagedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && columns_[static_cast<std::size_t>(index.column())].numeric)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant PagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return column.caption;
    if (role == Qt::ToolTipRole) return column.toolTip;
    return {};
}

bool PagedTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_;
}

void PagedTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || complete_) return;
    try {
        ReadPage();
    } catch (...) {
        complete_ = true;  // no further page is asked for after a failure
        if (onFailure_) onFailure_(std::current_exception());
    }
}

void PagedTableModel::ReadPage() {
    if (complete_) return;
    const std::string after = rows_.empty() ? std::string() : rows_.back().front().toStdString();
    std::vector<Row> page = source_(after, pageSize_);
    // Set before the insertion is announced, so a view that calls canFetchMore in response gets
    // the new answer. With a page size of 100, a full page leaves the reading open and 37 rows end
    // it.
    complete_ = static_cast<int>(page.size()) < pageSize_;
    if (page.empty()) return;
    const int first = rowCount();
    // The last index is inclusive: 200 rows held and 50 read give 200 to 249. An empty page has
    // returned above, as it has no such range.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (Row& row : page) rows_.push_back(std::move(row));
    endInsertRows();
}
