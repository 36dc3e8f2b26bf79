// Throughput of reading raw messages: a plain Greek order, an HTML order with
// a long table, and a short body with a 2 MB attachment.
#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/content.h"
#include "order_intake/mail/mime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

class CountingCollector : public order_intake::AttachmentCollector
{
public:
    QCoro::Task<> add(std::optional<QString>, QByteArray bytes) override
    {
        m_bytes += bytes.size();
        co_return;
    }
    QStringList lines() const override { return {}; }
    QStringList notes() const override { return {}; }

private:
    qsizetype m_bytes = 0;
};

QByteArray wrapped(const QByteArray &encoded, int width)
{
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / width * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += width)
        out += encoded.mid(i, width) + "\r\n";
    return out;
}

QByteArray plainMessage()
{
    QString body;
    for (int i = 1; i <= 40; ++i)
        body += u"%1 κιβ. Φέτα ΠΟΠ Δωδώνης 400 γρ – κωδ. 10%2\n"_s.arg(i % 7 + 1).arg(i);
    QStringEncoder greek("iso-8859-7");
    QByteArray qp;
    for (const char c : QByteArray(greek.encode(body))) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n')
            qp += "\r\n";
        else if (b >= 0x80 || b == '=')
            qp += '=' + QByteArray::number(b, 16).toUpper();
        else
            qp += c;
    }
    return "From: =?iso-8859-7?Q?=C3=E1=EB=E1=EA=F4=EF=EA=EF=EC=E9=EA=DE?= <orders@example.gr>\r\n"
           "Subject: =?utf-8?B?zqDOsc+BzrHOs86zzrXOu86vzrEgMTU=?=\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=iso-8859-7\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        + qp;
}

QByteArray htmlMessage()
{
    QString html = u"<html><head><style>td{padding:2px}</style></head><body><p>Καλημέρα,</p><table>"_s;
    for (int i = 1; i <= 300; ++i)
        html += u"<tr><td>10%1</td><td>Γιαούρτι στραγγιστό 1&nbsp;kg</td><td>%2</td><td>κιβ</td></tr>\n"_s.arg(i).arg(i % 9 + 1);
    html += u"</table><p>Ευχαριστώ &amp; καλή συνέχεια</p></body></html>"_s;
    return "From: shop@example.com\r\nSubject: order\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + wrapped(html.toUtf8().toBase64(), 76);
}

QByteArray attachmentMessage()
{
    QByteArray data(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(1);
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    return "From: shop@example.com\r\nSubject: order\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"----=_Part_1234_5678.9012\"\r\n\r\n"
           "------=_Part_1234_5678.9012\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Please find the order attached.\r\n"
           "------=_Part_1234_5678.9012\r\nContent-Type: application/pdf; name=\"order.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"order.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
        + wrapped(data.toBase64(), 76) + "------=_Part_1234_5678.9012--\r\n";
}

void parse(benchmark::State &state, const QByteArray &raw)
{
    for (auto _ : state) {
        CountingCollector collector;
        benchmark::DoNotOptimize(QCoro::waitFor(order_intake::parseMessage(raw, collector)));
    }
    state.SetBytesProcessed(state.iterations() * raw.size());
}

void BM_parsePlain(benchmark::State &state) { parse(state, plainMessage()); }
void BM_parseHtml(benchmark::State &state) { parse(state, htmlMessage()); }
void BM_parseAttachment(benchmark::State &state) { parse(state, attachmentMessage()); }

} // namespace

BENCHMARK(BM_parsePlain);
BENCHMARK(BM_parseHtml);
BENCHMARK(BM_parseAttachment)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the wait for a message runs an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
