#pragma once

#include "order_intake/engine/transcription.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ai/local_ai.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <utility>

// Order photos and scanned pages read by a vision model: the instruction it
// gets, the reading of its answer, and the two ways of having a file read.
namespace order_intake {

// The fixed English system prompt of every transcription.
const QString &transcriptionPrompt();

// The user message that goes with the page.
const QString &transcriptionRequest();

// The customer line ("ΠΕΛΑΤΗΣ: ...", any case, the last one wins) and the
// order lines of a model's answer; list marks, blank lines and code fences
// are dropped.
Transcription parseTranscript(const QString &text);

// The text appended to the prompt for the local model: the products the
// company often orders and past reading mistakes (read text, meant text); ""
// for none.
QString ocrHints(const QStringList &products, const QList<std::pair<QString, QString>> &fixes);

// Transcribes an order photo (JPEG) or PDF with a cloud provider's model (for
// "gemini" and "openai" an empty model is the provider's best).
QCoro::Task<Transcription> cloudTranscribe(platform::ai::CloudAi cloud, QString provider, QString key, QString model,
                                        QByteArray bytes, bool isPdf);

// Transcribes the pages (JPEG) one after the other with the local model, the
// hints after the prompt: the lines of all pages in order, the first customer
// a page names.
QCoro::Task<Transcription> localTranscribe(platform::ai::LocalAi local, QList<QByteArray> pages, QString hints,
                                        QString model);

} // namespace order_intake
