#pragma once

// An XML document's elements and texts as one text, from expat without
// namespace processing and from the workbook reader's scanner, to compare the two.
#include "platform/xlsx/xml_scanner.h"

#include <QByteArray>

#include <expat.h>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace test_support {

// The document's elements and texts as one text: "<name a=value>" for a
// start, "</>" for an end, "[text]" for each run of text between them.
class XmlEvents
{
public:
    bool start(const char *name, const char **attributes)
    {
        closeText();
        m_log += '<' + QByteArray(name);
        for (const char **pair = attributes; *pair; pair += 2)
            m_log += ' ' + QByteArray(pair[0]) + '=' + QByteArray(pair[1]);
        m_log += '>';
        return true;
    }

    void end()
    {
        closeText();
        m_log += "</>";
    }

    void text(std::string_view text) { m_text.append(text.data(), qsizetype(text.size())); }

    QByteArray take()
    {
        closeText();
        return std::exchange(m_log, {});
    }

private:
    void closeText()
    {
        if (!m_text.isEmpty())
            m_log += '[' + std::exchange(m_text, {}) + ']';
    }

    QByteArray m_log;
    QByteArray m_text;
};

// What expat without namespace processing gives; nothing when it refuses the document.
inline std::optional<QByteArray> expatLog(const QByteArray &document)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XmlEvents log;
    XML_SetUserData(parser, &log);
    XML_SetElementHandler(
        parser,
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            static_cast<XmlEvents *>(data)->start(name, attributes);
        },
        [](void *data, const XML_Char *) { static_cast<XmlEvents *>(data)->end(); });
    XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *text, int length) {
        static_cast<XmlEvents *>(data)->text(std::string_view(text, size_t(length)));
    });
    const bool parsed = XML_Parse(parser, document.constData(), int(document.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed ? std::optional(log.take()) : std::nullopt;
}

// What the scanner gives for the document in those pieces; nothing when it gives up.
inline std::optional<QByteArray> scannerLog(std::initializer_list<QByteArrayView> pieces)
{
    XmlEvents log;
    return platform::XmlScanner().scan(pieces, log) ? std::optional(log.take()) : std::nullopt;
}

// Whether the scanner gives up on the document, given in pieces, or gives what
// expat gives for the whole; says what differs when neither.
inline bool scannerAgrees(std::initializer_list<QByteArrayView> pieces, QByteArray *difference = nullptr)
{
    const std::optional<QByteArray> scanned = scannerLog(pieces);
    if (!scanned)
        return true;
    QByteArray document;
    for (const QByteArrayView piece : pieces)
        document += piece;
    const std::optional<QByteArray> expected = expatLog(document);
    if (expected == scanned)
        return true;
    if (difference)
        *difference = "scanner: " + *scanned + "\nexpat:   " + expected.value_or("refused");
    return false;
}

} // namespace test_support
