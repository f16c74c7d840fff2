// The server's triggers and procedures of the split history, their column lists taken from the
// history's catalogue and their checks from database/SplitHistoryCapture.h.
#include "database/postgres/PostgresHistoryCapture.h"

#include <initializer_list>

#include "database/SplitHistoryCapture.h"
#include "database/SplitHistoryCatalogue.h"
#include "database/SplitHistorySeal.h"
#include "database/SqlLiteralQuoting.h"
#include "platform/AsciiCase.h"

namespace database::postgres {
namespace {

// Every function runs with this path and names every object it uses with its schema, so no
// object that another role creates can take the place of one of ours.
// The advisory lock under which a transaction numbers a record (a key of our own).
constexpr long long kRecordNumberLock = 0x4b454c56414e4548LL;  // "KELVANEH"

// Ends a function's header and opens its body, so each body must close with $body$ and must not
// contain that mark itself. pg_temp is named last because PostgreSQL otherwise searches the
// session's temporary tables first. Built-in functions such as max or coalesce need no schema
// under this path; tables and functions of the history do.
constexpr const char* kFixedPath = " SET search_path = pg_catalog, pg_temp AS $body$";

std::string Q(std::string_view text) {
    return SqlLiteralQuoting(text);
}

// PostgreSQL folds unquoted names to lower case and stores them so. In running SQL the case would
// not matter, but where a name becomes a string compared with the catalogue, as in
// RevokeWritingStatement, only the lower-case form matches.
std::string Lower(std::string_view name) {
    return platform::AsciiLowerCase(name);
}

// The columns come in the catalogue's order, and the VALUES and SELECT lists written beside this
// list are positional. A column added to or moved in the catalogue therefore needs the same change
// in each statement that inserts into that table.
std::string Columns(const HistoryTable& table, std::size_t first = 0) {
    std::string list;
    for (std::size_t i = first; i < table.columns.size(); ++i)
        list += std::string(list.empty() ? "" : ", ") + Lower(table.columns[i].name);
    return list;
}

// The body that raises at the first fault any of checks finds in record open_number.
std::string ChecksBody(const std::vector<RecordCheck>& checks) {
    std::string body;
    // Each check is a query that returns its faults as rows: no row means the check holds and the
    // loop body does not run, and the first row raises. The enclosing function must declare
    // open_number and fault. The text goes in by USING MESSAGE, so a percent sign in a fault is
    // not read as a placeholder, and coalesce keeps a NULL fault from making the whole message
    // NULL.
    for (const RecordCheck& check : checks)
        body += "  FOR fault IN " + RecordCheckQuery(check.query, "public.", "open_number") +
                " LOOP\n    RAISE EXCEPTION USING MESSAGE = '拆分记录 ' || open_number || "
                "' 与本事务的改动不符：' || replace(" + Q(check.fault) +
                ", '%1', coalesce(fault, ''));\n  END LOOP;\n";
    return body;
}

// The kinds, quoted and listed for IN (…).
std::string Kinds(std::initializer_list<std::string_view> kinds) {
    std::string list;
    for (std::string_view kind : kinds) list += std::string(list.empty() ? "" : ", ") + Q(kind);
    return list;
}

// Leaves open_number NULL when the transaction has no open record or has one of another kind,
// since SELECT INTO without a row sets NULL; each caller tests for that next. kinds must already
// be quoted, as Q or Kinds gives it.
std::string OpenNumber(std::string_view kinds) {
    return "  SELECT cfjl_id INTO open_number FROM kelvane_history.open_records WHERE xid = "
           "pg_catalog.pg_current_xact_id() AND jllx IN (" + std::string(kinds) + ");\n";
}

// The advisory lock comes before max is read: two transactions reading the same highest number
// would otherwise both take the next one. With records 1 to 3 the new one is 4, and an empty table
// starts at 1. The row in open_records, keyed by transaction ID, allows one open record per
// transaction and sets off the check at commit. The head stores session_user because current_user
// is the function's owner under SECURITY DEFINER.
std::string NewRecordFunction() {
    return "CREATE OR REPLACE FUNCTION kelvane_history.new_record(p_kind text, p_undone bigint, p_os_user "
           "text, p_host text, p_role text, p_source text, p_year text, p_apportioned text) "
           "RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\nBEGIN\n"
           // Numbers follow each other without a gap, as on a file: one transaction at a time
           // numbers a record, until it ends; a number planted at or above the bound is no base.
           "  PERFORM pg_catalog.pg_advisory_xact_lock(" + std::to_string(kRecordNumberLock) + ");\n"
           "  SELECT COALESCE(max(cfjl_id), 0) + 1 INTO open_number FROM public.ajcl49a WHERE "
           "cfjl_id < " + std::to_string(kRecordNumberBound) + ";\n"
           "  INSERT INTO kelvane_history.open_records VALUES "
           "(pg_catalog.pg_current_xact_id(), open_number, p_kind);\n  INSERT INTO public.ajcl49a(" +
           Columns(kRecordTable) +
           ") VALUES (open_number, p_kind, p_undone, (SELECT sysdate FROM kelvane_oracle.dual)::text, "
           "p_os_user, p_host, session_user, p_role, p_source, p_year, p_apportioned);\n"
           "  RETURN open_number;\nEND\n$body$";
}

// The canonical text of a record and its seal after the seal before it, as
// database/SplitHistorySeal.h defines them: each table's name, then its rows' texts in byte
// order.
std::string SealFunction() {
    // Builds one SQL expression that joins a section for each content table. A table T with rows
    // r1 and r2 gives T, r1 and r2, each followed by a line feed; with no rows it gives T and a
    // line feed, or nothing at all if it is sealed only with rows. Such a table can thus be added
    // without changing the text of records that have no rows in it.
    std::string canonical;
    for (const HistoryTable* content : kRecordContentTables) {
        const std::string table = content->name;
        // Sorting under the "C" collation makes the order depend on the bytes alone, so the same
        // rows give the same seal whatever the database's locale. string_agg over no rows is NULL,
        // which the COALESCE in the section below turns into an empty text or no section.
        const std::string rows =
            "(SELECT string_agg(t.HWB || E'\\n', '' ORDER BY t.HWB || E'\\n' COLLATE \"C\") FROM (" +
            RecordRowTextsQuery(SealDialect::Postgres, "public.", "CFJL_ID = p_number", true) +
            ") t WHERE t.BM = " + Q(table) + ")";
        // A table sealed only with rows: no rows, no section (the name joined to NULL is NULL).
        const std::string section = content->sealedOnlyWithRows
                                        ? "COALESCE(" + Q(table) + " || E'\\n' || " + rows + ", '')"
                                        : Q(table) + " || E'\\n' || COALESCE(" + rows + ", '')";
        canonical += std::string(canonical.empty() ? "" : " || ") + section;
    }
    // Chains the seals: the hash covers the seal of the highest sealed number below this one, a
    // line feed and the canonical text. Record 5 follows 3 if 4 has no seal, and the first record
    // follows an empty text. Records must therefore be sealed in rising order, each after its last
    // row is written; the primary key of ajcl49h refuses a second seal for the same number.
    return "CREATE OR REPLACE FUNCTION kelvane_history.seal(p_number bigint) RETURNS void LANGUAGE plpgsql "
           "SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  previous text;\n  canonical text;\nBEGIN\n"
           "  SELECT fcz INTO previous FROM public.ajcl49h WHERE cfjl_id = (SELECT max(cfjl_id) "
           "FROM public.ajcl49h WHERE cfjl_id < p_number);\n"
           "  canonical := " + canonical + ";\n"
           "  INSERT INTO public.ajcl49h(cfjl_id, fcz) VALUES (p_number, "
           "pg_catalog.encode(pg_catalog.sha256(pg_catalog.convert_to(COALESCE(previous, '') || "
           "E'\\n' || canonical, 'UTF8')), 'hex'));\nEND\n$body$";
}

// Opens the transaction's record, which has to happen before its first change to a reserves table.
// Such a change makes capture() open a manual-change record by itself, and this procedure then
// refuses to begin another. A manual change may also be begun here, which records the user, host
// and role that capture() leaves NULL.
std::string BeginRecordProcedure() {
    const std::string cf = Q(kSplitRecord);
    // An undo or a proposal to undo must name an existing split record, and the other kinds must
    // name none. A NULL p_undone is refused for the first group and passes as NULL to new_record
    // for the second. p_role may be NULL, but a role given must be one that session_user is a
    // member of, so a session cannot record a role it has no part in.
    return "CREATE OR REPLACE PROCEDURE kelvane_history.begin_record(p_kind text, p_undone text, p_os_user "
           "text, p_host text, p_role text, p_source text, p_year text, p_apportioned text) "
           "LANGUAGE plpgsql SECURITY DEFINER" + std::string(kFixedPath) + "\nBEGIN\n"
           "  IF p_kind IS NULL OR p_kind NOT IN (" +
           Kinds({kSplitRecord, kUndoRecord, kManualRecord, kSplitProposal, kUndoProposal,
                  kRejection}) + ") THEN\n"
           "    RAISE EXCEPTION '拆分记录只能是拆分（CF）、撤销拆分（CX）、手工修改（SG）、拆分申请（SQ）、"
           "撤销申请（SX）或驳回（BH）';\n  END IF;\n"
           "  IF EXISTS (SELECT 1 FROM kelvane_history.open_records WHERE xid = "
           "pg_catalog.pg_current_xact_id()) THEN\n"
           "    RAISE EXCEPTION '本事务已有进行中的拆分记录或手工修改记录，不能再开始一条';\n  END IF;\n"
           "  IF p_role IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE "
           "r.rolname = p_role AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER')) THEN\n"
           "    RAISE EXCEPTION '数据库角色“%”不是本会话的角色“%”可以行使的角色', p_role, session_user "
           "USING ERRCODE = '42501';\n  END IF;\n"
           "  IF p_kind IN (" + Kinds({kUndoRecord, kUndoProposal}) + ") THEN\n"
           "    IF p_undone IS NULL OR NOT EXISTS (SELECT 1 FROM public.ajcl49a WHERE cfjl_id = "
           "p_undone::bigint AND jllx = " + cf + ") THEN\n"
           "      RAISE EXCEPTION '没有要撤销的拆分记录 %', coalesce(p_undone, 'NULL');\n    END IF;\n"
           "  ELSIF p_undone IS NOT NULL THEN\n"
           "    RAISE EXCEPTION '拆分记录不撤销别的记录';\n  END IF;\n"
           "  PERFORM kelvane_history.new_record(p_kind, p_undone::bigint, p_os_user, p_host, "
           "p_role, p_source, p_year, p_apportioned);\nEND\n$body$";
}

// Works only in an open split record, and only for a unit whose inserted row is already among the
// record's copies. The row must therefore go into AJCL41A first, where capture() copies it, and
// this call comes after. Position and percent arrive as text and are cast, so a text that is no
// whole number fails the transaction.
std::string AddNewUnitProcedure() {
    return "CREATE OR REPLACE PROCEDURE kelvane_history.add_new_unit(p_position text, p_unit text, p_percent "
           "text) LANGUAGE plpgsql SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\nBEGIN\n" + OpenNumber(Q(kSplitRecord)) +
           "  IF open_number IS NULL THEN\n    RAISE EXCEPTION '本事务没有进行中的拆分记录';\n"
           "  END IF;\n  IF NOT EXISTS (SELECT 1 FROM public.ajcl49da WHERE cfjl_id = open_number "
           "AND hlx = " + Q(kInsertedRow) + " AND jsdy_id = p_unit) THEN\n"
           "    RAISE EXCEPTION '新单元“%”不是本次拆分在AJCL41A中写入的计算单元', p_unit;\n  END IF;\n"
           "  INSERT INTO public.ajcl49b(" + Columns(kNewUnitTable) +
           ") VALUES (open_number, p_position::bigint, p_unit, p_percent::bigint);\nEND\n$body$";
}

// The procedure takes one text parameter per quantity, p_1 up to kQuantityCount, and their order
// must be that of the totals table's quantity columns. PostgreSQL tells procedures apart by their
// parameter types, so with another count CREATE OR REPLACE would add a second add_totals beside
// the old one instead of replacing it.
std::string AddTotalsProcedure() {
    std::string parameters, values;
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        // A text of 12,5 becomes 12.5 before the cast, whatever the client's locale. Group
        // separators are not understood: 1,234.5 would become 1.234.5, which the cast refuses.
        // NULL stays NULL.
        parameters += ", p_" + std::to_string(i + 1) + " text";
        // A quantity as the client wrote it, with a point or the client's decimal comma.
        values += ", pg_catalog.replace(p_" + std::to_string(i + 1) +
                  ", ',', '.')::double precision";
    }
    // Totals belong to a split or to a proposal of one, so any other open record counts here as
    // none. p_kind must be one of the three kinds of totals; the test for NULL stands apart
    // because NULL NOT IN (…) is NULL, which IF takes as false.
    return "CREATE OR REPLACE PROCEDURE kelvane_history.add_totals(p_kind text" + parameters +
           ") LANGUAGE plpgsql SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\nBEGIN\n" +
           OpenNumber(Kinds({kSplitRecord, kSplitProposal})) +
           "  IF open_number IS NULL THEN\n    RAISE EXCEPTION '本事务没有进行中的拆分记录';\n"
           "  END IF;\n  IF p_kind IS NULL OR p_kind NOT IN (" + Q(kSourceTotals) + ", " +
           Q(kNewUnitTotals) + ", " + Q(kBaseUsedTotals) + ") THEN\n"
           "    RAISE EXCEPTION '拆分记录没有“%”这种合计', coalesce(p_kind, 'NULL');\n  END IF;\n"
           "  INSERT INTO public.ajcl49c(" + Columns(kTotalsTable) + ") VALUES (open_number, p_kind" +
           values + ");\nEND\n$body$";
}

// Every kind of record but the manual change can carry a reason. The record number is the primary
// key of ajcl49e, so a second call for the same record fails rather than replacing the first
// reason.
std::string AddReasonProcedure() {
    return "CREATE OR REPLACE PROCEDURE kelvane_history.add_reason(p_reason text) LANGUAGE plpgsql SECURITY "
           "DEFINER" + std::string(kFixedPath) + "\nDECLARE\n  open_number bigint;\nBEGIN\n" +
           OpenNumber(Kinds({kSplitRecord, kUndoRecord, kSplitProposal, kUndoProposal, kRejection})) +
           "  IF open_number IS NULL THEN\n    RAISE EXCEPTION '本事务没有进行中的拆分记录';\n"
           "  END IF;\n  INSERT INTO public.ajcl49e(cfjl_id, ly) VALUES (open_number, p_reason);\n"
           "END\n$body$";
}

// The checks of each kind but the manual change, which is what it changed.
std::string KindChecksBody() {
    // Builds one IF … ELSIF chain over open_kind, the first kind opening it while body is still
    // empty. A manual change matches no branch and passes without checks. A kind with no checks
    // leaves an empty branch, which PL/pgSQL accepts.
    std::string body;
    for (std::string_view kind :
         {kSplitRecord, kUndoRecord, kSplitProposal, kUndoProposal, kRejection})
        body += std::string(body.empty() ? "  IF" : "  ELSIF") + " open_kind = " + Q(kind) +
                " THEN\n" + ChecksBody(ChecksOfKind(kind));
    return body + "  END IF;\n";
}

// The reserve row a proposed new unit would get, made from the open proposal's own head.
std::string ProposeNewUnitProcedure() {
    // As in AddTotalsProcedure, parameters and quantities grow together, so p_1 fills the first
    // quantity column of the reserve copy and so on.
    std::string parameters, quantities;
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        parameters += ", p_" + std::to_string(i + 1) + " text";
        quantities += ", pg_catalog.replace(p_" + std::to_string(i + 1) +
                      ", ',', '.')::double precision";
    }
    // Writes the new unit and the copy of its future reserve row straight into the history. The
    // reserves tables stay untouched, and capture() would refuse a change to them while a proposal
    // is open. The caller gives only the unit, its position, percent and quantities: yqt_id comes
    // from the source unit's row in ajcl41a, the year and the source unit from the proposal's
    // head.
    return "CREATE OR REPLACE PROCEDURE kelvane_history.propose_new_unit(p_position text, p_unit "
           "text, p_percent text" + parameters + ") LANGUAGE plpgsql SECURITY DEFINER" +
           std::string(kFixedPath) + "\nDECLARE\n  open_number bigint;\nBEGIN\n" +
           OpenNumber(Q(kSplitProposal)) +
           "  IF open_number IS NULL THEN\n    RAISE EXCEPTION '本事务没有进行中的拆分申请';\n"
           "  END IF;\n  INSERT INTO public.ajcl49b(" + Columns(kNewUnitTable) +
           ") VALUES (open_number, p_position::bigint, p_unit, p_percent::bigint);\n"
           "  INSERT INTO public.ajcl49ga(" + Columns(kReserveCopyTable) + ") SELECT open_number, " +
           Q(kInsertedRow) + ", p_unit, s.yqt_id, a.tjnd" + quantities +
           ", a.jsdy_id FROM public.ajcl49a a, public.ajcl41a s WHERE a.cfjl_id = open_number AND "
           "s.jsdy_id = a.jsdy_id;\nEND\n$body$";
}

// Records the source unit's present reserve rows as rows the split would delete, without deleting
// them. kReserveRowColumns must follow the order of the copy table after its first two columns,
// the record number and the row kind, because the SELECT fills them by position.
std::string ProposeDeleteProcedure() {
    std::string own;
    for (const char* column : kReserveRowColumns) own += ", " + Lower(column);
    // IS DISTINCT FROM also refuses a NULL p_unit when the head names a unit; with <> the
    // comparison would be NULL and the IF would let it pass.
    return "CREATE OR REPLACE PROCEDURE kelvane_history.propose_delete(p_unit text) LANGUAGE "
           "plpgsql SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\nBEGIN\n" + OpenNumber(Q(kSplitProposal)) +
           "  IF open_number IS NULL THEN\n    RAISE EXCEPTION '本事务没有进行中的拆分申请';\n"
           "  END IF;\n  IF p_unit IS DISTINCT FROM (SELECT jsdy_id FROM public.ajcl49a WHERE "
           "cfjl_id = open_number) THEN\n"
           "    RAISE EXCEPTION '拆分申请只删除源单元的储量记录，不删除计算单元“%”的', p_unit;\n"
           "  END IF;\n  INSERT INTO public.ajcl49ga(" + Columns(kReserveCopyTable) +
           ") SELECT open_number, " + Q(kDeletedRow) + own +
           " FROM public.ajcl43ga WHERE jsdy_id = p_unit;\nEND\n$body$";
}

// The proposer is told apart by the session's role, which no statement of the session changes.
std::string DecideProcedure() {
    // Ties the open split, undo or rejection to the proposal it settles. A split must match a
    // split proposal in source unit and year, an undo must match an undo proposal in the record
    // undone, and a rejection may answer either kind. Say role A makes split proposal 7: role B
    // opens split 8 with the same unit and year, and decide('7') stores the pair 8 and 7, while
    // the same call by A ends with SQLSTATE 42501. begin_record must come first.
    return "CREATE OR REPLACE PROCEDURE kelvane_history.decide(p_proposal text) LANGUAGE plpgsql "
           "SECURITY DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\n  open_kind text;\n  proposal public.ajcl49a%ROWTYPE;"
           "\n  mine public.ajcl49a%ROWTYPE;\nBEGIN\n"
           "  SELECT cfjl_id, jllx INTO open_number, open_kind FROM kelvane_history.open_records "
           "WHERE xid = pg_catalog.pg_current_xact_id();\n"
           "  IF open_number IS NULL OR open_kind NOT IN (" +
           Kinds({kSplitRecord, kUndoRecord, kRejection}) + ") THEN\n"
           "    RAISE EXCEPTION '本事务没有进行中的拆分、撤销或驳回记录';\n  END IF;\n"
           "  SELECT * INTO proposal FROM public.ajcl49a WHERE cfjl_id = p_proposal::bigint AND "
           "jllx IN (" + Kinds({kSplitProposal, kUndoProposal}) + ");\n"
           "  IF NOT FOUND THEN\n    RAISE EXCEPTION '没有申请 %', coalesce(p_proposal, 'NULL');\n"
           "  END IF;\n"
           "  IF EXISTS (SELECT 1 FROM public.ajcl49s WHERE sqjl_id = proposal.cfjl_id) THEN\n"
           "    RAISE EXCEPTION '申请 % 已经审核过，不能再审核', proposal.cfjl_id;\n  END IF;\n"
           "  SELECT * INTO mine FROM public.ajcl49a WHERE cfjl_id = open_number;\n"
           "  IF open_kind = " + Q(kSplitRecord) + " AND (proposal.jllx <> " + Q(kSplitProposal) +
           " OR proposal.jsdy_id IS DISTINCT FROM mine.jsdy_id OR proposal.tjnd IS DISTINCT FROM "
           "mine.tjnd) THEN\n"
           "    RAISE EXCEPTION '这次拆分与申请 % 的源单元或统计年度不同', proposal.cfjl_id;\n  END IF;\n"
           "  IF open_kind = " + Q(kUndoRecord) + " AND (proposal.jllx <> " + Q(kUndoProposal) +
           " OR proposal.cxjl_id IS DISTINCT FROM mine.cxjl_id) THEN\n"
           "    RAISE EXCEPTION '这次撤销与申请 % 所撤销的拆分不同', proposal.cfjl_id;\n  END IF;\n"
           "  IF proposal.hhjs = session_user THEN\n"
           "    RAISE EXCEPTION '申请 % 是数据库角色“%”提出的，须由另一个角色审核', proposal.cfjl_id, "
           "session_user USING ERRCODE = '42501';\n  END IF;\n"
           "  INSERT INTO public.ajcl49s(cfjl_id, sqjl_id) VALUES (open_number, proposal.cfjl_id);\n"
           "END\n$body$";
}

// The last step of every record but a manual change. The checks run before the seal because a
// fault raises and leaves nothing to seal, and the record's rows must all be written by then, as
// the seal covers them as they stand. Deleting the row in open_records last marks the record as
// closed, which closed_at_commit() looks for.
std::string CloseRecordProcedure() {
    return "CREATE OR REPLACE PROCEDURE kelvane_history.close_record() LANGUAGE plpgsql SECURITY DEFINER" +
           std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\n  open_kind text;\n  fault text;\nBEGIN\n"
           "  SELECT cfjl_id, jllx INTO open_number, open_kind FROM kelvane_history.open_records "
           "WHERE xid = pg_catalog.pg_current_xact_id();\n"
           "  IF open_number IS NULL THEN\n"
           "    RAISE EXCEPTION '本事务没有进行中的拆分记录';\n  END IF;\n" +
           KindChecksBody() +
           "  PERFORM kelvane_history.seal(open_number);\n"
           "  DELETE FROM kelvane_history.open_records WHERE xid = pg_catalog.pg_current_xact_id();"
           "\nEND\n$body$";
}

// Copies each row a statement changes in AJCL41A or AJCL43GA into the open record,
// or into the transaction's manual-change record, opened by the first change made outside one.
std::string CaptureFunction() {
    // Builds the INSERT that copies one row. The first two columns of a copy table are the record
    // number and the row kind, so the loop starts at index 2 and takes each further column from
    // OLD or NEW by the same name. A copied column must therefore be called the same in the
    // reserves table.
    const auto copy = [](const HistoryTable& copies, std::string_view kind, const char* row) {
        std::string values;
        for (std::size_t i = 2; i < copies.columns.size(); ++i)
            values += ", " + std::string(row) + "." + Lower(copies.columns[i].name);
        return "INSERT INTO public." + Lower(copies.name) + "(" + Columns(copies) +
               ") VALUES (open_number, " + Q(kind) + values + ");";
    };
    // An UPDATE writes two copies, the old row as deleted and the new one as inserted, so an
    // UPDATE of three rows leaves six. Without an open record open_kind is NULL and the first IF
    // does not raise; the first row then opens a manual-change record, and the later rows of the
    // transaction find it in open_records. Any table but ajcl43ga is copied as ajcl41a. The result
    // is NULL because PostgreSQL ignores what an AFTER trigger returns.
    return "CREATE OR REPLACE FUNCTION kelvane_history.capture() RETURNS trigger LANGUAGE plpgsql SECURITY "
           "DEFINER" + std::string(kFixedPath) +
           "\nDECLARE\n  open_number bigint;\n  open_kind text;\nBEGIN\n"
           "  SELECT cfjl_id, jllx INTO open_number, open_kind FROM kelvane_history.open_records "
           "WHERE xid = pg_catalog.pg_current_xact_id();\n"
           "  IF open_kind IN (" + Kinds({kSplitProposal, kUndoProposal, kRejection}) + ") THEN\n"
           "    RAISE EXCEPTION '申请和驳回不改动储量：本事务不能修改表 %', TG_TABLE_NAME;\n  END IF;\n"
           "  IF open_number IS NULL THEN\n    open_number := kelvane_history.new_record(" +
           Q(kManualRecord) + ", NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n  END IF;\n"
           "  IF TG_TABLE_NAME = 'ajcl43ga' THEN\n"
           "    IF TG_OP <> 'INSERT' THEN\n      " + copy(kReserveCopyTable, kDeletedRow, "OLD") +
           "\n    END IF;\n    IF TG_OP <> 'DELETE' THEN\n      " +
           copy(kReserveCopyTable, kInsertedRow, "NEW") + "\n    END IF;\n  ELSE\n"
           "    IF TG_OP <> 'INSERT' THEN\n      " + copy(kUnitCopyTable, kDeletedRow, "OLD") +
           "\n    END IF;\n    IF TG_OP <> 'DELETE' THEN\n      " +
           copy(kUnitCopyTable, kInsertedRow, "NEW") + "\n    END IF;\n  END IF;\n"
           "  RETURN NULL;\nEND\n$body$";
}

// At COMMIT: a split or undo record left open was never checked, and the transaction fails; a
// manual-change record ends with its transaction.
std::string ClosedAtCommitFunction() {
    // Runs once for each row that was inserted into open_records, even if that row is gone by
    // then. It therefore looks the transaction up in the table instead of relying on NEW: after
    // close_record no row is left, and it neither raises nor seals. The exception comes before the
    // sealing, so only a manual change can reach the seal.
    return "CREATE OR REPLACE FUNCTION kelvane_history.closed_at_commit() RETURNS trigger LANGUAGE plpgsql "
           "SECURITY DEFINER" + std::string(kFixedPath) + "\nBEGIN\n"
           "  IF EXISTS (SELECT 1 FROM kelvane_history.open_records WHERE xid = NEW.xid AND jllx "
           "<> " + Q(kManualRecord) + ") THEN\n"
           "    RAISE EXCEPTION '拆分记录 % 没有检查完毕（缺少 close_record），事务未提交', "
           "NEW.cfjl_id;\n  END IF;\n"
           // A manual change is sealed as its transaction commits, its rows then final.
           "  IF EXISTS (SELECT 1 FROM kelvane_history.open_records WHERE xid = NEW.xid) THEN\n"
           "    PERFORM kelvane_history.seal(NEW.cfjl_id);\n  END IF;\n"
           "  DELETE FROM kelvane_history.open_records WHERE xid = NEW.xid;\n  RETURN NULL;\nEND\n"
           "$body$";
}

// A history row is changed or deleted by no role but the table's owner; a reserves table is
// emptied by DELETE, which the capture sees, not by TRUNCATE, which it does not.
std::string RefuseRewriteFunction() {
    // Unlike the other functions this one is not SECURITY DEFINER: current_user has to be the role
    // that makes the change, and with the owner's rights the test would let everyone through. The
    // history's own procedures run as their owner and so pass it. A DELETE must return OLD,
    // because NEW is NULL there and a BEFORE row trigger that returns NULL silently skips the row.
    return "CREATE OR REPLACE FUNCTION kelvane_history.refuse_rewrite() RETURNS trigger LANGUAGE plpgsql" +
           std::string(kFixedPath) + "\nBEGIN\n"
           "  IF TG_TABLE_NAME IN ('ajcl41a', 'ajcl43ga') THEN\n"
           "    RAISE EXCEPTION '表 % 不能用 TRUNCATE 清空：请用 DELETE，以便拆分记录记下删除的行', "
           "TG_TABLE_NAME USING ERRCODE = '42501';\n  END IF;\n"
           "  IF NOT pg_catalog.pg_has_role(current_user, (SELECT relowner FROM pg_catalog.pg_class "
           "WHERE oid = TG_RELID), 'MEMBER') THEN\n"
           "    RAISE EXCEPTION '拆分记录只能添加，不能修改或删除（表 %）', TG_TABLE_NAME USING ERRCODE "
           "= '42501';\n  END IF;\n"
           "  IF TG_OP = 'DELETE' THEN\n    RETURN OLD;\n  END IF;\n  RETURN NEW;\nEND\n$body$";
}

// Takes the rights to write the history tables from every role that holds them but the owner.
std::string RevokeWritingStatement() {
    // tables holds qualified names for the REVOKE, names the quoted bare names for comparison with
    // the catalogue.
    std::string tables, names;
    for (const HistoryTable* table : kRecordContentTables) {
        tables += std::string(tables.empty() ? "" : ", ") + "public." + Lower(table->name);
        names += std::string(names.empty() ? "" : ", ") + Q(Lower(table->name));
    }
    // Runs once when executed and leaves the running role's own rights alone. The procedures go on
    // writing, because they run with the rights of the role that created them. Revoking a right a
    // grantee does not hold is no error, so one REVOKE over all the tables serves each grantee.
    // PUBLIC is written bare, since quote_ident would make it the name of a role.
    return "DO $body$\nDECLARE\n  grantee text;\nBEGIN\n"
           "  FOR grantee IN SELECT DISTINCT g.grantee FROM information_schema.role_table_grants g "
           "WHERE g.table_schema = 'public' AND g.table_name IN (" + names +
           ") AND g.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE') AND g.grantee "
           "<> current_user LOOP\n"
           "    EXECUTE 'REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON " + tables +
           " FROM ' || CASE WHEN grantee = 'PUBLIC' THEN 'PUBLIC' ELSE "
           "pg_catalog.quote_ident(grantee) END;\n  END LOOP;\nEND\n$body$";
}

}  // namespace

namespace {

// The keys hold the rule even when two sessions decide at once: one record settles one proposal,
// and a proposal is settled once. decide() tests this first for a clear message, but it cannot see
// another transaction's uncommitted row; the UNIQUE constraint then stops the second.
std::vector<std::string> DecisionTableStatements() {
    return {"CREATE TABLE public.ajcl49s(cfjl_id bigint PRIMARY KEY, sqjl_id bigint NOT NULL "
            "UNIQUE)",
            "GRANT SELECT ON public.ajcl49s TO PUBLIC"};
}

// Every function and procedure of the history, as this version writes it.
std::vector<std::string> ProcedureStatements() {
    // Each REVOKE stands right after its function, as it needs the function to exist and must name
    // the same parameter types. PostgreSQL lets every role execute a new function, and seal and
    // new_record are meant to be called by the other functions here, which still can because they
    // run as their owner. CREATE OR REPLACE keeps a function's identity, so triggers already in
    // place call the new body after an upgrade.
    return {
        SealFunction(),
        "REVOKE ALL ON FUNCTION kelvane_history.seal(bigint) FROM PUBLIC",
        NewRecordFunction(),
        "REVOKE ALL ON FUNCTION kelvane_history.new_record(text, bigint, text, text, text, text, "
        "text, text) FROM PUBLIC",
        BeginRecordProcedure(),
        AddNewUnitProcedure(),
        AddTotalsProcedure(),
        AddReasonProcedure(),
        ProposeNewUnitProcedure(),
        ProposeDeleteProcedure(),
        DecideProcedure(),
        CloseRecordProcedure(),
        CaptureFunction(),
        ClosedAtCommitFunction(),
        RefuseRewriteFunction(),
    };
}

// Two triggers are needed because TRUNCATE fires no row triggers and can only have a statement
// trigger. CREATE TRIGGER fails if the name exists on the table, so these statements may run only
// once per table.
std::vector<std::string> GuardStatements(const std::string& name) {
    return {"CREATE TRIGGER " + name + "_no_rewrite BEFORE UPDATE OR DELETE ON public." + name +
                " FOR EACH ROW EXECUTE FUNCTION kelvane_history.refuse_rewrite()",
            "CREATE TRIGGER " + name + "_no_truncate BEFORE TRUNCATE ON public." + name +
                " FOR EACH STATEMENT EXECUTE FUNCTION kelvane_history.refuse_rewrite()"};
}

void Append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (std::string& statement : more) to.push_back(std::move(statement));
}

}  // namespace

// Sets up the history's capture on a database that already has the reserves tables and the record
// tables. The order matters: tables before the procedures, procedures before the sealing of older
// records and before the triggers that call them. Plain CREATE statements make a second run fail.
// Afterwards a record runs from begin_record through captured changes and added details to
// close_record, while a change outside one is sealed at commit.
std::vector<std::string> HistoryCaptureStatements() {
    std::vector<std::string> statements = {
        "CREATE SCHEMA kelvane_history",
        "GRANT USAGE ON SCHEMA kelvane_history TO PUBLIC",
        "CREATE TABLE kelvane_history.open_records(xid xid8 PRIMARY KEY, cfjl_id bigint NOT NULL, "
        "jllx text COLLATE \"C\" NOT NULL)",
        // Each transaction sees its own open record only.
        "CREATE VIEW public.ajcl49k AS SELECT cfjl_id FROM kelvane_history.open_records WHERE "
        "xid = pg_catalog.pg_current_xact_id_if_assigned()",
        "GRANT SELECT ON public.ajcl49k TO PUBLIC",
        "CREATE TABLE public.ajcl49h(cfjl_id bigint PRIMARY KEY, fcz text COLLATE \"C\" NOT NULL)",
        "GRANT SELECT ON public.ajcl49h TO PUBLIC",
        "CREATE TABLE public.ajcl49e(cfjl_id bigint PRIMARY KEY, ly text COLLATE \"C\")",
        "GRANT SELECT ON public.ajcl49e TO PUBLIC",
        // Only the owner sets the policy: every role reads it.
        "CREATE TABLE public.ajcl49p(gz text COLLATE \"C\" PRIMARY KEY, qz text COLLATE \"C\" NOT "
        "NULL)",
        "GRANT SELECT ON public.ajcl49p TO PUBLIC",
    };
    Append(statements, DecisionTableStatements());
    // The loop that follows seals the existing records, so seal and every table it reads must
    // exist by now. It goes in rising order, since each seal takes in the one before it.
    Append(statements, ProcedureStatements());
    // The records made before go into the chain, in their order.
    statements.push_back(
        "DO $body$\nDECLARE\n  number bigint;\nBEGIN\n  FOR number IN SELECT cfjl_id FROM "
        "public.ajcl49a WHERE cfjl_id < " + std::to_string(kRecordNumberBound) +
        " ORDER BY cfjl_id LOOP\n    PERFORM kelvane_history.seal(number);\n  END LOOP;\nEND\n"
        "$body$");
    // Only a constraint trigger can be deferred. It has to wait for the commit because the row is
    // inserted as the record begins, long before close_record can remove it.
    statements.push_back(
        "CREATE CONSTRAINT TRIGGER open_records_closed AFTER INSERT ON "
        "kelvane_history.open_records DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
        "kelvane_history.closed_at_commit()");
    // The three row triggers share capture(), which tells them apart by TG_OP. They give names
    // such as ajcl41a_record_insert. TRUNCATE would empty a table without firing any of them, so a
    // fourth trigger refuses it.
    for (const char* table : {"ajcl41a", "ajcl43ga"}) {
        const std::string on = " ON public." + std::string(table);
        const std::string name = std::string(table) + "_record_";
        const std::string run = " FOR EACH ROW EXECUTE FUNCTION kelvane_history.capture()";
        for (const char* event : {"insert", "update", "delete"})
            statements.push_back("CREATE TRIGGER " + name + event + " AFTER " + event + on + run);
        statements.push_back("CREATE TRIGGER " + std::string(table) + "_no_truncate BEFORE TRUNCATE" +
                             on + " FOR EACH STATEMENT EXECUTE FUNCTION "
                                  "kelvane_history.refuse_rewrite()");
    }
    for (const HistoryTable* table : kRecordContentTables)
        Append(statements, GuardStatements(Lower(table->name)));
    // The seal table is guarded on its own, as it is not among the content tables: a seal cannot
    // be part of the text it seals.
    Append(statements, GuardStatements(Lower(kSealTable)));
    statements.push_back(RevokeWritingStatement());
    return statements;
}

// For a database that has the history but not yet the table of decisions. It creates that table,
// replaces all functions with the present ones and guards the new table only, because the triggers
// on the older tables exist and creating them again would fail. Seals already stored are not
// recomputed. The writing rights are then taken away again over all content tables.
std::vector<std::string> DecisionUpgradeStatements() {
    std::vector<std::string> statements = DecisionTableStatements();
    Append(statements, ProcedureStatements());
    Append(statements, GuardStatements(Lower(kDecisionTable.name)));
    statements.push_back(RevokeWritingStatement());
    return statements;
}

}  // namespace database::postgres
