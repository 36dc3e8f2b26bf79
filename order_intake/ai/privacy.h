#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

// Keeps customers' personal data out of what the order assistant sends to a
// cloud provider while the clerk still sees the names.
namespace order_intake {

// Replaces whole words of a text that are keys of the table by their
// replacements, in one pass from left to right, the longest key first where
// several start at the same place. A key matches only where it is neither
// preceded nor followed by a letter, digit, mark or "_".
class WordTable
{
public:
    // With loose, keys match folded: in any letter case (Unicode simple case
    // folding), with or without accents (composed or not), final sigma as
    // sigma, and any run of white space (no-break spaces too) as one space.
    explicit WordTable(bool loose);
    ~WordTable();
    WordTable(WordTable &&) noexcept;
    WordTable &operator=(WordTable &&) noexcept;

    // A key already present keeps its first replacement.
    void add(QStringView key, const QString &replacement);
    QString replaceIn(const QString &text) const;

private:
    struct Trie;
    std::unique_ptr<Trie> m_trie;
};

// Aliases of names ("Πελάτης 1", "Αποστολέας 2": a kind word and a running
// number shared by all kinds) and the redaction of texts.
class Privacy
{
public:
    Privacy();

    // The alias of the trimmed name, made at its first use; "" for an empty name.
    QString alias(QStringView name, const QString &kind);
    // The text with every known name of 3 or more characters replaced by its
    // alias as a whole word, matched loosely (WordTable), then e-mail
    // addresses, IBANs, VAT numbers, postal codes, street addresses and Greek
    // phone numbers replaced by placeholders.
    QString redact(const QString &text) const;
    // The text with every alias, as a whole word, replaced by its name.
    QString restore(const QString &text) const;

private:
    QHash<QString, QString> m_aliases; // trimmed name -> alias
    int m_counter = 0;
    WordTable m_names;   // names of 3 or more characters -> aliases
    WordTable m_restore; // aliases -> names
};

} // namespace order_intake
