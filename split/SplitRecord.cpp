// The record of a split as the commit writes it and reads it back.
#include "SplitRecord.h"

#include "ReadBack.h"
#include "RowTexts.h"

#include "database/FailureSentences.h"
#include "database/SplitHistoryCatalogue.h"
#include "platform/ClientDataSet.h"
#include "platform/XmlPacket.h"

namespace split {
namespace {

const std::string kNoAnswer =
    database::UnansweredQuery("核对写入结果", database::NoAnswerWords::Phrase);

// Failed comparisons in this part of the commit end here, so the helpers need no error result;
// what goes into the parentheses of the sentence and should name the differing item.
[[noreturn]] void Mismatch(const std::string& what) {
    throw ReadBackMismatch("写入后核对时发现数据库中的拆分记录与写入的不一致（" + what +
                           "）。储量数据库可能已损坏，或有其他程序同时修改了拆分记录。"
                           "请检查数据库后重新打开本窗口。");
}

// Empty text means that no answer came, which is an error; a packet without rows is a valid answer
// and comes back as an empty vector for the caller to judge.
std::vector<RowTexts> Rows(const std::string& packet) {
    if (packet.empty()) Mismatch(kNoAnswer);
    return RowsOfPacket(packet);
}

// The rows of a long answer as the packet holds them, compared cell by cell without a text made
// of each value (a commit of 999 units reads back 999 copies of each kind).
platform::PacketRows PacketRowsOf(const std::string& packet) {
    if (packet.empty()) Mismatch(kNoAnswer);
    return platform::ReadCompactPacket(packet).rows;
}

// Each row of rows is the row written at its place, cell for cell (values compared as the
// commit's read-back compares them).
template <class Written>
bool SameInOrder(const platform::PacketRows& rows, std::size_t count, Written written) {
    // Comparing the counts first keeps both sides in range: written is called only for r below
    // count, and the packet is read only at rows it has.
    if (rows.RowCount() != count) return false;
    // The vector holds pointers, reused from row to row, so written must point at strings that
    // outlive its own call; a temporary made inside the callback would dangle by the time SameCell
    // reads it.
    std::vector<const std::string*> cells;
    for (std::size_t r = 0; r < count; ++r) {
        cells.clear();
        written(r, cells);
        // A column added to or dropped from the query fails here, before cells are paired by
        // position.
        if (rows.FieldCount() != cells.size()) return false;
        for (std::size_t f = 0; f < cells.size(); ++f)
            if (!SameCell(rows, r, f, *cells[f])) return false;
    }
    return true;
}

// Lets a number written as 12.50 match one read back as 12.5, where plain string equality would
// report a mismatch.
bool Same(const std::string& read, const std::string& written) {
    return ComparableText(read) == ComparableText(written);
}

// The record's quantities as the reserve row of the working set shows them.
constexpr std::size_t kFirstQuantityOfSourceRow = 1 + database::kUnitAttributes.size();

// The list must keep the column order of the record query and of kRecordTable, since one index
// pairs the values and also picks the column name for the message. An entry of empty text requires
// the stored column to read back empty, except the time at index 3, which only has to be filled.
void CheckHead(const RowTexts& head, const std::string& recordId,
               const SplitRecordContent& content) {
    const std::vector<std::string> written = {recordId,
                                              std::string(database::kSplitRecord),
                                              "",
                                              "",  // the time is the database's
                                              content.who.osUser,
                                              content.who.hostName,
                                              content.who.sessionRole,
                                              content.who.currentRole,
                                              content.sourceUnitId,
                                              content.year,
                                              content.apportionedUnitId};
    if (head.size() != written.size()) Mismatch("记录的列数");
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i == 3) {
            if (head[i].empty()) Mismatch("记录的时间为空");
            continue;
        }
        if (!Same(head[i], written[i]))
            Mismatch(std::string("记录的 ") + database::kRecordTable.columns[i].name);
    }
}

}  // namespace

// Shared by the writing paths so that they describe the split alike. The number is not set here:
// WriteSplitRecord adds it when the client numbers the record itself.
history::RecordHead SplitRecordHead(const SplitRecordContent& content) {
    history::RecordHead head =
        history::HeadBy(content.who, database::kSplitRecord, content.sourceUnitId, content.year);
    head.apportionedUnitId = content.apportionedUnitId;
    return head;
}

void OpenSplitRecord(Tdm_Data& host, const SplitRecordContent& content, bool writtenByDatabase) {
    if (writtenByDatabase) host.SqlCommand(history::BeginRecordCall(SplitRecordHead(content)));
}

// The flag must be the one later given to WriteSplitRecord, which uses an open record's number as
// it stands but derives the next number from the last one.
std::string SplitRecordNumberQuery(bool writtenByDatabase) {
    return writtenByDatabase ? history::OpenRecordNumberQuery() : history::LastRecordNumberQuery();
}

// The two paths end differently: the database's own record stays open until CloseSplitRecord,
// while the client's rows need no closing step. In both, the returned number is what the read-back
// queries are built from.
std::string WriteSplitRecord(Tdm_Data& host, const std::string& numberPacket,
                             const SplitRecordContent& content,
                             const std::vector<NewUnitRow>& newUnits, bool writtenByDatabase) {
    platform::ClientDataSet next("next");
    if (numberPacket.empty()) Mismatch("没有得到新记录的编号");
    next.SetXMLData(numberPacket);
    if (next.RecordCount() != 1) Mismatch("没有得到新记录的编号");
    const std::string number = next.FieldByName("CFJL_ID").AsString();
    const std::string percentOf = {};
    // With percentages for two units and three new units, the third gets empty text; when none was
    // typed, all of them do.
    const auto percent = [&](std::size_t i) {
        return i < content.percents.size() ? content.percents[i] : percentOf;
    };
    if (writtenByDatabase) {
        if (number.empty()) Mismatch("数据库没有打开拆分记录");
        for (std::size_t i = 0; i < newUnits.size(); ++i)
            host.SqlCommand(history::AddNewUnitCall(i + 1, newUnits[i].unitId, percent(i)));
        host.SqlCommand(history::AddTotalsCall(database::kSourceTotals, content.sourceValues));
        host.SqlCommand(history::AddTotalsCall(database::kNewUnitTotals, content.newTotals));
        if (content.baseUsed)
            host.SqlCommand(history::AddTotalsCall(database::kBaseUsedTotals, *content.baseUsed));
        if (!content.reason.empty()) host.SqlCommand(history::AddReasonCall(content.reason));
        return number;
    }
    // Empty text from NextRecordNumber marks a number that cannot be counted on from, and stops
    // the commit before a row of the record is written.
    const std::string id = history::NextRecordNumber(number);
    if (id.empty()) Mismatch("拆分记录的编号不是整数");

    history::RecordHead head = SplitRecordHead(content);
    head.id = id;
    host.SqlCommand(history::RecordInsert(head));
    host.SqlCommand(history::TotalsInsert(id, database::kSourceTotals, content.sourceValues));
    host.SqlCommand(history::TotalsInsert(id, database::kNewUnitTotals, content.newTotals));
    if (content.baseUsed)
        host.SqlCommand(history::TotalsInsert(id, database::kBaseUsedTotals, *content.baseUsed));
    for (std::size_t i = 0; i < newUnits.size(); ++i)
        host.SqlCommand(history::NewUnitInsert(id, i + 1, newUnits[i].unitId, percent(i)));
    // These two calls receive the record number and no unit IDs, so they come after the inserts
    // that list the new units under that number.
    host.SqlCommand(history::CopyReserveRowsOfNewUnits(id, database::kInsertedRow, id));
    host.SqlCommand(history::CopyUnitRowsOfNewUnits(id, database::kInsertedRow, id));
    // The picked unit's rows are copied from the table itself, so this has to run while they still
    // exist, ahead of the delete.
    if (!content.pickedUnitId.empty())
        host.SqlCommand(
            history::CopyReserveRowsOfUnit(id, database::kDeletedRow, content.pickedUnitId));
    return id;
}

void CloseSplitRecord(Tdm_Data& host, bool writtenByDatabase) {
    if (writtenByDatabase) host.SqlCommand(history::CloseRecordCall());
}

// The position of each query is a contract with CheckSplitRecordReadBack: head, new units, totals,
// counts of the inserted copies, then copies of the deleted rows. A new query belongs at the end,
// together with a check of its answer.
std::vector<std::string> SplitRecordReadBackQueries(const std::string& recordId) {
    return {history::RecordQuery(recordId), history::NewUnitsQuery(recordId),
            history::TotalsQuery(recordId), history::InsertedCopiesCheckQuery(recordId),
            history::CopiedReserveRowsQuery(recordId, database::kDeletedRow)};
}

// The short answers are turned into texts, while those that grow with the number of units are
// compared in the packet. The first difference raises, so later answers may go unexamined.
void CheckSplitRecordReadBack(std::span<const std::string> answers, const std::string& recordId,
                              const SplitRecordContent& content, const SourceSnapshot& snapshot,
                              const std::vector<NewUnitRow>& newUnits) {
    // The expected number comes from the query list itself, so the indexes 0 to 4 used below are
    // known to exist.
    if (answers.size() != SplitRecordReadBackQueries(recordId).size()) Mismatch(kNoAnswer);
    const std::vector<RowTexts> head = Rows(answers[0]);
    if (head.size() != 1) Mismatch("记录" + recordId + "应有一行，实有 " + std::to_string(head.size()));
    CheckHead(head.front(), recordId, content);

    // The position texts are made up front because the cells point at them; three new units give
    // "1", "2" and "3".
    std::vector<std::string> positions(newUnits.size());
    for (std::size_t i = 0; i < newUnits.size(); ++i) positions[i] = std::to_string(i + 1);
    // Static so that a unit without a percentage has a lasting empty string to point at.
    static const std::string kNone;
    if (!SameInOrder(PacketRowsOf(answers[1]),
                     newUnits.size(), [&](std::size_t r, std::vector<const std::string*>& cells) {
                         cells = {&recordId, &positions[r], &newUnits[r].unitId,
                                  r < content.percents.size() ? &content.percents[r] : &kNone};
                     }))
        Mismatch("新单元及其占百分量");

    // Ordered by kind: the base used (JSY), if one was kept, the new units' totals (XDY), the
    // source's (YDY).
    std::vector<std::pair<std::string, const history::QuantityTexts*>> totals;
    // Without a base only two rows are expected, so a stray base row in the database fails on the
    // row count.
    if (content.baseUsed) totals.emplace_back(database::kBaseUsedTotals, &*content.baseUsed);
    totals.emplace_back(database::kNewUnitTotals, &content.newTotals);
    totals.emplace_back(database::kSourceTotals, &content.sourceValues);
    if (!SameInOrder(PacketRowsOf(answers[2]), totals.size(),
                     [&](std::size_t r, std::vector<const std::string*>& cells) {
                         // Each row is the record number, the kind and then the quantities in
                         // their catalogue order. The kind is pointed at inside totals, which must
                         // not grow once the comparison starts.
                         cells = {&recordId, &totals[r].first};
                         for (const std::string& value : *totals[r].second) cells.push_back(&value);
                     }))
        Mismatch("储量合计");

    // The copies of the inserted rows are counted against the rows themselves, which the
    // commit's own read-back has found to be what was written, one row per new unit.
    const platform::PacketRows counts = PacketRowsOf(answers[3]);
    // For three new units all four counts must read 3: the first pair concerns the reserve rows,
    // the second the AJCL41A rows.
    const std::string units = std::to_string(newUnits.size());
    if (counts.RowCount() != 1 || counts.FieldCount() != 4) Mismatch("新单元的行的副本");
    if (!SameCell(counts, 0, 0, units) || !SameCell(counts, 0, 1, units))
        Mismatch("新单元的储量记录的副本");
    if (!SameCell(counts, 0, 2, units) || !SameCell(counts, 0, 3, units))
        Mismatch("新单元在AJCL41A中的行的副本");

    // The deleted rows as the working set loaded them (checked unchanged in this transaction):
    // the unit and the nine quantities of each.
    std::vector<RowTexts> deleted;
    // With no picked unit the expected list stays empty, so any copy of a deleted row found in the
    // record is a mismatch.
    if (!content.pickedUnitId.empty())
        for (const RowTexts& row : RowsOfPacket(snapshot.packet))
            if (row.front() == content.pickedUnitId) {
                RowTexts kept = {row.front()};
                // Column 0 is the unit and columns 1 to 5 its attributes, so the nine quantities
                // start at 6. The attributes are left out because the comparison covers only the
                // unit and its quantities.
                kept.insert(kept.end(), row.begin() + kFirstQuantityOfSourceRow, row.end());
                deleted.push_back(std::move(kept));
            }
    std::vector<RowTexts> copies;
    for (const RowTexts& row : Rows(answers[4])) {
        RowTexts kept = {row.front()};
        // In the copies the quantities start at column 3. Columns 1 and 2 are passed over, and the
        // end is set by kQuantityCount, so columns after the quantities do not enter the
        // comparison.
        kept.insert(kept.end(), row.begin() + 3, row.begin() + 3 + database::kQuantityCount);
        copies.push_back(std::move(kept));
    }
    // Compared without regard to order, since the snapshot's rows are sorted by its own query and
    // the copies come from another.
    if (!SameRows(std::move(copies), std::move(deleted))) Mismatch("删除的储量记录的副本");
}

}  // namespace split
