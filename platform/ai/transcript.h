#pragma once

#include <QString>
#include <QStringList>

// Order photos and scanned pages read by a vision model: the instruction it
// gets and the reading of its answer.
namespace platform::ai {

// What a transcription gives.
struct Transcript
{
    QString customer;  // "" when the page names no customer
    QStringList lines; // the order lines, in order

    bool operator==(const Transcript &) const = default;
};

// The fixed English system prompt of every transcription.
const QString &transcriptionPrompt();

// The user message that goes with the page.
const QString &transcriptionRequest();

// The customer line ("ΠΕΛΑΤΗΣ: ...", any case, the last one wins) and the
// order lines of a model's answer; list marks, blank lines and code fences
// are dropped.
Transcript parseTranscript(const QString &text);

} // namespace platform::ai
