// Cost of redacting what the order assistant sends to a cloud provider: a
// tool result of 150 lines with 500 known names (goal: under 2 ms), and the
// restore of an answer.
#include "order_intake/ai/privacy.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QStringList greek{u"Καφέ"_s, u"Μάρκετ"_s, u"Ταβέρνα"_s, u"Ζαχαροπλαστείο"_s, u"Μπαρ"_s, u"Ψητοπωλείο"_s};
const QStringList places{u"Λιμάνι"_s, u"Αλφα"_s, u"Ουρανός"_s, u"Ολυμπος"_s, u"Κήπος"_s, u"Αστέρι"_s, u"Νησί"_s};
const QStringList latin{u"Blue Sky"_s, u"Sunset"_s, u"Marina"_s, u"Corner"_s, u"Olive"_s};

// 500 customer and sender names, Greek and Latin, each with a number of its own.
QStringList names()
{
    QStringList names;
    for (int i = 0; names.size() < 500; ++i) {
        if (i % 3 == 2)
            names.append(latin[i % latin.size()] + u" Bar "_s + QString::number(i));
        else
            names.append(greek[i % greek.size()] + u' ' + places[i % places.size()] + u' ' + QString::number(i));
    }
    return names;
}

// A get_current_order result of 150 lines: rows, mail lines with names,
// phones, addresses and e-mail addresses.
QString toolResult(const QStringList &known)
{
    QStringList lines;
    for (int i = 0; i < 150; ++i) {
        switch (i % 5) {
        case 0:
            lines.append(u"{\"row\":%1,\"code\":\"S%2\",\"name\":\"Σιρόπι φράουλα 700ml\",\"quantity\":\"2\","
                         "\"unit\":\"ΚΙΒ\",\"pieces\":12,\"confidence\":95,\"email_text\":\"%1 κιβ σιρόπι φράουλα\"},"_s
                             .arg(i)
                             .arg(100 + i));
            break;
        case 1:
            lines.append(u"\"Παραγγελία για %1, παράδοση Τρίτη\","_s.arg(known[(i * 7) % known.size()]));
            break;
        case 2:
            lines.append(u"\"τηλ 69%1 και 2310 55%2, οδός Εγνατίας %3\","_s.arg(71234567 + i).arg(1000 + i).arg(i));
            break;
        case 3:
            lines.append(u"\"στείλτε στο orders%1@cafe-example.gr ΑΦΜ: 0940%2\","_s.arg(i).arg(12345 + i));
            break;
        default:
            lines.append(u"\"3 κιβ νερό φυσικό 500ml και 2 τεμ λικέρ καρύδα %1\","_s.arg(known[(i * 13) % known.size()]));
        }
    }
    return lines.join(u'\n');
}

void BM_redactToolResult(benchmark::State &state)
{
    order_intake::Privacy privacy;
    const QStringList known = names();
    for (int i = 0; i < known.size(); ++i)
        privacy.alias(known[i], i % 2 ? u"Πελάτης"_s : u"Αποστολέας"_s);
    const QString text = toolResult(known);
    for (auto _ : state)
        benchmark::DoNotOptimize(privacy.redact(text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void BM_restoreAnswer(benchmark::State &state)
{
    order_intake::Privacy privacy;
    QStringList aliases;
    const QStringList known = names();
    for (const QString &name : known)
        aliases.append(privacy.alias(name, u"Πελάτης"_s));
    QString answer;
    for (int i = 0; i < 20; ++i)
        answer += u"Η γραμμή %1 του %2 έχει 2 κιβ. "_s.arg(i).arg(aliases[(i * 37) % aliases.size()]);
    for (auto _ : state)
        benchmark::DoNotOptimize(privacy.restore(answer));
}

} // namespace

BENCHMARK(BM_redactToolResult)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_restoreAnswer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
