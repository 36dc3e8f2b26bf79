// Reading a 100,000-row CSV file of businesses: decoding (UTF-8, or
// Windows-1253 after UTF-8 fails), parsing, guessing the columns and building
// the import rows. Peak is the process's peak resident memory.
#include "prospecting/core/csv_import.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

QString csvText()
{
    QString text = u"Επωνυμία;Κατηγορία;Δήμος;Οδός;Latitude;Longitude;Τηλ.;E-mail;Site\r\n"_s;
    text.reserve(kRows * 140);
    for (int i = 0; i < kRows; ++i) {
        text += u"\"Καφέ Άλφα %1; Ο.Ε.\";Καφετέρια;Δήμος Αθηναίων;Ερμού %2;37.98%3;23.72%3;210%4;info%1@example.gr;"
                u"www.alfa%1.gr\r\n"_s.arg(i)
                    .arg(i % 200)
                    .arg(i % 1000, 3, 10, QChar(u'0'))
                    .arg(i, 7, 10, QChar(u'0'));
    }
    return text;
}

QByteArray cp1253(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            bytes += char(u);
        else if (u == 0x0386)
            bytes += char(0xA2);
        else if (u >= 0x0388 && u <= 0x038A)
            bytes += char(u - 0x0388 + 0xB8);
        else if (u == 0x038C)
            bytes += char(0xBC);
        else if (u >= 0x038E && u <= 0x03CE)
            bytes += char(u - 0x038E + 0xBE);
        else
            bytes += '?';
    }
    return bytes;
}

void readFile(benchmark::State &state, const QByteArray &bytes)
{
    qsizetype rows = 0;
    for (auto _ : state) {
        const prospecting::CsvTable table = prospecting::parseCsv(prospecting::decodeCsvBytes(bytes));
        const auto mapping = prospecting::guessMapping(table.header);
        const auto importRows = prospecting::buildRows(table, mapping, u"Εστίαση"_s);
        rows = importRows.size();
        benchmark::DoNotOptimize(importRows);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_csvUtf8(benchmark::State &state)
{
    readFile(state, csvText().toUtf8());
}

void BM_csvWindows1253(benchmark::State &state)
{
    readFile(state, cp1253(csvText()));
}

} // namespace

BENCHMARK(BM_csvUtf8)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_csvWindows1253)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
