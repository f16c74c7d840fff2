#pragma once
// Rows of the reserves database for a table of the demo host's main window, read a page at a time
// as the table scrolls down, so that a database of 200,000 units opens as fast and as small as
// one of 1,000: only the rows that were in view are ever read and kept.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

class PagedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;  // the header
        QString toolTip;  // the header's tool tip: the database column
        bool numeric = false;
    };
    using Row = std::vector<QString>;
    // Up to count rows following the row whose first column is after (from the first row when
    // after is empty), in the order of the first column; fewer than count means no more follow.
    using PageSource = std::function<std::vector<Row>(const std::string& after, int count)>;

    PagedTableModel(std::vector<Column> columns, int pageSize, QObject* parent = nullptr);

    // A page the view asks for while it scrolls or paints cannot raise through Qt: its failure
    // ends the reading and goes to this handler instead.
    void SetFailureHandler(std::function<void(std::exception_ptr)> handler);

    // Drops every row and reads the first page from source (no rows for an empty source); a
    // failure of the source raises.
    void Reset(PageSource source);
    // The row whose first column is key, reading further pages until it comes or none is left;
    // -1 when there is none. A failure of the source raises.
    int FindRow(const QString& key);
    // The same among the rows read so far, reading no further page.
    int LoadedRow(const QString& key) const;
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void ReadPage();  // raises what the source raises

    std::vector<Column> columns_;
    std::function<void(std::exception_ptr)> onFailure_;
    int pageSize_;
    PageSource source_;
    std::vector<Row> rows_;
    bool complete_ = true;
};
