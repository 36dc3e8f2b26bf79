/*
 * Reads the layout of the schema "public" from PostgreSQL's system tables into hashes that answer
 * lookups by name without another query. The load runs four queries in turn: columns create the
 * table entries, primary keys and foreign keys are then added to them, and functions go into a
 * hash of their own. Lists inside a row arrive as PostgreSQL array text and are split here. The
 * result is a snapshot, so a later change of the schema shows only after another load.
 */
#include "backend/server/catalogue.h"

#include "backend/server/pg_connection.h"

using namespace Qt::StringLiterals;

namespace backend {
namespace {

// Splits the text form of a one-dimensional array: {a,b} loses its braces and becomes the items a
// and b.
QStringList arrayOf(const QString &text)
{
    // Catalogue names here never hold commas, quotes or braces.
    QString inner = text.mid(1, text.size() - 2);
    // Splitting an empty text would give one empty item, and a function without arguments would
    // then seem to have one.
    if (inner.isEmpty())
        return {};
    QStringList items = inner.split(u',');
    for (QString &item : items) {
        // PostgreSQL quotes items that are empty or contain blanks, so "timestamp with time zone"
        // loses its quotes here and "" becomes an empty name.
        if (item.startsWith(u'"') && item.endsWith(u'"'))
            item = item.mid(1, item.size() - 2);
    }
    return items;
}

} // namespace

QString quotedName(const QString &name)
{
    // Quotes inside the name are doubled so that they cannot end the identifier early: a"b becomes
    // "a""b". The quotes also keep upper case, which PostgreSQL would otherwise fold to lower
    // case.
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

Catalogue Catalogue::load(PgConnection &connection)
{
    Catalogue catalogue;
    // Positive attnum values leave out the system columns, and dropped columns stay in
    // pg_attribute, so they need their own test. Ordering by attnum is what gives
    // TableInfo::columns its order.
    const PgResult columns = connection.exec(uR"(
        select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), t.typcategory
        from pg_class c join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid join pg_type t on t.oid = a.atttypid
        where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
          and a.attnum > 0 and not a.attisdropped
        order by c.relname, a.attnum)"_s);
    for (int row = 0; row < columns.rows(); ++row) {
        // The first row of a table creates its entry, and the later rows extend the same one.
        TableInfo &table = catalogue.m_tables[columns.text(row, 0)];
        table.name = columns.text(row, 0);
        table.columns.append(columns.text(row, 1));
        table.types.insert(columns.text(row, 1), {columns.text(row, 2), columns.text(row, 3).at(0)});
    }
    // Sorted by position in the index, not in the table: a primary key declared as (b, a) is kept
    // as b, a. Views have no primary index, so their key stays empty.
    const PgResult keys = connection.exec(uR"(
        select c.relname, a.attname
        from pg_index i join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum = any(i.indkey)
        where n.nspname = 'public' and i.indisprimary
        order by c.relname, array_position(i.indkey::int2[], a.attnum))"_s);
    for (int row = 0; row < keys.rows(); ++row)
        catalogue.m_tables[keys.text(row, 0)].key.append(keys.text(row, 1));
    // Keys over several columns are left out, which is why reading the first element of conkey and
    // confkey is enough. Both tables must be in "public".
    const PgResult references = connection.exec(uR"(
        select c.relname, a.attname, r.relname, ra.attname
        from pg_constraint k
        join pg_class c on c.oid = k.conrelid join pg_namespace n on n.oid = c.relnamespace
        join pg_class r on r.oid = k.confrelid join pg_namespace rn on rn.oid = r.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum = k.conkey[1]
        join pg_attribute ra on ra.attrelid = r.oid and ra.attnum = k.confkey[1]
        where k.contype = 'f' and cardinality(k.conkey) = 1 and n.nspname = 'public' and rn.nspname = 'public')"_s);
    for (int row = 0; row < references.rows(); ++row) {
        catalogue.m_tables[references.text(row, 0)].foreignKeys.append(
            {references.text(row, 1), references.text(row, 2), references.text(row, 3)});
    }
    // Aggregates, window functions and procedures are excluded by prokind. The result columns are
    // the output arguments where there are some, otherwise the columns of the returned composite
    // type; a plain scalar has neither and gets an empty list.
    const PgResult functions = connection.exec(uR"(
        select p.proname, p.proretset, p.prorettype = 'void'::regtype,
               rt.typtype = 'c' or p.prorettype = 'record'::regtype,
               p.pronargs - p.pronargdefaults,
               array(select a.name from unnest(coalesce(p.proargnames, '{}'), coalesce(p.proargmodes,
                       array_fill('i'::"char", array[coalesce(cardinality(p.proargnames), 0)])))
                       with ordinality a(name, mode, i) where a.mode in ('i', 'b', 'v') order by a.i),
               array(select format_type(x.t, null) from unnest(p.proargtypes) with ordinality x(t, i) order by x.i),
               array(select ty.typcategory::text from unnest(p.proargtypes) with ordinality x(t, i)
                       join pg_type ty on ty.oid = x.t order by x.i),
               case when p.proargmodes is not null and 't' = any(p.proargmodes) or 'o' = any(p.proargmodes)
                    then array(select a.name from unnest(p.proargnames, p.proargmodes) with ordinality a(name, mode, i)
                               where a.mode in ('t', 'o', 'b') order by a.i)
                    else array(select at.attname from pg_attribute at where at.attrelid = rt.typrelid
                               and at.attnum > 0 and not at.attisdropped order by at.attnum) end
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type rt on rt.oid = p.prorettype
        where n.nspname = 'public' and p.prokind = 'f')"_s);
    for (int row = 0; row < functions.rows(); ++row) {
        FunctionInfo function;
        function.name = functions.text(row, 0);
        function.returnsSet = functions.text(row, 1) == u"t";
        function.returnsVoid = functions.text(row, 2) == u"t";
        function.returnsRow = functions.text(row, 3) == u"t";
        // PostgreSQL allows defaults only on the last arguments, so a count is enough: three
        // arguments with one default make the first two required.
        function.required = functions.text(row, 4).toInt();
        const QStringList names = arrayOf(functions.text(row, 5));
        const QStringList types = arrayOf(functions.text(row, 6));
        const QStringList categories = arrayOf(functions.text(row, 7));
        // The types set the number of arguments, because each input argument has a type but not
        // necessarily a name. An argument beyond the end of the names gets an empty one.
        for (qsizetype i = 0; i < types.size(); ++i) {
            function.arguments.append({i < names.size() ? names[i] : QString(),
                                       {types[i], categories.value(i, u"X"_s).at(0)}});
        }
        function.resultColumns = arrayOf(functions.text(row, 8));
        catalogue.addFunction(std::move(function));
    }
    return catalogue;
}

// The pointer leads into the catalogue's own hash, so it must not outlive the catalogue. An
// unknown name gives null.
const TableInfo *Catalogue::table(const QString &name) const
{
    const auto found = m_tables.constFind(name);
    return found == m_tables.cend() ? nullptr : &*found;
}

QList<const FunctionInfo *> Catalogue::functions(const QString &name) const
{
    QList<const FunctionInfo *> found;
    // Overloads share one key and a QMultiHash keeps equal keys next to each other, so the walk
    // can stop at the first different name.
    for (auto it = m_functions.constFind(name); it != m_functions.cend() && it.key() == name; ++it)
        found.append(&*it);
    return found;
}

void Catalogue::addFunction(FunctionInfo function)
{
    // The key is copied first, since the next call gives the function away.
    const QString name = function.name;
    m_functions.insert(name, std::move(function));
}

} // namespace backend
