// Time and peak memory of reading crafted PDF files: a 1 MB page whose content
// inflates to 1 GiB, pages of many one-letter text objects (9 KB and 69 KB),
// an ordinary five-page document, and orders of twenty dense pages (60 rows a
// page) written glyph by glyph by Qt's PDF writer and cell by cell; their text
// (lines, and "cut" when it was cut) and their pictures, read by the PDF
// reader program and in this process.
//
//   build/bench/pdf_limits            the table, one fresh process a reading
//   build/bench/pdf_limits <case> <lines|images> <apart|in-process>
#include "order_intake/mail/pdf_text.h"
#include "platform/errors/app_error.h"
#include "tests/support/coro_wait.h"
#include "tests/support/hostile_pdf.h"
#include "tests/support/order_pdf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace order_intake;
using namespace test_support;

namespace {

struct Case
{
    const char *name;
    std::function<QByteArray()> pdf;
};

const Case cases[] = {
    {"inflating-1GiB", [] { return inflatingPdf(1LL << 30); }},
    {"letters-9KB", [] { return lettersPdf(2700); }},
    {"letters-69KB", [] { return lettersPdf(22000); }},
    {"ordinary-5-pages",
     [] {
         QByteArray page;
         for (int row = 0; row < 40; ++row)
             page += pdfText(50, 800 - 18 * row, "A" + QByteArray::number(1000 + row) + " Milk 1L 12 TEM");
         return handMadePdf(QList<PdfPage>(5, PdfPage{page}));
     }},
    {"order-20-written", [] { return writtenOrderPdf(20, 60).pdf; }},
    {"order-20-cells", [] { return cellObjectsOrderPdf(20, 60).pdf; }},
};

long peakMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

// One reading in this process: "<ms> <peak MiB> <reader's peak MiB> <size> <outcome>".
int readOnce(const Case &pdfCase, const QString &read, bool apart)
{
    const QByteArray pdf = pdfCase.pdf();
    PdfSandbox sandbox;
    sandbox.program = apart ? QStringLiteral(TALLIBO_PDF_HELPER_PATH) : QString();
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    try {
        if (read == u"lines"_s) {
            const PdfLines lines = syncAwait(pdfLines(pdf, 3, 3, sandbox));
            outcome = QString::number(lines.lines.size()) + (lines.cut ? u" lines, cut"_s : u" lines"_s);
        } else {
            outcome = QString::number(syncAwait(pdfImages(pdf, sandbox)).size()) + u" pictures"_s;
        }
    } catch (const platform::AppError &error) {
        outcome = error.message();
    }
    std::printf("%lld %ld %ld %lld %s\n", timer.elapsed(), peakMiB(RUSAGE_SELF), peakMiB(RUSAGE_CHILDREN),
                static_cast<long long>(pdf.size()), qPrintable(outcome));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4) {
        for (const Case &pdfCase : cases) {
            if (arguments[1] == QLatin1StringView(pdfCase.name))
                return readOnce(pdfCase, arguments[2], arguments[3] == u"apart"_s);
        }
        return 2;
    }
    std::printf("%-18s %-7s %-11s %9s %8s %10s %10s  %s\n", "case", "read", "where", "PDF bytes", "ms",
                "peak MiB", "reader MiB", "outcome");
    for (const Case &pdfCase : cases) {
        for (const char *read : {"lines", "images"}) {
            for (const char *where : {"apart", "in-process"}) {
                QProcess run;
                run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(pdfCase.name),
                                                                    QString::fromLatin1(read), QString::fromLatin1(where)});
                run.waitForFinished(-1);
                const QStringList fields = QString::fromUtf8(run.readAllStandardOutput()).trimmed().split(u' ');
                if (fields.size() < 5) {
                    std::printf("%-18s %-7s %-11s failed\n", pdfCase.name, read, where);
                    continue;
                }
                std::printf("%-18s %-7s %-11s %9s %8s %10s %10s  %s\n", pdfCase.name, read, where,
                            qPrintable(fields[3]), qPrintable(fields[0]), qPrintable(fields[1]), qPrintable(fields[2]),
                            qPrintable(fields.mid(4).join(u' ')));
            }
        }
    }
    return 0;
}
