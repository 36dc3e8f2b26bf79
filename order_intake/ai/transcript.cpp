#include "order_intake/ai/transcript.h"

#include "platform/regex/ecma_regex.h"

using namespace Qt::StringLiterals;

namespace order_intake {

const QString &transcriptionPrompt()
{
    static const QString prompt = QStringList{
        u"You transcribe purchase orders for a Greek wholesale distributor of drinks and food supplies. The input is "
        u"a scan or a phone photo of an order, often handwritten, in Greek and/or Latin script."_s,
        u"Output plain text only, no commentary and no markdown:"_s,
        u"- If the customer (shop or company name) is written, the first line is: ΠΕΛΑΤΗΣ: <name>"_s,
        u"- Then one line per ordered item: <quantity> <unit if written> <product description>"_s,
        u"Write the quantity in digits. Keep units as written (κιβ, τεμ, φ, κ, cs…). Keep product names as written, "
        u"in their original language and script; do not translate or expand them, and do not guess product codes. "
        u"Fix only obvious letter-shape ambiguities. If a word is illegible write [?] in its place. Skip crossed-out "
        u"items, prices, totals, dates, addresses, phones and signatures. If the page contains no order, output "
        u"nothing."_s,
        u"SCRIPT RULE (most important): copy every letter in the SAME alphabet it is written in. Brand and product "
        u"names are usually written in LATIN letters (English, Spanish, Italian, French) even when the unit is Greek. "
        u"Never transliterate Latin words into Greek letters and never Greek into Latin."_s,
        u"Examples of correct lines:"_s,
        u"2 κιβ MIXER STRAWBERRY"_s,
        u"1 τεμ GIFFARD LIQUEUR PEACH"_s,
        u"6 φ ΜΑΣΤΙΧΑ ΧΙΟΥ"_s,
        u"Units: κιβ (or κ) = boxes, τεμ (or τ) = pieces, φ = bottles. A line with only a dash or ditto mark (-\"-, "
        u"-||-) repeats the unit of the line above."_s,
    }.join(u'\n');
    return prompt;
}

const QString &transcriptionRequest()
{
    static const QString request = u"Transcribe this order."_s;
    return request;
}

Transcription parseTranscript(const QString &text)
{
    static const QRegularExpression marks = platform::ecmaRegex(u"^[-•*]+|[-•*]+$");
    Transcription transcript;
    const QStringList rawLines = text.split(u'\n');
    for (const QString &raw : rawLines) {
        QString line = platform::ecmaTrimmed(raw).toString();
        line.replace(marks, QString());
        line = platform::ecmaTrimmed(line).toString();
        if (line.isEmpty() || line.startsWith(u"```"_s))
            continue;
        if (line.toUpper().startsWith(u"ΠΕΛΑΤΗΣ:"_s))
            transcript.customer = platform::ecmaTrimmed(QStringView(line).mid(line.indexOf(u':') + 1)).toString();
        else
            transcript.lines.append(line);
    }
    return transcript;
}

QString ocrHints(const QStringList &products, const QList<std::pair<QString, QString>> &fixes)
{
    QString hints;
    if (!products.isEmpty())
        hints += u"\nProducts this company often orders (use the exact spelling ONLY when a handwritten word clearly "
                 u"is one of them; never add products that are not written):\n"_s
                 + products.join(u'\n');
    if (!fixes.isEmpty()) {
        QStringList lines;
        for (const auto &[read, meant] : fixes)
            lines.append(u'"' + read + u'"' + u" → "_s + meant);
        hints += u"\nPast reading mistakes on this company's orders and what was actually meant (learn the "
                 u"handwriting):\n"_s
                 + lines.join(u'\n');
    }
    return hints;
}

QCoro::Task<Transcription> cloudTranscribe(platform::ai::CloudAi cloud, QString provider, QString key, QString model,
                                        QByteArray bytes, bool isPdf)
{
    platform::ai::VisionRequest request{std::move(provider), std::move(key), std::move(model), std::move(bytes),
                                        isPdf, u"order.pdf"_s, transcriptionPrompt(), transcriptionRequest()};
    const QString reply = co_await cloud.visionReply(std::move(request));
    co_return parseTranscript(reply);
}

QCoro::Task<Transcription> localTranscribe(platform::ai::LocalAi local, QList<QByteArray> pages, QString hints,
                                        QString model)
{
    const QStringList replies =
        co_await local.visionReplies(std::move(pages), transcriptionPrompt() + hints, transcriptionRequest(), model);
    Transcription result;
    for (const QString &reply : replies) {
        const Transcription page = parseTranscript(reply);
        if (result.customer.isEmpty())
            result.customer = page.customer;
        result.lines += page.lines;
    }
    co_return result;
}

} // namespace order_intake
