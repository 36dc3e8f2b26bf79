#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace backend {

class PgConnection;

// A column's type as the database names it, and its category ('A' arrays,
// 'U' json and others, 'S' strings …).
struct ColumnType
{
    QString name;
    QChar category;
};

struct ForeignKey
{
    QString column;     // in the table that holds the key
    QString table;      // the table it points at
    QString referenced; // the column it points at
};

struct TableInfo
{
    QString name;
    QStringList columns; // in their order
    QHash<QString, ColumnType> types;
    QStringList key;
    QList<ForeignKey> foreignKeys; // of one column each

    bool hasColumn(const QString &column) const { return types.contains(column); }
};

struct FunctionInfo
{
    struct Argument
    {
        QString name;
        ColumnType type;
    };
    QString name;
    QList<Argument> arguments; // the input arguments in their order
    int required = 0;          // the first ones, without a default
    bool returnsSet = false;
    bool returnsVoid = false;
    bool returnsRow = false;     // a composite (a row type or a table of columns)
    QStringList resultColumns;   // of a row result
};

// The tables, views and functions of the exposed schema "public", read from
// the database's catalogue. Names from outside reach SQL only after they are
// found here.
class Catalogue
{
public:
    static Catalogue load(PgConnection &connection);

    const TableInfo *table(const QString &name) const;
    // The overloads of a function.
    QList<const FunctionInfo *> functions(const QString &name) const;

private:
    void addFunction(FunctionInfo function);

    QHash<QString, TableInfo> m_tables;
    QMultiHash<QString, FunctionInfo> m_functions;
};

// A name as a quoted SQL identifier.
QString quotedName(const QString &name);

} // namespace backend
