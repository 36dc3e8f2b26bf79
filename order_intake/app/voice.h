#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Dictated orders: each final speech result (one Greek utterance) becomes an
// update of the dictated line texts. Pure functions; safe on any thread.
namespace order_intake {

// What one utterance asks of the dictation. The default value changes nothing.
struct VoiceUpdate
{
    QString customer;                // from a customer cue; empty when none
    QStringList items;               // new order lines, in spoken order
    bool undo = false;               // remove the last line
    bool clear = false;              // remove all lines
    bool done = false;               // the dictation is finished
    std::optional<QString> quantity; // new quantity for the last line
    std::optional<QString> unit;     // new unit word for the last line: "κιβώτια" or "τεμάχια"
    bool replaceLast = false;        // items replace the last line
};

// The update one utterance asks for.
VoiceUpdate parseSpoken(const QString &utterance);

// The lines after the update (the given list is not changed).
QStringList applyVoice(const QStringList &lines, const VoiceUpdate &update);

// The text with its Greek number words as digits ("είκοσι πέντε" -> "25") and
// half words as decimals ("ενάμισι" -> "1,5"); words are joined by single spaces.
QString numbersToDigits(const QString &text);

} // namespace order_intake
