#include "order_intake/app/images.h"
#include "platform/errors/format_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <functional>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

QByteArray encoded(const QImage &image, const QByteArray &format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode %s: %s", format.constData(), qPrintable(writer.errorString()));
    return bytes;
}

struct Decoded
{
    QImage image;
    QByteArray format;
};

// Decoded as stored, without applying an orientation tag.
Decoded decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Decoded result;
    result.format = reader.format();
    result.image = reader.read();
    return result;
}

// Left half red, right half blue.
QImage twoColours(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

void appendBigEndian16(QByteArray &bytes, quint16 value)
{
    bytes += char(value >> 8);
    bytes += char(value & 0xFF);
}

void appendBigEndian32(QByteArray &bytes, quint32 value)
{
    appendBigEndian16(bytes, quint16(value >> 16));
    appendBigEndian16(bytes, quint16(value & 0xFFFF));
}

// A JPEG whose EXIF block names the camera maker and asks for the given orientation.
QByteArray withExif(const QByteArray &jpeg, quint16 orientation, const QByteArray &maker)
{
    const QByteArray makerText = maker + '\0';
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    appendBigEndian16(tiff, 2); // entries, by tag
    appendBigEndian16(tiff, 0x010F); // Make: ASCII at offset 38, after this directory
    appendBigEndian16(tiff, 2);
    appendBigEndian32(tiff, quint32(makerText.size()));
    appendBigEndian32(tiff, 38);
    appendBigEndian16(tiff, 0x0112); // Orientation: one SHORT, left-justified
    appendBigEndian16(tiff, 3);
    appendBigEndian32(tiff, 1);
    appendBigEndian16(tiff, orientation);
    appendBigEndian16(tiff, 0);
    appendBigEndian32(tiff, 0); // no next directory
    tiff += makerText;
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    appendBigEndian16(segment, quint16(payload.size() + 2));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

void appendPngChunk(QByteArray &png, const QByteArray &type, const QByteArray &data)
{
    appendBigEndian32(png, quint32(data.size()));
    const QByteArray typed = type + data;
    png += typed;
    appendBigEndian32(png, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// A valid grey PNG of the size, all black: small as a file, huge once decoded.
QByteArray blackPng(quint32 width, quint32 height)
{
    QByteArray header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace

    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const QByteArray row(qsizetype(width) + 1, '\0'); // filter byte and pixels
    QByteArray compressed;
    char out[65536];
    for (quint32 y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", compressed);
    appendPngChunk(png, "IEND", {});
    return png;
}

int greyAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

using Preparation = std::function<QCoro::Task<QByteArray>(QByteArray)>;

} // namespace

class ImagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void photosShrinkToJpeg_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape") << QByteArray("jpeg") << QSize(4000, 3000) << QSize(2000, 1500);
        QTest::newRow("portrait") << QByteArray("bmp") << QSize(3000, 4000) << QSize(1500, 2000);
        QTest::newRow("exactly the limit") << QByteArray("png") << QSize(2000, 2000) << QSize(2000, 2000);
        QTest::newRow("one pixel over") << QByteArray("png") << QSize(2001, 1000) << QSize(2000, 1000);
        QTest::newRow("a thin strip keeps a row") << QByteArray("png") << QSize(9000, 2) << QSize(2000, 1);
        QTest::newRow("small webp") << QByteArray("webp") << QSize(1200, 900) << QSize(1200, 900);
        QTest::newRow("small tiff") << QByteArray("tiff") << QSize(1200, 900) << QSize(1200, 900);
    }

    void photosShrinkToJpeg()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        const QByteArray photo = encoded(twoColours(size.width(), size.height()), format);
        const Decoded result = decoded(syncAwait(images::shrinkToJpeg(photo)));
        QCOMPARE(result.format, QByteArray("jpeg"));
        QCOMPARE(result.image.size(), expected);
        if (expected.height() > 1) {
            QVERIFY(qRed(result.image.pixel(expected.width() / 4, expected.height() / 2)) > 200);
            QVERIFY(qBlue(result.image.pixel(expected.width() * 3 / 4, expected.height() / 2)) > 200);
        }
    }

    // A quarter turn in the tag: the pixels come out upright, the sides exchanged.
    void orientationTagIsApplied_data()
    {
        QTest::addColumn<Preparation>("prepare");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("photo") << Preparation(images::shrinkToJpeg) << QByteArray("jpeg");
        QTest::newRow("logo") << Preparation(images::prepareLogo) << QByteArray("png");
    }

    void orientationTagIsApplied()
    {
        QFETCH(Preparation, prepare);
        QFETCH(QByteArray, format);
        const QByteArray turned = withExif(encoded(twoColours(400, 200), "jpeg", 95), 6, "Phone");
        const Decoded result = decoded(syncAwait(prepare(turned)));
        QCOMPARE(result.format, format);
        QCOMPARE(result.image.size(), QSize(200, 400));
        // Turned clockwise: the left half is now on top.
        QVERIFY(qRed(result.image.pixel(100, 100)) > 200 && qBlue(result.image.pixel(100, 100)) < 60);
        QVERIFY(qBlue(result.image.pixel(100, 300)) > 200 && qRed(result.image.pixel(100, 300)) < 60);
    }

    void photosLeaveWithoutMetadata_data()
    {
        QImage photo = twoColours(1200, 900);
        photo.setText(u"Description"_s, u"Σπίτι 37.9838N 23.7275E"_s);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("secrets");
        QTest::newRow("jpeg with exif") << withExif(encoded(photo, "jpeg", 95), 1, "SecretPhone")
                                        << QByteArrayList{"Exif", "SecretPhone"};
        QTest::newRow("png with text") << encoded(photo, "png") << QByteArrayList{"37.9838N"};
    }

    void photosLeaveWithoutMetadata()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, secrets);
        for (const QByteArray &secret : secrets)
            QVERIFY(bytes.contains(secret));

        const QByteArray jpeg = syncAwait(images::shrinkToJpeg(bytes));
        for (const QByteArray &secret : secrets)
            QVERIFY2(!jpeg.contains(secret), secret.constData());
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QVERIFY(reader.textKeys().isEmpty());
        QCOMPARE(reader.size(), QSize(1200, 900));
    }

    void logosFitIn800Pixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("fits") << QSize(800, 600) << QSize(800, 600);
        QTest::newRow("wide") << QSize(1600, 400) << QSize(800, 200);
        QTest::newRow("tall") << QSize(500, 1000) << QSize(400, 800);
    }

    void logosFitIn800Pixels()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        QImage logo(size, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter(&logo).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
        const Decoded result = decoded(syncAwait(images::prepareLogo(encoded(logo, "png"))));
        QCOMPARE(result.format, QByteArray("png"));
        QCOMPARE(result.image.size(), expected);
        QCOMPARE(qAlpha(result.image.pixel(expected.width() - 1, 0)), 0);
        QCOMPARE(result.image.pixel(0, 0), qRgb(255, 0, 0));
    }

    // Bytes that are no picture, and a picture too big to decode (110 million
    // pixels that a decoder without a bound would read).
    void unusableBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("ΚΩΔ 1234 x 6 κιβώτια\n");
        QTest::newRow("truncated jpeg") << encoded(twoColours(300, 200), "jpeg").left(40);
        QTest::newRow("huge") << blackPng(11000, 10000);
    }

    void unusableBytes()
    {
        QFETCH(QByteArray, bytes);
        for (const Preparation &prepare : {Preparation(images::shrinkToJpeg), Preparation(images::prepareLogo)}) {
            try {
                syncAwait(prepare(bytes));
                QFAIL("prepared bytes that are no usable picture");
            } catch (const platform::FormatError &e) {
                QCOMPARE(e.message(), u"Η εικόνα δεν διαβάζεται."_s);
            }
        }
        // The local model gets them as they are.
        QCOMPARE(syncAwait(images::clean(bytes)), bytes);
    }

    void cleanLeavesABlankPageWhite()
    {
        QImage page(600, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        const Decoded result = decoded(syncAwait(images::clean(encoded(page, "png"))));
        QCOMPARE(result.format, QByteArray("jpeg"));
        QCOMPARE(result.image.size(), QSize(600, 400));
        for (const QPoint at : {QPoint(0, 0), QPoint(300, 200), QPoint(599, 399)})
            QVERIFY(greyAt(result.image, at.x(), at.y()) >= 254);
    }

    // A dull page of three grey bands 100, 125, 150: stretched to black, middle
    // grey and white; the middle band brightens along its dark edge.
    void cleanStretchesAndSharpens()
    {
        QImage page(3200, 1000, QImage::Format_RGB32);
        QPainter painter(&page);
        painter.fillRect(0, 0, 1072, 1000, QColor(100, 100, 100));
        painter.fillRect(1072, 0, 1072, 1000, QColor(125, 125, 125));
        painter.fillRect(2144, 0, 1056, 1000, QColor(150, 150, 150));
        painter.end();

        const Decoded result = decoded(syncAwait(images::clean(encoded(page, "png"))));
        QCOMPARE(result.format, QByteArray("jpeg"));
        QCOMPARE(result.image.size(), QSize(1600, 500));
        QVERIFY(result.image.isGrayscale());
        QVERIFY(greyAt(result.image, 200, 250) <= 3);
        QVERIFY(qAbs(greyAt(result.image, 800, 250) - 127) <= 3);
        QVERIFY(greyAt(result.image, 1400, 250) >= 252);
        // The middle band's first pixels (near 536): up to 127 + 0.8 × (127 − 84).
        int edge = 0;
        for (int x = 530; x < 545; ++x)
            edge = std::max(edge, greyAt(result.image, x, 250));
        QVERIFY2(edge >= 150, qPrintable(QString::number(edge)));
    }
};

TESSARO_TEST_GUILESS_MAIN(ImagesTest)
#include "test_images.moc"
