#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// Pictures prepared before they are stored or sent. Each call decodes, changes
// and encodes a copy of the bytes on a worker thread; the caller awaits the
// result. Any format the image library recognises by content is read, upright
// after its orientation tag; pictures of more than 100 million pixels are
// refused before they are decoded.
namespace order_intake::images {

// An order photo upright, its longer side at most 2000 pixels, without
// metadata, as JPEG of quality 88. Fails with FormatError "Η εικόνα δεν
// διαβάζεται." when the bytes are no picture.
QCoro::Task<QByteArray> shrinkToJpeg(QByteArray bytes);

// The bytes of a photo or PDF file chosen as an order, read on the calling
// thread. Fails with AppError when the file cannot be read or is over 100 MB.
QByteArray readOrderFile(const QString &path);

// A photo or PDF file chosen as an order, as it is stored: read on a worker
// thread, a photo shrunk like shrinkToJpeg, a PDF (by its name) as it is.
// Fails like readOrderFile and shrinkToJpeg.
QCoro::Task<QByteArray> orderFileBytes(QString path);

// The company logo upright, its longer side at most 800 pixels, as PNG. Fails
// like shrinkToJpeg.
QCoro::Task<QByteArray> prepareLogo(QByteArray bytes);

// A page picture for the local vision model: upright, grey, its longer side at
// most 1600 pixels, contrast-stretched and sharpened, as JPEG of quality 88.
// Bytes that are no picture come back unchanged.
QCoro::Task<QByteArray> clean(QByteArray bytes);

} // namespace order_intake::images
