// The reserves schema on a PostgreSQL server and the Oracle compatibility objects beside it.
#include "database/postgres/PostgresSchema.h"

#include <string_view>

namespace database::postgres {
namespace {

// Text columns compare byte by byte (collation "C"), as SQLite's do, so that MAX over unit IDs
// numbers the same way on both engines, and take any length, as SQLite's do. A reserve
// quantity lies below 1E126 in magnitude, Oracle's range and the SQLite schema's check; that also
// refuses 'NaN' and 'Infinity', which PostgreSQL would otherwise store (it orders NaN above every
// number).
constexpr const char* kCreate[] = {
    "CREATE TABLE public.AJCL40("
    " YQT_ID text COLLATE \"C\" PRIMARY KEY,"
    " YQTHYQGZ text COLLATE \"C\")",

    "CREATE TABLE public.AJCL41A("
    " JSDY_ID text COLLATE \"C\" PRIMARY KEY,"
    " YQT_ID text COLLATE \"C\","
    " QKMC text COLLATE \"C\","
    " JSDYJK text COLLATE \"C\","
    " JSDYCW text COLLATE \"C\","
    " YQLX text COLLATE \"C\","
    " CLLY text COLLATE \"C\","
    " FXND text COLLATE \"C\","
    " SBND text COLLATE \"C\","
    " CLLX text COLLATE \"C\")",
    // Numbering reads every unit ID of a field: with the ID in the index it never visits the table.
    "CREATE INDEX AJCL41A_YQT_ID ON public.AJCL41A(YQT_ID, JSDY_ID)",

    "CREATE VIEW public.AJCL41A_Q_V AS SELECT JSDY_ID, YQT_ID FROM public.AJCL41A",

    "CREATE TABLE public.AJCL43GA("
    " JSDY_ID text COLLATE \"C\","
    " YQT_ID text COLLATE \"C\","
    " TJND text COLLATE \"C\","
    " NXYDZCLTJ double precision CONSTRAINT NXYDZCLTJ_IN_RANGE CHECK (abs(NXYDZCLTJ) < 1e126),"
    " NXYDZCLZL double precision CONSTRAINT NXYDZCLZL_IN_RANGE CHECK (abs(NXYDZCLZL) < 1e126),"
    " GQDZCL double precision CONSTRAINT GQDZCL_IN_RANGE CHECK (abs(GQDZCL) < 1e126),"
    " NXYJSKCCLTJ double precision CONSTRAINT NXYJSKCCLTJ_IN_RANGE CHECK (abs(NXYJSKCCLTJ) < "
    "1e126),"
    " NXYJSKCCLZL double precision CONSTRAINT NXYJSKCCLZL_IN_RANGE CHECK (abs(NXYJSKCCLZL) < "
    "1e126),"
    " TRQJSKCCL double precision CONSTRAINT TRQJSKCCL_IN_RANGE CHECK (abs(TRQJSKCCL) < 1e126),"
    " NXYJJKCCLTJ double precision CONSTRAINT NXYJJKCCLTJ_IN_RANGE CHECK (abs(NXYJJKCCLTJ) < "
    "1e126),"
    " NXYJJKCCLZL double precision CONSTRAINT NXYJJKCCLZL_IN_RANGE CHECK (abs(NXYJJKCCLZL) < "
    "1e126),"
    " TRQJJKCCL double precision CONSTRAINT TRQJJKCCL_IN_RANGE CHECK (abs(TRQJJKCCL) < 1e126),"
    " BDQ_ID text COLLATE \"C\")",
    "CREATE INDEX AJCL43GA_JSDY_ID ON public.AJCL43GA(JSDY_ID)",
    "CREATE INDEX AJCL43GA_BDQ_ID ON public.AJCL43GA(BDQ_ID)",

    "CREATE TABLE public.AJCL43OA("
    " YQT_ID text COLLATE \"C\","
    " TJND text COLLATE \"C\","
    " YYDZCL double precision CONSTRAINT YYDZCL_IN_RANGE CHECK (abs(YYDZCL) < 1e126),"
    " TRQDZCL double precision CONSTRAINT TRQDZCL_IN_RANGE CHECK (abs(TRQDZCL) < 1e126))",
    "CREATE INDEX AJCL43OA_YQT_ID ON public.AJCL43OA(YQT_ID)",

    // Oracle's dialect. Other roles may use these objects but not add to the schema, since it is
    // searched before pg_catalog.
    "CREATE SCHEMA kelvane_oracle",
    "GRANT USAGE ON SCHEMA kelvane_oracle TO PUBLIC",

    // SYSDATE: the session's local time when the statement runs, to the second, truncated as
    // Oracle's (localtimestamp would be the transaction's start, rounded).
    "CREATE VIEW kelvane_oracle.dual AS SELECT pg_catalog.date_trunc('second',"
    " pg_catalog.clock_timestamp()::timestamp without time zone)::timestamp(0) without time zone"
    " AS sysdate",
    "GRANT SELECT ON kelvane_oracle.dual TO PUBLIC",

    // TO_CHAR of a number: every digit, no trailing zeros, no zero before the decimal point.
    "CREATE FUNCTION kelvane_oracle.to_char(value numeric) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT CASE WHEN value > -1 AND value < 1 AND value <> 0"
    "    THEN pg_catalog.regexp_replace(pg_catalog.trim_scale(value)::text, '^(-?)0\\.', '\\1.')"
    "    ELSE pg_catalog.trim_scale(value)::text END $$",
    "CREATE FUNCTION kelvane_oracle.to_char(value text) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(value, '') $$",

    // LPAD: null for an empty result or pad, as Oracle has no empty text; a number padded as its
    // TO_CHAR text.
    "CREATE FUNCTION kelvane_oracle.lpad(value text, length integer, pad text) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT CASE WHEN pad = '' THEN NULL"
    "    ELSE NULLIF(pg_catalog.lpad(NULLIF(value, ''), length, pad), '') END $$",
    "CREATE FUNCTION kelvane_oracle.lpad(value text, length integer) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT NULLIF(pg_catalog.lpad(NULLIF(value, ''), length), '') $$",
    "CREATE FUNCTION kelvane_oracle.lpad(value numeric, length integer, pad text) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT kelvane_oracle.lpad(kelvane_oracle.to_char(value), length, pad) $$",

    // The calls the client's rewrite of every statement writes (database/OracleDialect.h):
    // ORA_TO_NUMBER, ORA_SUBSTR, ORA_TRIM and ORA_CONCAT with Oracle's rules, the same rules the
    // SQLite engine registers. The bodies name every function of pg_catalog they use, since the
    // session searches this schema first; plain SQL bodies of one expression are inlined.
    //
    // A text refused as a number, in the words the SQLite engine uses: the stored value it was
    // taken from is named when it differs.
    "CREATE FUNCTION kelvane_oracle.ora_number_refused(value text, origin text, overflow boolean)"
    " RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$"
    " DECLARE place text := pg_catalog.concat('“', value, '”');"
    " BEGIN"
    "   IF origin IS NOT NULL AND origin <> '' AND origin <> value THEN"
    "     place := pg_catalog.concat('“', origin, '”中的', place);"
    "   END IF;"
    "   IF overflow THEN"
    "     RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = pg_catalog.concat("
    "       '数值溢出（ORA-01426）：', place, '超出数字的范围（绝对值须小于 1E126）');"
    "   END IF;"
    "   RAISE EXCEPTION USING ERRCODE = '22P02', MESSAGE = pg_catalog.concat("
    "     '无效数字（ORA-01722）：', place, '不是数字，无法参与算术运算');"
    " END $$",
    // The text-to-number rule: blanks (spaces only) around a decimal number with an optional sign
    // and exponent; '' is null; a magnitude of 1E126 or more is Oracle's numeric overflow.
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value text, origin anyelement) RETURNS numeric"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT CASE WHEN value IS NULL OR value = '' THEN NULL"
    "    WHEN value !~ '^ *[-+]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)? *$'"
    "    THEN kelvane_oracle.ora_number_refused(value, origin::text, false)"
    "    WHEN pg_catalog.abs(value::numeric) >= 1e126"
    "    THEN kelvane_oracle.ora_number_refused(value, origin::text, true)"
    "    ELSE value::numeric END $$",
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value text) RETURNS numeric"
    " LANGUAGE sql IMMUTABLE AS $$ SELECT kelvane_oracle.ora_to_number(value, NULL::text) $$",
    // A number is already one.
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value numeric) RETURNS numeric"
    " LANGUAGE sql IMMUTABLE AS $$ SELECT value $$",
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value numeric, origin anyelement)"
    " RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT value $$",
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value double precision) RETURNS numeric"
    " LANGUAGE sql IMMUTABLE AS $$ SELECT value::numeric $$",
    "CREATE FUNCTION kelvane_oracle.ora_to_number(value double precision, origin anyelement)"
    " RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT value::numeric $$",

    // SUBSTR: characters; position and length truncated; position 0 is 1, a negative position
    // counts from the end; a length below 1, a position outside the text or an empty result is
    // null. One expression, so that the server inlines it into the statement.
    "CREATE FUNCTION kelvane_oracle.ora_substr(value text, start numeric, length numeric)"
    " RETURNS text LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT CASE WHEN pg_catalog.trunc(length) < 1"
    "    OR pg_catalog.trunc(start) > pg_catalog.length(value)"
    "    OR -pg_catalog.trunc(start) > pg_catalog.length(value) THEN NULL"
    "    ELSE NULLIF(pg_catalog.substr(value, (CASE WHEN start >= 1 THEN pg_catalog.trunc(start)"
    "      WHEN start > -1 THEN 1 ELSE pg_catalog.length(value) + pg_catalog.trunc(start) + 1"
    "      END)::integer, LEAST(pg_catalog.trunc(length), pg_catalog.length(value))::integer),"
    "      '') END $$",
    "CREATE FUNCTION kelvane_oracle.ora_substr(value text, start numeric) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT kelvane_oracle.ora_substr(value, start, pg_catalog.length(value)) $$",

    // TRIM: spaces off both ends; an empty result is null.
    "CREATE FUNCTION kelvane_oracle.ora_trim(value text) RETURNS text LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT NULLIF(pg_catalog.btrim(value, ' '), '') $$",

    // ||: null and empty operands are skipped; all skipped is null.
    "CREATE FUNCTION kelvane_oracle.ora_concat(VARIADIC parts text[]) RETURNS text"
    " LANGUAGE sql IMMUTABLE AS"
    " $$ SELECT NULLIF(pg_catalog.array_to_string(parts, ''), '') $$",
};

constexpr SchemaObject kRequired[] = {
    {"表", "AJCL40", "SELECT to_regclass('public.ajcl40') IS NOT NULL"},
    {"表", "AJCL41A", "SELECT to_regclass('public.ajcl41a') IS NOT NULL"},
    {"视图", "AJCL41A_Q_V", "SELECT to_regclass('public.ajcl41a_q_v') IS NOT NULL"},
    {"表", "AJCL43GA", "SELECT to_regclass('public.ajcl43ga') IS NOT NULL"},
    {"表", "AJCL43OA", "SELECT to_regclass('public.ajcl43oa') IS NOT NULL"},
    {"模式", "kelvane_oracle",
     "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'kelvane_oracle')"},
    {"视图", "dual", "SELECT to_regclass('kelvane_oracle.dual') IS NOT NULL"},
    {"函数", "ora_to_number(text)",
     "SELECT to_regprocedure('kelvane_oracle.ora_to_number(text)') IS NOT NULL"},
    {"函数", "ora_to_number(text, anyelement)",
     "SELECT to_regprocedure('kelvane_oracle.ora_to_number(text,anyelement)') IS NOT NULL"},
    {"函数", "ora_substr(text, numeric, numeric)",
     "SELECT to_regprocedure('kelvane_oracle.ora_substr(text,numeric,numeric)') IS NOT NULL"},
    {"函数", "ora_trim(text)",
     "SELECT to_regprocedure('kelvane_oracle.ora_trim(text)') IS NOT NULL"},
    {"函数", "ora_concat(text[])",
     "SELECT to_regprocedure('kelvane_oracle.ora_concat(text[])') IS NOT NULL"},
    {"函数", "to_char(numeric)",
     "SELECT to_regprocedure('kelvane_oracle.to_char(numeric)') IS NOT NULL"},
    {"函数", "lpad(numeric, integer, text)",
     "SELECT to_regprocedure('kelvane_oracle.lpad(numeric,integer,text)') IS NOT NULL"},
    {"函数", "lpad(text, integer, text)",
     "SELECT to_regprocedure('kelvane_oracle.lpad(text,integer,text)') IS NOT NULL"},
};

}  // namespace

std::span<const SchemaObject> RequiredObjects() {
    return kRequired;
}

std::span<const char* const> CreateStatements() {
    return kCreate;
}

std::vector<std::string> CompatibilityUpgradeStatements() {
    std::vector<std::string> statements;
    for (const std::string_view statement : kCreate) {
        for (const std::string_view head :
             {"CREATE VIEW kelvane_oracle.", "CREATE FUNCTION kelvane_oracle."}) {
            if (statement.starts_with(head))
                statements.push_back("CREATE OR REPLACE" + std::string(statement.substr(6)));
        }
        if (statement.starts_with("GRANT ") && statement.find("kelvane_oracle") != std::string_view::npos)
            statements.emplace_back(statement);
    }
    return statements;
}

}  // namespace database::postgres
