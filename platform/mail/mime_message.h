#pragma once

#include "platform/mail/charset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// A raw mail message (RFC 5322, MIME) split into its tree of parts.
namespace platform {

// One part of a message; its body points into the bytes its MimeMessage holds.
struct MimePart
{
    struct Field
    {
        QString name;  // as written
        QString value; // unfolded, trimmed, not decoded
    };

    QList<Field> fields;
    QString mediaType = QStringLiteral("text/plain"); // lower case; "text/plain" without Content-Type
    QByteArrayView body;                              // as written, transfer encoding not undone
    QList<MimePart> children;                         // the parts of a multipart

    // The value of the first field of that name (case-insensitive).
    std::optional<QString> field(QStringView name) const;
    // The plain value of a parameter of a field ("charset" of Content-Type).
    std::optional<QString> parameter(QStringView fieldName, QStringView parameterName) const;
    // A parameter of a field decoded: RFC 2047 words in a plain value, RFC 2231
    // sections joined in order and their charset applied (UTF-8 by default).
    // nullopt when the field is absent or has no such parameter in any form.
    std::optional<QString> decodedParameter(QStringView fieldName, const QString &name,
                                            DecodeIssues *issues = nullptr) const;
    // The body with a base64 or quoted-printable transfer encoding undone.
    QByteArray content() const;
};

// The parameters of a structured field value ("type; name=value; ..."), in
// order, names in lower case; a later parameter of a name replaces the value
// of an earlier one. A quoted value loses its quotes and each backslash before
// a double quote.
QList<std::pair<QString, QString>> headerParameters(QStringView value);

// A message split into parts. Parsing never fails: what cannot be read is
// left out and named in problems().
class MimeMessage
{
public:
    explicit MimeMessage(QByteArray raw);
    MimeMessage(const MimeMessage &) = delete;
    MimeMessage &operator=(const MimeMessage &) = delete;

    const MimePart &root() const { return m_root; }
    // Notes on parts that could not be split (once each, in the order met).
    const QStringList &problems() const { return m_problems; }

private:
    QByteArray m_raw;
    QStringList m_problems;
    MimePart m_root;
};

} // namespace platform
