#pragma once

#include "order_intake/mail/model.h"

#include <QFrame>

#include <optional>

class QListView;

namespace order_intake {

class AppState;
class MailLinesModel;

// "Από: name <address>" (the parts there are; no line when both are empty)
// and "Θέμα: subject", one per line: the head of the mail sheet.
QString mailSheetHeading(const MailRead &mail);

// What a click on a line of the pane asks for: the first row a found or
// checked line gave, or the trimmed text of a red line; neither for a plain line.
struct LinePick
{
    std::optional<int> row;
    std::optional<QString> missing;
};

LinePick linePick(const MailLinesModel &lines, int line);

// A list of the mail's lines in the colours of their states. With marks, the
// lines also get the bar of their state and an outline when the selected row
// came from them (the pane); without, only their fill (the sheet).
QListView *mailLinesView(MailLinesModel *lines, bool marks);

// The mail beside the order's lines: the sender with the mail's avatar and
// age, the subject, the attachments chip, the legend and the coloured lines.
// A click on a line is reported; the page decides what it means.
class EmailPane : public QFrame
{
    Q_OBJECT

public:
    EmailPane(const AppState &state, const MailHeader &header, const MailRead &mail, MailLinesModel *lines,
              QWidget *parent = nullptr);

    QListView *linesView() const { return m_view; }

Q_SIGNALS:
    void lineClicked(int line);

private:
    QListView *m_view;
};

} // namespace order_intake
