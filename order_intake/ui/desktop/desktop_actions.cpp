// The desktop window's new-order actions, scan deletion and its own help entries.
#include "order_intake/ui/desktop/desktop_home.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/images.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<> DesktopHome::addAndSelect(QString title, QCoro::Task<std::optional<QString>> storing)
{
    return m_screen.run<std::optional<QString>>(
        std::move(storing), [this](const std::optional<QString> &id) { selectId(id); },
        platform::ui::Surface::dialog(title));
}

QCoro::Task<std::optional<QString>> DesktopHome::transferred()
{
    const QVariant id = co_await openScreen(Screen::transferCode);
    if (!id.isValid())
        co_return std::nullopt;
    co_return id.toString();
}

QCoro::Task<std::optional<QString>> DesktopHome::storeFile(QString path)
{
    const bool pdf = path.toLower().endsWith(u".pdf"_s);
    const QByteArray bytes = co_await m_screen.alive(images::orderFileBytes(path));
    const QString id = co_await m_state.addScan(bytes, pdf);
    co_return id;
}

QCoro::Task<std::optional<QString>> DesktopHome::storeText(QString text)
{
    const QString id = co_await m_state.addText(std::move(text));
    co_return id;
}

QCoro::Task<> DesktopHome::fromTransferCode()
{
    co_await addAndSelect(u"Tessaro"_s, transferred());
}

QCoro::Task<> DesktopHome::repeatOrder()
{
    co_await addAndSelect(order_intake::tr(u"Ξανά την προηγούμενη"_s), pickRepeat(this, m_state));
}

bool DesktopHome::aiReady()
{
    if (m_state.settings.aiOcr)
        return true;
    info(u"AI"_s, order_intake::tr(u"Η ανάγνωση φωτογραφιών και σαρώσεων γίνεται με AI.\n\nΕνεργοποιήστε την στις "
                                   u"⚙ Ρυθμίσεις → AI («Ανάγνωση χειρόγραφων»)."_s));
    return false;
}

QCoro::Task<> DesktopHome::fromScanner()
{
    if (aiReady())
        co_await addAndSelect(order_intake::tr(u"Σάρωση"_s), m_state.scanFromScanner());
}

QCoro::Task<> DesktopHome::fromFile()
{
    const std::optional<QString> path = co_await m_screen.alive(m_seams.chooseFile(this));
    if (path && aiReady())
        co_await addAndSelect(order_intake::tr(u"Σάρωση"_s), storeFile(*path));
}

QCoro::Task<> DesktopHome::pasteOrder()
{
    const QString text = m_seams.clipboardText();
    const QString title = order_intake::tr(u"Επικόλληση παραγγελίας"_s);
    if (text.trimmed().isEmpty()) {
        co_await info(title, order_intake::tr(u"Το πρόχειρο είναι άδειο.\n\nΣτο Viber (ή WhatsApp κ.λπ.) επιλέξτε το "
                                              u"μήνυμα, πατήστε Ctrl+C και ξαναδοκιμάστε."_s));
        co_return;
    }
    co_await addAndSelect(title, storeText(text));
}

QCoro::Task<> DesktopHome::deleteScan(std::optional<MailHeader> header)
{
    const std::optional<MailHeader> target = header ? header : m_selected;
    const QString title = order_intake::tr(u"Διαγραφή σάρωσης"_s);
    if (!target || !AppState::isScan(target->id)) {
        co_await info(title, order_intake::tr(u"Διαλέξτε πρώτα μια σάρωση ή ένα μήνυμα (📷 / 💬) από τη λίστα."_s));
        co_return;
    }
    auto *dialog = new platform::ui::Dialog(this, title);
    dialog->setObjectName(u"deleteScanDialog"_s);
    dialog->setText(order_intake::trf(u"Να σβηστεί «{0}»;\n\nΟι διορθώσεις που έχει μάθει η εφαρμογή δεν χάνονται."_s,
                                      {target->subject}));
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected);
    QPushButton *yes = dialog->addAction(order_intake::tr(u"Διαγραφή"_s), QDialog::Accepted, true);
    yes->setObjectName(u"confirm"_s);
    tipped(yes->text(), yes);
    const int answer = co_await m_screen.alive(dialog->run());
    dialog->deleteLater();
    if (answer != QDialog::Accepted)
        co_return;
    // The order page goes before its item's data.
    if (m_selected && m_selected->id == target->id)
        clearSelection();
    co_await m_screen.alive(m_state.deleteScan(target->id));
    m_status = order_intake::trf(u"Σβήστηκε η σάρωση «{0}»."_s, {target->subject});
    syncStatus();
}

QCoro::Task<> DesktopHome::reportProblem()
{
    const QString title = order_intake::tr(u"Αναφορά προβλήματος"_s);
    auto *dialog = new platform::ui::Dialog(this, title);
    dialog->setObjectName(u"reportDialog"_s);
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"description"_s);
    field->setPlaceholderText(order_intake::tr(u"Περιγράψτε σύντομα τι συνέβη (προαιρετικό)"_s));
    field->setFixedWidth(520);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 4 + 32);
    dialog->setBody(field);
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected);
    QPushButton *make = dialog->addAction(order_intake::tr(u"Δημιουργία αναφοράς"_s), QDialog::Accepted, true);
    make->setObjectName(u"confirm"_s);
    tipped(make->text(), make);
    field->setFocus();
    const int answer = co_await m_screen.alive(dialog->run());
    const QString description = field->toPlainText().trimmed();
    dialog->deleteLater();
    if (answer != QDialog::Accepted)
        co_return;
    const auto made = [this, title](const ProblemReport &report) {
        // The file's name after its folder, whichever separator the system writes.
        const QString fileName = report.zipPath.section(QRegularExpression(u"[\\\\/]"_s), -1);
        const QString message =
            report.handoff == ReportHandoff::outlook
                ? order_intake::tr(u"Ετοιμάστηκε email προς τον προμηθευτή με την αναφορά συνημμένη. Ελέγξτε το "
                                   u"και πατήστε «Αποστολή»."_s)
                : order_intake::trf(u"Η αναφορά αποθηκεύτηκε στην Επιφάνεια εργασίας ({0}).\nΣτείλτε τη στον "
                                    u"προμηθευτή σας."_s,
                                    {fileName});
        info(title, order_intake::trf(u"{0}\n\nΔεν περιέχει κωδικούς πρόσβασης ή κλειδιά."_s, {message}));
    };
    co_await m_screen.run<ProblemReport>(
        m_state.reportProblem(description), made,
        platform::ui::Surface::dialog(title).worded(order_intake::tr(u"Δεν δημιουργήθηκε η αναφορά:\n{0}"_s)));
}

QCoro::Task<> DesktopHome::remoteHelp()
{
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Ζητήστε βοήθεια"_s));
    dialog->setObjectName(u"remoteHelpDialog"_s);
    auto *body = new QWidget;
    body->setFixedWidth(560);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *heading = new QLabel(order_intake::tr(u"Απομακρυσμένη βοήθεια"_s));
    platform::ui::setTextStyle(heading, platform::ui::TextSize::inherit, platform::ui::TextWeight::semibold);
    auto *steps = new QLabel(order_intake::tr(
        u"1.  Τηλεφωνήστε στον προμηθευτή και πατήστε «Άνοιγμα Γρήγορης Βοήθειας».\n2.  Ο τεχνικός θα σας πει έναν "
        u"κωδικό 6 χαρακτήρων: γράψτε τον στο «Κωδικός από τον βοηθό».\n3.  Πατήστε «Να επιτρέπεται» για να δει την "
        u"οθόνη σας. Μπορείτε να διακόψετε όποτε θέλετε."_s));
    steps->setWordWrap(true);
    const QString version = QString(appVersion);
    auto *footer = new QLabel(m_state.session
                                  ? order_intake::trf(u"Tallibo {0}  ·  Λογαριασμός Corvana {1}"_s,
                                                      {version, m_state.session->email})
                                  : u"Tallibo "_s + version);
    footer->setObjectName(u"footer"_s);
    platform::ui::setInk(footer, platform::ui::Ink::faint);
    column->addWidget(heading);
    column->addWidget(steps);
    column->addWidget(footer);
    dialog->setBody(body);
    dialog->addAction(order_intake::tr(u"Κλείσιμο"_s), QDialog::Rejected);
    QPushButton *start = dialog->addAction(order_intake::tr(u"Άνοιγμα Γρήγορης Βοήθειας"_s), QDialog::Accepted, true);
    start->setObjectName(u"quickAssist"_s);
    tipped(start->text(), start);
    // Starting the tool leaves the steps in view while the technician connects.
    QObject::disconnect(start, &QPushButton::clicked, dialog, nullptr);
    QObject::connect(start, &QPushButton::clicked, dialog, [this, dialog] {
        m_screen.run(startQuickAssist(), platform::ui::Surface::line([dialog](const QString &text) {
                         platform::ui::MessageBar::show(dialog, text);
                     }));
    });
    co_await m_screen.alive(dialog->run());
    dialog->deleteLater();
}

QCoro::Task<> DesktopHome::startQuickAssist()
{
    m_state.openQuickAssist();
    co_return;
}

QCoro::Task<> DesktopHome::about()
{
    QStringList lines{order_intake::trf(u"Tallibo {0} (έκδοση Windows)"_s, {QString(appVersion)})};
    if (m_state.session)
        lines.append(order_intake::trf(u"Λογαριασμός Corvana: {0}"_s, {m_state.session->email}));
    co_await info(order_intake::tr(u"Σχετικά με το Tallibo"_s), lines.join(u'\n'));
}

} // namespace order_intake
