#include "order_intake/app/images.h"

#include "order_intake/app/i18n.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/concurrency/off_thread.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QCoro/QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake::images {

namespace {

constexpr qint64 maxPixels = 100'000'000;
// The decoder's own bound for formats that cannot tell their size first: maxPixels at four bytes.
constexpr int allocationLimitMb = int(maxPixels * 4 / (1024 * 1024)) + 1;
constexpr int jpegQuality = 88;

// The picture upright, or nothing when the bytes are no picture or one too big to decode.
std::optional<QImage> decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return image;
}

// The longer side (the width when both are equal) brought down to the limit and
// the other in proportion, nearest-neighbour; a picture within it stays as it is.
QImage fitWithin(const QImage &image, int limit)
{
    const int width = image.width();
    const int height = image.height();
    if (std::max(width, height) <= limit)
        return image;
    const auto proportional = [limit](int side, int longer) {
        return std::max(1, qRound(double(side) * limit / longer));
    };
    const QSize size = width >= height ? QSize(limit, proportional(height, width))
                                       : QSize(proportional(width, height), limit);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The pixels alone, in sRGB: no texts, colour profile or resolution of the source go along.
QImage pixelsOnly(const QImage &image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.colorSpace().isValid() && rgb.colorSpace() != QColorSpace(QColorSpace::SRgb))
        rgb.convertToColorSpace(QColorSpace::SRgb);
    return QImage(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), rgb.format()).copy();
}

std::optional<QByteArray> encode(const QImage &image, const QByteArray &format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    buffer.close();
    return bytes;
}

// Stretches the grey levels so that 1% of the pixels at each end saturate; a
// nearly uniform picture (a blank page) stays as it is.
void stretchContrast(QImage &grey)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const qint64 cutOff = std::llround(double(grey.width()) * grey.height() * 0.01);
    int low = 255;
    qint64 sum = 0;
    for (int level = 0; level < 255; ++level) {
        sum += histogram[level];
        if (sum > cutOff) {
            low = level;
            break;
        }
    }
    int high = 0;
    sum = 0;
    for (int level = 255; level > 0; --level) {
        sum += histogram[level];
        if (sum > cutOff) {
            high = level;
            break;
        }
    }
    if (high - low <= 10)
        return;
    std::array<uchar, 256> stretched{};
    for (int level = 0; level < 256; ++level)
        stretched[level] = uchar(std::clamp((level - low) * 255.0 / (high - low), 0.0, 255.0));
    for (int y = 0; y < grey.height(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = stretched[line[x]];
    }
}

// Unsharp mask: a Gaussian blur of radius 2 (5 taps, sigma 4/3); a pixel that
// differs from its blurred level by 3 or more moves away from it by 0.8 of the difference.
void sharpen(QImage &grey)
{
    const int width = grey.width();
    const int height = grey.height();
    constexpr double sigma = 4.0 / 3.0;
    std::array<double, 5> kernel{};
    double total = 0;
    for (int k = -2; k <= 2; ++k)
        total += kernel[k + 2] = std::exp(-(k * k) / (2 * sigma * sigma));
    for (double &weight : kernel)
        weight /= total;

    const auto at = [](int position, int size) { return std::clamp(position, 0, size - 1); };
    std::vector<double> across(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            double value = 0;
            for (int k = -2; k <= 2; ++k)
                value += kernel[k + 2] * line[at(x + k, width)];
            across[size_t(y) * width + x] = value;
        }
    }
    std::vector<uchar> blurred(across.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double value = 0;
            for (int k = -2; k <= 2; ++k)
                value += kernel[k + 2] * across[size_t(at(y + k, height)) * width + x];
            blurred[size_t(y) * width + x] = uchar(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    for (int y = 0; y < height; ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int difference = line[x] - blurred[size_t(y) * width + x];
            if (std::abs(difference) >= 3)
                line[x] = uchar(std::clamp(line[x] + 0.8 * difference, 0.0, 255.0));
        }
    }
}

// The worker functions: nothing when the bytes are no picture.

std::optional<QByteArray> shrink(const QByteArray &bytes)
{
    const std::optional<QImage> image = decode(bytes);
    if (!image)
        return std::nullopt;
    return encode(pixelsOnly(fitWithin(*image, 2000)), "jpeg", jpegQuality);
}

std::optional<QByteArray> logo(const QByteArray &bytes)
{
    const std::optional<QImage> image = decode(bytes);
    if (!image)
        return std::nullopt;
    return encode(fitWithin(*image, 800), "png");
}

std::optional<QByteArray> cleanPage(const QByteArray &bytes)
{
    const std::optional<QImage> image = decode(bytes);
    if (!image)
        return std::nullopt;
    // Nearest-neighbour sampling picks the same pixels before or after the grey conversion.
    QImage grey = fitWithin(*image, 1600).convertToFormat(QImage::Format_Grayscale8);
    stretchContrast(grey);
    sharpen(grey);
    return encode(grey, "jpeg", jpegQuality);
}

using Worker = std::optional<QByteArray> (*)(const QByteArray &);

QCoro::Task<std::optional<QByteArray>> onWorker(Worker worker, QByteArray bytes)
{
    const QFuture<std::optional<QByteArray>> work = QtConcurrent::run(worker, bytes);
    co_return co_await work;
}

// The worker's picture, or FormatError when the bytes were none.
QCoro::Task<QByteArray> preparedOrFail(Worker worker, QByteArray bytes)
{
    const std::optional<QByteArray> prepared = co_await onWorker(worker, bytes);
    if (!prepared)
        throw platform::FormatError(u"Η εικόνα δεν διαβάζεται."_s);
    co_return *prepared;
}

} // namespace

QCoro::Task<QByteArray> shrinkToJpeg(QByteArray bytes)
{
    return preparedOrFail(shrink, std::move(bytes));
}

QCoro::Task<QByteArray> prepareLogo(QByteArray bytes)
{
    return preparedOrFail(logo, std::move(bytes));
}

QCoro::Task<QByteArray> clean(QByteArray bytes)
{
    const std::optional<QByteArray> jpeg = co_await onWorker(cleanPage, bytes);
    co_return jpeg.value_or(bytes);
}

// Files larger than this are no order page.
constexpr qint64 maxOrderFile = 100LL * 1024 * 1024;

QByteArray readOrderFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::AppError(order_intake::trf(u"Δεν διαβάστηκε το αρχείο {0}."_s, {QFileInfo(path).fileName()}));
    if (file.size() > maxOrderFile)
        throw platform::AppError(order_intake::tr(u"Το αρχείο είναι πολύ μεγάλο (πάνω από 100 MB)."_s));
    return file.readAll();
}

QCoro::Task<QByteArray> orderFileBytes(QString path)
{
    const bool pdf = path.toLower().endsWith(u".pdf"_s);
    auto reading = platform::offThread([path] { return readOrderFile(path); });
    QByteArray bytes = (co_await reading).take();
    if (!pdf)
        bytes = co_await shrinkToJpeg(bytes);
    co_return bytes;
}

} // namespace order_intake::images
