#pragma once

#include <QDialog>
#include <QUrl>

#include <QCoro/QCoroTask>

class QWidget;

namespace prospecting {

// The question before an address that is not trusted: its host (the whole
// address when it has none), a warning, "Άκυρο" and "Άνοιγμα".
class ExternalLinkDialog : public QDialog
{
    Q_OBJECT

public:
    ExternalLinkDialog(const QUrl &address, QWidget *parent);
};

// Opens an http(s), mail or telephone address: a trusted one at once, any
// other after the user confirms; returns whether the system opened it. Other
// kinds of address are never opened.
QCoro::Task<bool> openExternalLink(QWidget *context, QUrl address);

} // namespace prospecting
