/*
 * Connects the new-order actions to the system: command-line files, the file chooser, the
 * clipboard and the voice order page. HomeSeams::system() fills a struct of functions with the
 * helpers above it, so callers depend on the struct and not on these sources. The helpers that ask
 * the user give an empty optional when the user backs out, and failures travel as exceptions.
 */
#include "order_intake/ui/home/home_seams.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/images.h"
#include "order_intake/ui/screens.h"
#include "platform/errors/app_error.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The chooser is modal and blocks until it closes, so this coroutine finishes without suspending.
// An empty path is how QFileDialog reports a cancel.
QCoro::Task<std::optional<QString>> chooseOrderFile(QWidget *context, QString filter)
{
    const QString path = QFileDialog::getOpenFileName(context, QString(), QString(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

// The camera request throws, which reaches the caller at its co_await, so it isn't mistaken for a
// cancel. The gallery is a file chooser limited to pictures.
QCoro::Task<std::optional<QByteArray>> photoFromFile(QWidget *context, PhotoFrom from)
{
    if (from == PhotoFrom::camera)
        throw platform::AppError(order_intake::tr(u"Η κάμερα δεν είναι διαθέσιμη σε αυτό το σύστημα."_s));
    const std::optional<QString> path = co_await chooseOrderFile(
        context, order_intake::tr(u"Φωτογραφία"_s) + u" (*.jpg *.jpeg *.png *.webp *.heic)"_s);
    if (!path)
        co_return std::nullopt;
    co_return images::readOrderFile(*path);
}

QCoro::Task<std::optional<VoiceOrder>> dictateOnPage(QWidget *context)
{
    const QVariant result = co_await openFullPage(context, new VoiceOrderPage());
    // Closing the page without an order leaves a result that doesn't convert, which becomes none
    // here.
    if (!result.canConvert<VoiceOrder>())
        co_return std::nullopt;
    co_return result.value<VoiceOrder>();
}

} // namespace

CommandLineShares::CommandLineShares(QStringList arguments)
{
    const QMimeDatabase mimes;
    for (const QString &argument : std::as_const(arguments)) {
        const QFileInfo info(argument);
        // Options, folders and missing files among the arguments are passed over silently.
        if (!info.isFile())
            continue;
        const QString mime = mimes.mimeTypeForFile(info).name();
        // A PNG has the type image/png and is listed as "image", a PDF as "file". The absolute
        // path stays right if the working directory changes later.
        m_items.append({mime.startsWith(u"image/"_s) ? u"image"_s : u"file"_s, info.absoluteFilePath(), mime});
    }
}

QCoro::Task<QList<SharedItem>> CommandLineShares::initial()
{
    // Hands out a copy, so reset() can clear m_items without emptying the caller's list.
    co_return QList<SharedItem>(m_items);
}

HomeSeams HomeSeams::system(QStringList arguments)
{
    HomeSeams seams;
    seams.shares = std::make_shared<CommandLineShares>(std::move(arguments));
    seams.chooseFile = [](QWidget *context) {
        // The label is translated at each call, so it follows a change of language.
        return chooseOrderFile(context, order_intake::tr(u"Φωτογραφία ή PDF"_s)
                                            + u" (*.pdf *.jpg *.jpeg *.png *.webp *.heic)"_s);
    };
    seams.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    seams.takePhoto = photoFromFile;
    seams.dictate = dictateOnPage;
    return seams;
}

} // namespace order_intake
