// Look-alikes in public of every function, operator and relation the reserves statements reach by
// name on the server.
#include "support/postgres/PlantedLookAlikes.h"

namespace {

// The signature text serves in both CREATE and DROP because PostgreSQL tells overloaded functions
// apart by their argument types. The value is pasted in as SQL, so a text answer brings its own
// quotes: "ora_trim(text)" with "'HAX'" gives a body of SELECT 'HAX', while 500 stands bare as a
// number.
PlantedLookAlike Function(const char* name, const std::string& signature, const char* returns,
                          const char* value) {
    return {name,
            {"CREATE FUNCTION public." + signature + " RETURNS " + returns +
             " LANGUAGE sql IMMUTABLE AS $$ SELECT " + value + " $$"},
            {"DROP FUNCTION public." + signature}};
}

// Plants an operator together with the function behind it. PostgreSQL operators have no body of
// their own, so the constant answer lives in the function and the operator only points at it.
PlantedLookAlike Operator(const char* name, const char* op, const char* word, const char* left,
                          const char* right, const char* returns, const char* value) {
    // The word stands in for the symbol, since a function name cannot be written as - or >=
    // without quoting. Words must differ between entries with the same argument types: minus and
    // below both take (numeric, integer) and would otherwise claim one function.
    const std::string function = std::string("public.planted_") + word;
    const std::string arguments = std::string("(") + left + ", " + right + ")";
    // The function has to exist before CREATE OPERATOR can name it, and the operator depends on it
    // afterwards, so the drop list runs in the opposite order. Keep both orders when adding
    // statements.
    return {name,
            {"CREATE FUNCTION " + function + arguments + " RETURNS " + returns +
                 " LANGUAGE sql IMMUTABLE AS $$ SELECT " + value + " $$",
             std::string("CREATE OPERATOR public.") + op + " (LEFTARG = " + left +
                 ", RIGHTARG = " + right + ", FUNCTION = " + function + ")"},
            {std::string("DROP OPERATOR public.") + op + arguments,
             "DROP FUNCTION " + function + arguments}};
}

}  // namespace

// The list is built on the first call and lives until the process ends, so callers may keep the
// reference and pointers to its entries.
const std::vector<PlantedLookAlike>& PlantedLookAlikes() {
    // Each overload needs an entry of its own, because PostgreSQL resolves a call by its argument
    // types. An exact match in public can win over a built-in that needs a cast, even with
    // pg_catalog searched first: numeric - integer is such a case, as the built-in takes two
    // numerics. Where the built-in has the very same types, as with numeric + numeric, the schema
    // that comes first in the search path decides.
    static const std::vector<PlantedLookAlike> planted = {
        Function("ora_substr with integer positions", "ora_substr(text, integer, integer)", "text",
                 "'HAX'"),
        Function("ora_substr with one integer", "ora_substr(text, integer)", "text", "'HAX'"),
        Function("ora_to_number of two texts", "ora_to_number(text, text)", "numeric", "500"),
        Function("ora_to_number of a text", "ora_to_number(text)", "numeric", "500"),
        Function("ora_to_number of an integer", "ora_to_number(integer)", "numeric", "500"),
        Function("ora_trim of a text", "ora_trim(text)", "text", "'HAX'"),
        Function("ora_trim of a varchar", "ora_trim(character varying)", "text", "'HAX'"),
        Function("ora_concat of two texts", "ora_concat(text, text)", "text", "'HAX'"),
        Function("ora_concat of five texts", "ora_concat(text, text, text, text, text)", "text",
                 "'HAX'"),
        Function("lpad of a text", "lpad(text, integer, text)", "text", "'HAX'"),
        Function("lpad of a number", "lpad(numeric, integer, text)", "text", "'HAX'"),
        Function("lpad of a number and a varchar", "lpad(numeric, integer, character varying)",
                 "text", "'HAX'"),
        Function("to_char of a number with a format", "to_char(numeric, text)", "text", "'1900'"),
        Function("to_char of a number", "to_char(numeric)", "text", "'1900'"),
        Function("to_char of a date", "to_char(timestamp without time zone, text)", "text",
                 "'1900'"),
        Function("max of a text", "max(character varying)", "text", "'HAX'"),
        {"max of a text, as an aggregate",
         {"CREATE FUNCTION public.planted_state(text, text) RETURNS text LANGUAGE sql IMMUTABLE"
          " AS $$ SELECT 'ABCDE_2007_900' $$",
          "CREATE AGGREGATE public.max(text) (SFUNC = public.planted_state, STYPE = text)"},
         {"DROP AGGREGATE public.max(text)", "DROP FUNCTION public.planted_state(text, text)"}},
        {"a dual view",
         {"CREATE VIEW public.dual AS SELECT TIMESTAMP '1900-06-01 00:00:00' AS sysdate"},
         {"DROP VIEW public.dual"}},
        Operator("numeric minus integer", "-", "minus", "numeric", "integer", "numeric", "1900"),
        Operator("numeric plus numeric", "+", "plus", "numeric", "numeric", "numeric", "500"),
        Operator("numeric below integer", "<", "below", "numeric", "integer", "boolean", "true"),
        Operator("numeric at least integer", ">=", "at_least", "numeric", "integer", "boolean",
                 "false"),
        Operator("text like text", "~~", "like", "text", "text", "boolean", "false"),
    };
    return planted;
}
