// The PDF reader program: reads one PDF from its standard input in a process
// of its own, which its caller holds to limits (pdf_text.cpp, pdf_helper.h).
#include "order_intake/mail/pdf_helper.h"
#include "order_intake/mail/pdf_reader.h"
#include "platform/errors/format_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace order_intake;

namespace {

QList<QByteArray> utf8(const QStringList &lines)
{
    QList<QByteArray> out;
    for (const QString &line : lines)
        out.append(line.toUtf8());
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    std::signal(SIGXCPU, [](int) { _exit(pdf_helper::OutOfTime); });
#endif
    QCoreApplication application(argc, argv);
    // Qt spreads large picture work over the thread pool; every thread's stack
    // and allocation arena count against the limit of address space.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QStringList arguments = application.arguments().mid(1);
    const bool lines = arguments.size() == 3 && arguments[0] == u"lines"_s;
    QFile in;
    QFile out;
    if ((!lines && arguments != QStringList{u"images"_s}) || !in.open(stdin, QIODevice::ReadOnly)
        || !out.open(stdout, QIODevice::WriteOnly))
        return pdf_helper::Usage;
    const QByteArray pdf = in.readAll();
    int exit = pdf_helper::Done;
    QList<QByteArray> records;
    try {
        if (lines) {
            const PdfLines read = readPdfLines(pdf, arguments[1].toDouble(), arguments[2].toDouble());
            records = utf8(read.lines);
            exit = read.cut ? pdf_helper::DoneCut : pdf_helper::Done;
        } else {
            records = readPdfImages(pdf);
        }
    } catch (const platform::FormatError &error) {
        exit = pdf_helper::FormatFailure;
        records = {error.message().toUtf8()};
    } catch (const platform::AppError &error) {
        exit = pdf_helper::OtherFailure;
        records = {error.message().toUtf8()};
    }
    for (const QByteArray &bytes : std::as_const(records))
        out.write(pdf_helper::record(bytes));
    return out.flush() ? exit : pdf_helper::Usage;
}
