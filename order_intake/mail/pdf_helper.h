#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <optional>

// How the PDF reader program ("tallibo-pdf") is asked and answers. It reads
// the PDF from its standard input and is given the arguments "lines <yTol>
// <xTol>" or "images". It writes records to its standard output, each the
// length of its bytes (4 bytes, big-endian) and the bytes: the lines in UTF-8
// or the JPEG pictures, or on failure its one message, and exits with an Exit.
// The lines of a text that was cut (pdf_reader.h) end with DoneCut.
namespace order_intake::pdf_helper {

enum Exit : int {
    Done = 0,
    DoneCut = 1,
    Usage = 2,
    FormatFailure = 3, // the message of a FormatError
    OtherFailure = 4,  // the message of another AppError
    OutOfTime = 5,     // its processor time ran out (SIGXCPU), nothing written
};

inline QByteArray record(const QByteArray &bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(bytes.size()), out.data());
    return out + bytes;
}

// The records of the output; nothing when the output is not whole records.
inline std::optional<QList<QByteArray>> records(const QByteArray &output)
{
    QList<QByteArray> result;
    qsizetype at = 0;
    while (at < output.size()) {
        if (output.size() - at < 4)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(output.constData() + at);
        at += 4;
        if (length > quint64(output.size() - at))
            return std::nullopt;
        result.append(output.mid(at, qsizetype(length)));
        at += qsizetype(length);
    }
    return result;
}

} // namespace order_intake::pdf_helper
