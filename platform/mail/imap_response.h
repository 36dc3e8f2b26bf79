#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace platform {

// One value of IMAP's data grammar: NIL, an atom (numbers and flags are atoms;
// "BODY[HEADER]" is one atom with its section), a string (quoted or literal),
// or a parenthesised list.
struct ImapValue
{
    enum class Type { Nil, Atom, String, List };

    Type type = Type::Nil;
    QByteArray text;         // atom or string content
    QList<ImapValue> items;  // list members

    bool isNil() const { return type == Type::Nil; }
    bool isAtom() const { return type == Type::Atom; }
    bool isString() const { return type == Type::String; }
    bool isList() const { return type == Type::List; }
    // An atom or a string; empty for NIL and lists.
    QByteArray textOrEmpty() const;
    // The atom read as a non-negative number.
    std::optional<qint64> number() const;
    // Case-insensitive comparison of an atom with a keyword.
    bool isAtom(QByteArrayView keyword) const;

    bool operator==(const ImapValue &other) const = default;
};

// One complete server response: a line with its literals in place.
struct ImapResponse
{
    enum class Kind { Continuation, Untagged, Tagged };

    Kind kind = Kind::Untagged;
    QByteArray tag;            // Tagged only
    QByteArray name;           // upper case: OK, NO, BAD, BYE, PREAUTH, CAPABILITY, LIST, FETCH, EXISTS…
    std::optional<qint64> number; // "* 12 FETCH", "* 3 EXISTS"
    QByteArray code;           // status responses: the response code inside [ ] ("READ-ONLY", "UIDVALIDITY 7")
    QByteArray text;           // status responses and continuations: the human-readable text
    QList<ImapValue> values;   // data responses: the values after the name

    bool isStatus() const;     // OK, NO, BAD, BYE or PREAUTH
};

// The largest literal the client accepts in one response.
inline constexpr qint64 maxImapLiteral = 256LL * 1024 * 1024;
// The most values one response may hold (each costs some 100 bytes parsed).
inline constexpr qint64 maxImapValues = 1'000'000;

// If the line ends in a literal announcement "{n}" (before its CRLF), n.
// Throws ImapSyntaxError for a size beyond maxImapLiteral.
std::optional<qint64> trailingLiteralSize(QByteArrayView line);

// Parses one response as read from the wire (its literals inline, as "{n}\r\n"
// followed by n bytes). Throws ImapSyntaxError when it breaks the grammar or
// holds more than maxImapValues values.
// Untagged responses of unknown kinds keep whatever values could be read.
ImapResponse parseImapResponse(QByteArrayView response);

} // namespace platform
