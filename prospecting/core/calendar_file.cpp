#include "prospecting/core/calendar_file.h"

#include "platform/errors/app_error.h"
#include "prospecting/core/i18n.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace prospecting {

namespace {

constexpr int kMaxOctets = 75;
const QString kUidDomain = u"appointments.prospira.app"_s;

QString utcForm(const QDateTime &value)
{
    const QDateTime utc = value.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return u"%1%2%3T%4%5%6Z"_s.arg(d.year())
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'));
}

int utf8Length(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

} // namespace

QString escapeIcsText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            out += u"\\n"_s;
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\u0085') {
            out += u"\\n"_s;
        } else if (c.category() != QChar::Other_Control || c == u'\t') {
            out += c;
        }
    }
    return out;
}

QString foldIcsLine(const QString &line)
{
    QString out;
    out.reserve(line.size() + line.size() / 30 * 3);
    int octets = 0;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype width = line.at(i).isHighSurrogate() && i + 1 < line.size()
                                        && line.at(i + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
        const char32_t cp = width == 2 ? QChar::surrogateToUcs4(line.at(i), line.at(i + 1)) : line.at(i).unicode();
        const int len = utf8Length(cp);
        if (octets + len > kMaxOctets) {
            out += u"\r\n "_s;
            octets = 1;
        }
        out += QStringView(line).mid(i, width);
        octets += len;
        i += width;
    }
    return out;
}

QString buildIcs(const QString &description, const std::optional<QString> &location, const QDateTime &start,
                 const QString &title, const QString &uidStem, const QDateTime &now)
{
    // A four-digit year in UTC, as the file writes it.
    const QDateTime utcStart = start.toUTC();
    if (!utcStart.isValid() || utcStart.date().year() < 1 || utcStart.addSecs(30 * 60).date().year() > 9999)
        throw platform::AppError(tr(u"Η ώρα του ραντεβού δεν είναι έγκυρη."_s));
    const QString summary = escapeIcsText(title);
    QStringList lines{
        u"BEGIN:VCALENDAR"_s,
        u"VERSION:2.0"_s,
        u"PRODID:-//Prospira//Ραντεβού//EL"_s,
        u"CALSCALE:GREGORIAN"_s,
        u"METHOD:PUBLISH"_s,
        u"BEGIN:VEVENT"_s,
        u"UID:"_s + escapeIcsText(uidStem) + u'@' + kUidDomain,
        u"DTSTAMP:"_s + utcForm(now),
        u"DTSTART:"_s + utcForm(start),
        u"DTEND:"_s + utcForm(start.addSecs(30 * 60)),
        u"SUMMARY:"_s + summary,
    };
    if (location && !location->isEmpty())
        lines << u"LOCATION:"_s + escapeIcsText(*location);
    if (!description.isEmpty())
        lines << u"DESCRIPTION:"_s + escapeIcsText(description);
    lines << u"BEGIN:VALARM"_s << u"ACTION:DISPLAY"_s << u"DESCRIPTION:"_s + summary << u"TRIGGER:-PT30M"_s
          << u"END:VALARM"_s << u"END:VEVENT"_s << u"END:VCALENDAR"_s;
    QString out;
    for (const QString &line : std::as_const(lines)) {
        out += foldIcsLine(line);
        out += u"\r\n"_s;
    }
    return out;
}

} // namespace prospecting
