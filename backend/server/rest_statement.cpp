/*
 * Translates a RestCall into one SQL statement with numbered parameters, whose result is a single
 * JSON text value. Builder does the work: build() chooses between read(), write() and procedure(),
 * and these put the statement together from selectList(), where(), orderBy() and page(). Names of
 * tables and columns are looked up in the catalogue before they enter the SQL, while values from
 * the request travel as parameters. All pieces share one parameter list and one alias counter, so
 * nested parts cannot clash. Whatever cannot be translated is thrown as a RestRefusal that already
 * carries its HTTP status.
 */
#include "backend/server/rest_statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

// Query names that steer the statement. where() passes over them, so a column with one of these
// names cannot be filtered on.
const QSet<QString> reservedParameters{u"select"_s, u"order"_s, u"limit"_s, u"offset"_s, u"on_conflict"_s,
                                       u"columns"_s};
// Operators that take a bound value on their right. The SQL text comes from this table, not from
// the request.
const QHash<QString, QString> comparisons{{u"eq"_s, u"="_s},   {u"neq"_s, u"<>"_s}, {u"gt"_s, u">"_s},
                                          {u"gte"_s, u">="_s}, {u"lt"_s, u"<"_s},   {u"lte"_s, u"<="_s},
                                          {u"like"_s, u"like"_s}, {u"ilike"_s, u"ilike"_s}};
// SQL accepts only keywords after "is", not a parameter, so the permitted words are listed and
// written into the text.
const QHash<QString, QString> isValues{{u"null"_s, u"null"_s}, {u"true"_s, u"true"_s}, {u"false"_s, u"false"_s},
                                       {u"unknown"_s, u"unknown"_s}};

// The double quotes are part of the message. The helpers here return the refusal and leave the
// throw to the caller, so the exit stays visible there.
RestRefusal parseFailure(const QString &what, const QString &details = {})
{
    return RestRefusal(400, u"PGRST100"_s, u"\"failed to parse "_s + what + u'"', details);
}

// Used for names in select, filters and order; it carries the database's own code for an undefined
// column.
RestRefusal unknownColumn(const QString &column, const QString &table)
{
    return RestRefusal(400, u"42703"_s, u"column "_s + table + u'.' + column + u" does not exist"_s);
}

// Used for keys of a written body, which report another code than unknown columns in the query.
RestRefusal unknownWrittenColumn(const QString &column, const QString &table)
{
    return RestRefusal(400, u"PGRST204"_s,
                       u"Could not find the '"_s + column + u"' column of '"_s + table + u"' in the schema cache"_s);
}

// Splits at commas outside parentheses and quotes.
QStringList topLevelItems(const QString &text)
{
    QStringList items;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        // "id,owner(name,city)" gives "id" and "owner(name,city)": the second comma is at depth 1
        // and stays in its item. Quotes stay in the item as well; selectList() strips them.
        if (c == u',' && depth == 0 && !quoted) {
            items.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (depth != 0 || quoted)
        throw parseFailure(u"select"_s, text);
    items.append(current);
    return items;
}

// The members of an "in.(…)" list: quoted with backslash escapes, or bare.
QStringList listMembers(const QString &list)
{
    if (!list.startsWith(u'(') || !list.endsWith(u')'))
        throw parseFailure(u"filter"_s, list);
    const QString inner = list.mid(1, list.size() - 2);
    QStringList members;
    qsizetype i = 0;
    // The bound includes size() so that a trailing comma still yields its empty last member: "a,"
    // gives "a" and "".
    while (i <= inner.size()) {
        QString member;
        if (i < inner.size() && inner[i] == u'"') {
            for (++i; i < inner.size() && inner[i] != u'"'; ++i) {
                // The backslash is dropped and the next character taken literally, so an escaped
                // quote does not end the member.
                if (inner[i] == u'\\' && i + 1 < inner.size())
                    ++i;
                member += inner[i];
            }
            if (i >= inner.size())
                throw parseFailure(u"filter"_s, list);
            ++i;
            // Only a comma or the end may follow a closing quote; "(\"a\"b)" is refused.
            if (i < inner.size() && inner[i] != u',')
                throw parseFailure(u"filter"_s, list);
        } else {
            while (i < inner.size() && inner[i] != u',')
                member += inner[i++];
        }
        members.append(member);
        ++i;
    }
    // For "()" the loop has produced one empty member, but the list means no members at all.
    if (inner.isEmpty())
        return {};
    return members;
}

// An array literal of PostgreSQL whose members are always quoted.
QByteArray arrayLiteral(const QStringList &members)
{
    QStringList quoted;
    for (QString member : members) {
        // Backslashes are doubled first; in the other order the ones added before quotes would be
        // doubled too. Quoting each member keeps commas, braces, empty text and the word NULL as
        // plain text.
        member.replace(u'\\', u"\\\\"_s);
        member.replace(u'"', u"\\\""_s);
        quoted.append(u'"' + member + u'"');
    }
    return (u'{' + quoted.join(u',') + u'}').toUtf8();
}

QString numberText(double number)
{
    // The bound is 2 to the 53rd; below it a double holds integers exactly, and they fit qint64
    // with room to spare.
    if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
        return QString::number(qint64(number));
    // Seventeen significant digits are enough to read the same double back; 0.1 is written as
    // 0.10000000000000001.
    return QString::number(number, 'g', 17);
}

// Covers single values as well, which QJsonDocument cannot hold at its top level. An undefined
// value comes out as null.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // The string is wrapped in an array to get Qt's escaping, then the brackets are cut off: ["a"]
    // becomes "a" with its quotes.
    if (value.isString())
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    if (value.isDouble())
        return numberText(value.toDouble()).toUtf8();
    return "null";
}

// Preferences are compared whole and case-sensitively, after handle() has split and trimmed the
// header.
bool wants(const RestCall &call, const QByteArray &preference)
{
    return call.prefer.contains(preference);
}

// Builds one statement per instance: parameters and aliases pile up in the members, so a second
// build() would carry the first one's parameters along. It keeps references to the catalogue and
// the call, which must outlive it.
class Builder
{
public:
    Builder(const Catalogue &catalogue, const RestCall &call)
        : m_catalogue(catalogue)
        , m_call(call)
    {
    }

    RestStatement build();

private:
    // Stores the value and returns its placeholder, "$1" for the first. The number is fixed at the
    // call, so the pieces may be joined in any order afterwards.
    QString param(PgParam value)
    {
        m_params.append(std::move(value));
        return u'$' + QString::number(m_params.size());
    }
    QString nextAlias() { return u"t"_s + QString::number(m_aliases++); }

    QString selectList(const TableInfo &table, const QString &selection, const QString &alias);
    QString embed(const TableInfo &parent, const QString &parentAlias, const QString &name, const QString &inner);
    QString where(const QString &table, const QStringList &columns, const QString &alias);
    QString orderBy(const QString &table, const QStringList &columns, const QString &alias);
    QString page();
    QString argumentValue(const FunctionInfo::Argument &argument, const QJsonValue &value);

    RestStatement read(const TableInfo &table);
    RestStatement write(const TableInfo &table);
    RestStatement procedure();
    QString rowsOf(const QString &source, const TableInfo &table);

    const Catalogue &m_catalogue;
    const RestCall &m_call;
    // The entry at index n belongs to placeholder n + 1. Entries must not be removed or reordered
    // once their placeholder has been handed out.
    QList<PgParam> m_params;
    int m_aliases = 0;
};

// Turns the select parameter into the column list for alias. Embedded tables call back through
// embed(), so the selection may nest. An empty selection means all columns, also inside an embed's
// parentheses.
QString Builder::selectList(const TableInfo &table, const QString &selection, const QString &alias)
{
    QStringList parts;
    for (const QString &rawItem : topLevelItems(selection.isEmpty() ? u"*"_s : selection)) {
        QString item = rawItem;
        QString label;
        const qsizetype paren = item.indexOf(u'(');
        const qsizetype colon = item.indexOf(u':');
        // A label must stand before any parenthesis: in "shop:businesses(n:name)" only "shop" is
        // cut off here, and "n" is left to the nested call. A double colon is not a label, so
        // "id::text" is looked up as a column of that name and refused.
        if (colon > 0 && (paren < 0 || colon < paren) && item.mid(colon, 2) != u"::") {
            label = item.left(colon);
            item = item.mid(colon + 1);
        }
        if (item == u"*") {
            parts.append(alias + u".*"_s);
        } else if (paren > 0 || item.contains(u'(')) {
            // Searched again because cutting off the label has shifted the positions found above.
            const qsizetype open = item.indexOf(u'(');
            if (!item.endsWith(u')'))
                throw parseFailure(u"select"_s, selection);
            // Anything after "!" is dropped: "owner!hint(name)" embeds "owner", and the relation
            // is chosen by embed() alone.
            const QString name = item.left(open).section(u'!', 0, 0);
            parts.append(embed(table, alias, name, item.mid(open + 1, item.size() - open - 2)) + u" as "_s
                         + quotedName(label.isEmpty() ? name : label));
        } else {
            const QString column = item.startsWith(u'"') && item.endsWith(u'"') ? item.mid(1, item.size() - 2) : item;
            if (!table.hasColumn(column))
                throw unknownColumn(column, table.name);
            parts.append(alias + u'.' + quotedName(column)
                         + (label.isEmpty() ? QString() : u" as "_s + quotedName(label)));
        }
    }
    return parts.join(u", "_s);
}

// Writes a subquery that ties the child's rows to the parent's current row through a foreign key.
// The first matching key wins, and keys of the parent are tried first, so a table that refers to
// itself embeds the row it points to.
QString Builder::embed(const TableInfo &parent, const QString &parentAlias, const QString &name, const QString &inner)
{
    const TableInfo *child = m_catalogue.table(name);
    const auto noRelation = [&] {
        return RestRefusal(400, u"PGRST200"_s,
                           u"Could not find a relationship between '"_s + parent.name + u"' and '"_s + name
                               + u"' in the schema cache"_s);
    };
    if (!child)
        throw noRelation();
    // Taken before the recursion, so each nesting level has its own alias even when the same table
    // appears twice.
    const QString alias = nextAlias();
    for (const ForeignKey &key : parent.foreignKeys) {
        if (key.table == child->name) {
            // The parent points to the child, so there is one object, or null when no row matches.
            return u"(select row_to_json(e) from (select "_s + selectList(*child, inner, alias) + u" from public."_s
                   + quotedName(child->name) + u' ' + alias + u" where "_s + alias + u'.' + quotedName(key.referenced)
                   + u" = "_s + parentAlias + u'.' + quotedName(key.column) + u") e)"_s;
        }
    }
    for (const ForeignKey &key : child->foreignKeys) {
        if (key.table == parent.name) {
            // The child points to the parent, so there may be many rows. json_agg over none gives
            // null, which coalesce turns into an empty array.
            return u"(select coalesce(json_agg(e), '[]') from (select "_s + selectList(*child, inner, alias)
                   + u" from public."_s + quotedName(child->name) + u' ' + alias + u" where "_s + alias + u'.'
                   + quotedName(key.column) + u" = "_s + parentAlias + u'.' + quotedName(key.referenced) + u") e)"_s;
        }
    }
    throw noRelation();
}

// Each query entry that is not reserved becomes one condition, joined with "and". The same column
// may come twice, so "n=gte.2&n=lt.5" selects a range. With no filters the result is empty and the
// statement covers the whole table.
QString Builder::where(const QString &table, const QStringList &columns, const QString &alias)
{
    QStringList conditions;
    for (const auto &[column, filter] : m_call.query) {
        if (reservedParameters.contains(column))
            continue;
        if (!columns.contains(column))
            throw unknownColumn(column, table);
        QString rest = filter;
        const bool negated = rest.startsWith(u"not."_s);
        if (negated)
            rest = rest.mid(4);
        // Only the first dot separates operator and value: "eq.1.5" compares with "1.5", and
        // "not.in.(a,b)" leaves "in" and "(a,b)" once "not." is removed.
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0)
            throw parseFailure(u"filter ("_s + column + u')', filter);
        const QString op = rest.left(dot);
        const QString value = rest.mid(dot + 1);
        const QString target = alias + u'.' + quotedName(column);
        QString condition;
        if (comparisons.contains(op)) {
            QString operand = value;
            // Patterns use "*" as the wildcard, since "%" has its own meaning in URLs. The column
            // is cast to text below so that columns of other types can be matched too.
            if (op.endsWith(u"like"_s))
                operand.replace(u'*', u'%');
            const QString left = op.endsWith(u"like"_s) ? target + u"::text"_s : target;
            condition = left + u' ' + comparisons.value(op) + u' ' + param(operand.toUtf8());
        } else if (op == u"is") {
            if (!isValues.contains(value))
                throw parseFailure(u"filter ("_s + column + u')', filter);
            condition = target + u" is "_s + isValues.value(value);
        } else if (op == u"in") {
            // The whole list is one parameter, so the SQL text does not grow with it. An empty
            // list becomes {} and matches no row.
            condition = target + u" = any("_s + param(arrayLiteral(listMembers(value))) + u')';
        } else {
            throw parseFailure(u"filter ("_s + column + u')', filter);
        }
        // A negated comparison still leaves out rows whose column is null, because "not" of null
        // is null in SQL.
        conditions.append(negated ? u"not ("_s + condition + u')' : condition);
    }
    return conditions.isEmpty() ? QString() : u" where "_s + conditions.join(u" and "_s);
}

// "day.desc.nullslast,name" sorts by day descending with nulls last, then by name. Several order
// parameters are joined in the order given. An empty one is refused, as its only item names no
// column.
QString Builder::orderBy(const QString &table, const QStringList &columns, const QString &alias)
{
    QStringList terms;
    for (const auto &[name, value] : m_call.query) {
        if (name != u"order")
            continue;
        for (const QString &item : value.split(u',')) {
            const QStringList parts = item.split(u'.');
            if (!columns.contains(parts[0]))
                throw unknownColumn(parts[0], table);
            QString term = alias + u'.' + quotedName(parts[0]);
            for (qsizetype i = 1; i < parts.size(); ++i) {
                if (parts[i] == u"asc" || parts[i] == u"desc")
                    term += u' ' + parts[i];
                else if (parts[i] == u"nullsfirst" || parts[i] == u"nullslast")
                    term += parts[i] == u"nullsfirst" ? u" nulls first"_s : u" nulls last"_s;
                else
                    throw parseFailure(u"order ("_s + item + u')');
            }
            terms.append(term);
        }
    }
    return terms.isEmpty() ? QString() : u" order by "_s + terms.join(u", "_s);
}

QString Builder::page()
{
    QString clause;
    for (const QString &name : {u"limit"_s, u"offset"_s}) {
        // A null string means the parameter is absent. One given without a value is empty, fails
        // the conversion and is refused.
        const QString value = m_call.queryValueOr(name);
        if (value.isNull())
            continue;
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < 0)
            throw parseFailure(name, value);
        clause += u' ' + name + u' ' + param(QByteArray::number(number)) + u"::bigint"_s;
    }
    return clause;
}

// Reads the rows returned by a write back through the request's select, so a write can answer with
// labels and embeds as a read does.
QString Builder::rowsOf(const QString &source, const TableInfo &table)
{
    const QString alias = nextAlias();
    const QString list = selectList(table, m_call.queryValueOr(u"select"_s), alias);
    return u"select coalesce(json_agg(x), '[]')::text from (select "_s + list + u" from "_s + source + u' ' + alias
           + u") x"_s;
}

// Filters and order sit in the inner select next to the table, so they may use columns that the
// select list leaves out.
RestStatement Builder::read(const TableInfo &table)
{
    const QString alias = nextAlias();
    const QString list = selectList(table, m_call.queryValueOr(u"select"_s), alias);
    const QString filters = where(table.name, table.columns, alias);
    const QString order = orderBy(table.name, table.columns, alias);
    const QString sql = u"select coalesce(json_agg(x), '[]')::text from (select "_s + list + u" from public."_s
                        + quotedName(table.name) + u' ' + alias + filters + order + page() + u") x"_s;
    return {sql, m_params};
}

// Puts the change into a "with" clause named w, so that one statement both writes and delivers the
// JSON result.
RestStatement Builder::write(const TableInfo &table)
{
    const bool minimal = !wants(m_call, "return=representation");
    // Cannot clash with the aliases of nextAlias(), which start with "t".
    const QString alias = u"w0"_s;
    QString change;
    int status = 200;
    if (m_call.method == "POST") {
        status = 201;
        const QJsonDocument body = QJsonDocument::fromJson(m_call.body);
        QJsonArray rows = body.isArray() ? body.array() : QJsonArray{body.object()};
        if (!body.isArray() && !body.isObject())
            throw RestRefusal(400, u"PGRST102"_s, u"Empty or invalid json"_s);
        // Collects the union of all rows' keys. For [{"a":1},{"b":2}] both columns are inserted
        // and each row gets null where it lacks a key; the table's defaults apply only to columns
        // that no row names.
        QStringList columns;
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                throw RestRefusal(400, u"PGRST102"_s, u"All object keys must match"_s);
            for (const QString &key : row.toObject().keys()) {
                if (!table.hasColumn(key))
                    throw unknownWrittenColumn(key, table.name);
                if (!columns.contains(key))
                    columns.append(key);
            }
        }
        if (columns.isEmpty())
            throw RestRefusal(400, u"PGRST102"_s, u"Empty or invalid json"_s);
        QStringList names;
        for (const QString &column : columns)
            names.append(quotedName(column));
        const QString target = u"public."_s + quotedName(table.name);
        // json_populate_recordset converts each JSON value to its column's type, guided by the
        // typed null, so the whole body needs just one parameter.
        change = u"insert into "_s + target + u" as "_s + alias + u" ("_s + names.join(u", "_s) + u") select "_s
                 + names.join(u", "_s) + u" from json_populate_recordset(null::"_s + target + u", "_s
                 + param(QJsonDocument(rows).toJson(QJsonDocument::Compact)) + u"::json)"_s;
        const bool merge = wants(m_call, "resolution=merge-duplicates");
        if (merge || wants(m_call, "resolution=ignore-duplicates")) {
            // The table's key decides what counts as a duplicate unless on_conflict names other
            // columns. Merging wins when both resolutions are requested.
            QStringList conflict = table.key;
            const QString named = m_call.queryValueOr(u"on_conflict"_s);
            if (!named.isEmpty())
                conflict = named.split(u',');
            if (conflict.isEmpty())
                throw RestRefusal(400, u"42P10"_s, u"there is no unique or exclusion constraint matching the ON CONFLICT specification"_s);
            QStringList conflictNames;
            for (const QString &column : conflict) {
                if (!table.hasColumn(column))
                    throw unknownColumn(column, table.name);
                conflictNames.append(quotedName(column));
            }
            QStringList sets;
            // "excluded" is the row that was to be inserted. Only columns named in the body are
            // overwritten; the others keep their stored values.
            for (const QString &name : names)
                sets.append(name + u" = excluded."_s + name);
            change += u" on conflict ("_s + conflictNames.join(u", "_s) + u") do "_s
                      + (merge ? u"update set "_s + sets.join(u", "_s) : u"nothing"_s);
        }
    } else if (m_call.method == "PATCH") {
        const QJsonDocument body = QJsonDocument::fromJson(m_call.body);
        if (!body.isObject() || body.object().isEmpty())
            throw RestRefusal(400, u"PGRST102"_s, u"Empty or invalid json"_s);
        QStringList sets;
        // Only keys present in the body are set, so an absent key leaves its column alone while an
        // explicit null clears it.
        for (const QString &key : body.object().keys()) {
            if (!table.hasColumn(key))
                throw unknownWrittenColumn(key, table.name);
            sets.append(quotedName(key) + u" = r."_s + quotedName(key));
        }
        const QString target = u"public."_s + quotedName(table.name);
        const QString values = param(body.toJson(QJsonDocument::Compact));
        // The new values come from r, which has the same column names as the table, so the filters
        // need the alias to stay unambiguous.
        change = u"update "_s + target + u' ' + alias + u" set "_s + sets.join(u", "_s)
                 + u" from json_populate_record(null::"_s + target + u", "_s + values + u"::json) r"_s
                 + where(table.name, table.columns, alias);
    } else if (m_call.method == "DELETE") {
        change = u"delete from public."_s + quotedName(table.name) + u' ' + alias
                 + where(table.name, table.columns, alias);
    } else {
        throw RestRefusal(405, u"PGRST117"_s, u"Unsupported HTTP method: "_s + QString::fromLatin1(m_call.method));
    }
    // PostgreSQL carries out a change inside "with" even when nothing reads its result, so the
    // outer select can be a bare null.
    if (minimal)
        return {u"with w as ("_s + change + u") select null::text"_s, m_params, status == 201 ? 201 : 204, false};
    // Embedded tables are read from the snapshot taken before the change; only w shows the new
    // state of the written rows.
    RestStatement statement{u"with w as ("_s + change + u" returning "_s + alias + u".*) "_s + rowsOf(u"w"_s, table),
                            m_params, status};
    return statement;
}

// Each value is cast to the declared type, nulls included, so the database can tell which overload
// is meant.
QString Builder::argumentValue(const FunctionInfo::Argument &argument, const QJsonValue &value)
{
    const QString type = argument.type.name;
    if (value.isNull())
        return u"null::"_s + type;
    if (argument.type.category == u'A') {
        if (!value.isArray())
            throw RestRefusal(400, u"22P02"_s, u"malformed array literal for "_s + argument.name);
        // array_agg over an empty array gives null, which coalesce turns back into an empty array
        // before the cast.
        return u"coalesce((select array_agg(e) from json_array_elements_text("_s + param(jsonText(value))
               + u"::json) e), '{}')::"_s + type;
    }
    // Strings are passed without JSON quotes, which would otherwise become part of a text
    // argument.
    if (value.isString())
        return param(value.toString().toUtf8()) + u"::"_s + type;
    return param(jsonText(value)) + u"::"_s + type;
}

RestStatement Builder::procedure()
{
    // An empty body counts as a call without arguments.
    const QJsonDocument body = m_call.body.trimmed().isEmpty() ? QJsonDocument(QJsonObject())
                                                              : QJsonDocument::fromJson(m_call.body);
    if (!body.isObject())
        throw RestRefusal(400, u"PGRST102"_s, u"Empty or invalid json"_s);
    const QJsonObject arguments = body.object();
    const QStringList given = arguments.keys();
    const FunctionInfo *function = nullptr;
    // Takes the first overload that knows each given name and has its required arguments. With
    // arguments a, b, c of which two are required, {a,b} fits, {a,c} lacks b, and {a,b,d} has an
    // unknown name.
    for (const FunctionInfo *candidate : m_catalogue.functions(m_call.target)) {
        QStringList names;
        for (const FunctionInfo::Argument &argument : candidate->arguments)
            names.append(argument.name);
        const bool known = std::all_of(given.begin(), given.end(), [&](const QString &key) { return names.contains(key); });
        bool complete = true;
        for (int i = 0; i < candidate->required && i < names.size(); ++i)
            complete = complete && given.contains(names[i]);
        if (known && complete) {
            function = candidate;
            break;
        }
    }
    if (!function) {
        throw RestRefusal(404, u"PGRST202"_s,
                          u"Could not find the function public."_s + m_call.target + u'(' + given.join(u", "_s)
                              + u") in the schema cache"_s);
    }
    QStringList passed;
    for (const FunctionInfo::Argument &argument : function->arguments) {
        // Arguments are passed by name, so omitted ones take the function's defaults and their
        // position does not matter.
        if (arguments.contains(argument.name))
            passed.append(quotedName(argument.name) + u" => "_s + argumentValue(argument, arguments.value(argument.name)));
    }
    const QString call = u"public."_s + quotedName(function->name) + u'(' + passed.join(u", "_s) + u')';
    if (function->returnsSet && function->returnsRow) {
        const QString filters = where(function->name, function->resultColumns, u"f"_s);
        const QString order = orderBy(function->name, function->resultColumns, u"f"_s);
        // A braced list is evaluated from left to right, so page() has added its parameters before
        // m_params is copied. Swapping this for a plain constructor call would lose that
        // guarantee.
        return {u"select coalesce(json_agg(x), '[]')::text from (select * from "_s + call + u" f"_s + filters + order
                    + page() + u") x"_s,
                m_params};
    }
    if (function->returnsSet) {
        // Sets of single values have no named columns; the alias f(v) supplies one, and the result
        // is a flat array such as [1,2].
        return {u"select coalesce(json_agg(x.v), '[]')::text from (select f.v from "_s + call + u" f(v)"_s + page()
                    + u") x"_s,
                m_params};
    }
    RestStatement statement;
    // The result is one value and not an array of rows, so handle() must not count or unwrap it.
    statement.rowList = false;
    if (function->returnsVoid)
        statement.sql = u"select null::text from "_s + call + u" f"_s;
    else if (function->returnsRow)
        statement.sql = u"select row_to_json(f)::text from "_s + call + u" f"_s;
    else
        statement.sql = u"select to_json("_s + call + u")::text"_s;
    statement.params = m_params;
    return statement;
}

RestStatement Builder::build()
{
    if (m_call.procedure) {
        if (m_call.method != "POST" && m_call.method != "GET")
            throw RestRefusal(405, u"PGRST117"_s, u"Unsupported HTTP method: "_s + QString::fromLatin1(m_call.method));
        return procedure();
    }
    const TableInfo *table = m_catalogue.table(m_call.target);
    if (!table) {
        // Uses the code the database itself gives for a missing table, which statusOf() also maps
        // to 404.
        throw RestRefusal(404, u"42P01"_s,
                          u"relation \"public."_s + m_call.target + u"\" does not exist"_s);
    }
    if (m_call.method == "GET" || m_call.method == "HEAD")
        return read(*table);
    // Methods other than POST, PATCH and DELETE are refused inside write().
    return write(*table);
}

} // namespace

// The message is kept as UTF-8 in the base class; status, code and details stay separate for the
// error body.
RestRefusal::RestRefusal(int status, QString code, const QString &message, QString details)
    : std::runtime_error(message.toStdString())
    , m_status(status)
    , m_code(std::move(code))
    , m_details(std::move(details))
{
}

// Returns the first match. The null result for an absent name must stay distinct from an empty
// value, since page() depends on the difference.
QString RestCall::queryValueOr(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value.isNull() ? u""_s : value;
    }
    return {};
}

RestStatement restStatement(const Catalogue &catalogue, const RestCall &call)
{
    return Builder(catalogue, call).build();
}

} // namespace backend
