#pragma once

// PDF files crafted the way an attacker would, made on the spot: a page whose
// content stream inflates hugely and a page of many one-letter text objects.
// Header-only; link ZLIB::ZLIB.

#include "tests/support/pdf_builder.h"

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace test_support {

// The zlib data of `inflated` bytes of spaces (a whole number of MiB) in a
// fraction of the time deflating them takes: after a full flush deflate starts
// afresh, so one flushed MiB is repeated and the check sum is combined.
inline QByteArray deflatedSpaces(qint64 inflated)
{
    constexpr qint64 chunk = 1 << 20;
    QByteArray spaces(chunk, ' ');
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const auto squeeze = [&](int flush) {
        QByteArray out(chunk, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(spaces.data());
        stream.avail_in = flush == Z_FINISH ? 0 : uInt(chunk);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    const QByteArray first = squeeze(Z_FULL_FLUSH); // the zlib header and one MiB
    const QByteArray next = squeeze(Z_FULL_FLUSH);  // one more MiB, as every later one
    QByteArray end = squeeze(Z_FINISH);             // the last, empty block and the check sum
    deflateEnd(&stream);

    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(spaces.constData()), uInt(chunk));
    uLong sum = one;
    QByteArray out = first;
    for (qint64 done = chunk; done < inflated; done += chunk) {
        out += next;
        sum = adler32_combine(sum, one, chunk);
    }
    qToBigEndian(quint32(sum), end.data() + end.size() - 4);
    return out + end;
}

// One page whose content stream (FlateDecode) inflates to `inflated` bytes of spaces.
inline QByteArray inflatingPdf(qint64 inflated)
{
    return handMadePdf({{deflatedSpaces(inflated), 595.28, 841.89, "/Filter /FlateDecode"}});
}

// One page of `count` one-letter text objects set side by side in rows of a
// hundred, each row read as one word drawn letter by letter; the content
// stream is deflated, so that many objects take few bytes.
inline QByteArray lettersPdf(int count)
{
    QByteArray content;
    for (int i = 0; i < count; ++i)
        content += pdfText(20 + 5.56 * (i % 100), 800 - 12 * (i / 100) % 790, "a");
    QByteArray deflated(qsizetype(compressBound(uLong(content.size()))), '\0');
    uLongf size = uLongf(deflated.size());
    compress2(reinterpret_cast<Bytef *>(deflated.data()), &size, reinterpret_cast<const Bytef *>(content.constData()),
              uLong(content.size()), Z_BEST_COMPRESSION);
    deflated.truncate(qsizetype(size));
    return handMadePdf({{deflated, 595.28, 841.89, "/Filter /FlateDecode"}});
}

} // namespace test_support
