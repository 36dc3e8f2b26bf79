#include "prospecting/widgets/external_link.h"

#include "prospecting/core/i18n.h"
#include "prospecting/core/links.h"
#include "prospecting/widgets/system_open.h"

#include <QCoro/QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace prospecting {

ExternalLinkDialog::ExternalLinkDialog(const QUrl &address, QWidget *parent)
    : QDialog(parent)
{
    const QString title = prospecting::tr(u"Άνοιγμα εξωτερικού site;"_s);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);

    auto *heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *host = new QLabel(address.host().isEmpty() ? address.toDisplayString() : address.host(), this);
    host->setObjectName(u"externalLinkHost"_s);
    host->setTextFormat(Qt::PlainText);
    host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont hostFont = host->font();
    hostFont.setPointSize(18);
    hostFont.setWeight(QFont::DemiBold);
    host->setFont(hostFont);
    layout->addWidget(host);
    layout->addSpacing(10);

    auto *warning = new QLabel(prospecting::tr(u"Το site το έχει δηλώσει η επιχείρηση και δεν ελέγχεται από το Prospira. "
                                               u"Θα ανοίξει στον browser σου, όπου σε προστατεύει το antivirus."_s),
                               this);
    warning->setWordWrap(true);
    layout->addWidget(warning);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(prospecting::tr(u"Άκυρο"_s), QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"externalLinkCancel"_s);
    QPushButton *open = buttons->addButton(prospecting::tr(u"Άνοιγμα"_s), QDialogButtonBox::AcceptRole);
    open->setObjectName(u"externalLinkOpen"_s);
    open->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QCoro::Task<bool> openExternalLink(QWidget *context, QUrl address)
{
    if (!isOpenableLink(address))
        co_return false;
    if (!isTrustedLink(address)) {
        QPointer<ExternalLinkDialog> dialog = new ExternalLinkDialog(address, context);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
        if (answer != QDialog::Accepted)
            co_return false;
    }
    co_return openWithSystem(address);
}

} // namespace prospecting
