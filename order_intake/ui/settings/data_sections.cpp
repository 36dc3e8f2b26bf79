/*
 * Builds the settings sections for ERP files, Excel export, the office, backups, appearance and
 * program information. Fields bound to the draft reach it through accessors or the form's edit,
 * while ERP files and the logo are changed by calls on the form and read back from the state.
 * Constructors register onSync callbacks that copy the current values into the widgets, and call
 * sync once the rows exist. Longer actions are coroutines that ask first and then let the form do
 * the work.
 */
#include "order_intake/ui/settings/data_sections.h"

#include "build_settings.h"
#include "order_intake/app/company_config.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/ui/not_items_dialog.h"
#include "order_intake/ui/settings/backup_buttons.h"
#include "order_intake/ui/settings/excel_format_picker.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/system_dialogs.h"
#include "order_intake/ui/settings/update_dialog.h"
#include "platform/ui/icon_button.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

using settings_kit::button;
using settings_kit::hint;
using settings_kit::indented;
using settings_kit::row;

// One line of text cut with an ellipsis where it does not fit.
class ElidedLabel : public QLabel
{
public:
    // Keeps the whole text apart from what the label displays, since text() returns only the cut
    // version. The tooltip shows all of it.
    void setFullText(const QString &text)
    {
        m_text = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // A width of 0 lets the layout make the label narrower than its present text. With QLabel's
    // own hint, the text shown would set the minimum and a long path could hold the row wide.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    // Cuts in the middle, so a path keeps both its beginning and its file name. It starts from
    // m_text each time, so a label that grows again gets its letters back.
    void elide() { setText(fontMetrics().elidedText(m_text, Qt::ElideMiddle, qMax(0, width()))); }

    QString m_text;
};

// The caption a row shows under its control.
QLabel *hintOf(QWidget *row)
{
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->property("role") == u"caption"_s)
            return label;
    }
    return nullptr;
}

} // namespace

// The two file rows pass their hint and count texts on as patterns with {0}, because the numbers
// are known only at each sync.
FilesSection::FilesSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"files"_s, order_intake::tr(u"Αρχεία"_s), parent)
{
    add(fileRow(ErpFile::items, order_intake::tr(u"Είδη (Excel από το ERP) *"_s),
                u"Ένα Excel με όλα τα στοιχεία: Κωδικός, Όνομα/Περιγραφή και Τεμ/Κιβώτιο.{0}"_s, u"  ·  {0} είδος"_s,
                u"  ·  {0} είδη"_s));
    add(fileRow(ErpFile::customers, order_intake::tr(u"Πελάτες (Excel)"_s),
                u"Στήλες: Κωδικός, Επωνυμία, Email, ΑΦΜ. Για αυτόματη αναγνώριση πελάτη.{0}"_s,
                u"  ·  {0} πελάτης"_s, u"  ·  {0} πελάτες"_s));

    auto *count = new QLabel;
    count->setObjectName(u"not-items-count"_s);
    QPushButton *view = button(order_intake::tr(u"Προβολή…"_s));
    view->setObjectName(u"not-items-view"_s);
    connect(view, &QPushButton::clicked, this, [this] { viewNotItems(); });
    add(row(order_intake::tr(u"Δεν είναι είδη"_s), count, view));
    onSync([this, count] {
        count->setText(order_intake::trn(m_notItems, u"{0} γραμμή email που σημαδέψατε «Δεν είναι είδος»"_s,
                                         u"{0} γραμμές email που σημαδέψατε «Δεν είναι είδος»"_s,
                                         {QString::number(m_notItems)}));
    });
    // Marking or unmarking a line elsewhere changes the count, so it is read again whenever the
    // learned data changes.
    connect(&form.state(), &AppState::learnedChanged, this, [this] { countNotItems(); });
    // The count may arrive later than the sync below. The row then shows the present m_notItems
    // first, and countNotItems syncs again with the real number.
    countNotItems();
    sync();
}

// The name of the file kind serves twice: as the key into the settings' maps and as the ending of
// the object names. The row holds no data of its own; its callback reads everything from the
// settings at each sync.
QWidget *FilesSection::fileRow(ErpFile kind, const QString &label, const QString &hintText, const QString &countOne,
                               const QString &countMany)
{
    const QString name = erpName(kind);
    auto *path = new ElidedLabel;
    path->setObjectName(u"file-"_s + name);
    auto *trailing = new QWidget;
    auto *buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    // Stays null for the items file, which gets no remove button; the sync callback tests for
    // that.
    QWidget *remove = nullptr;
    if (kind == ErpFile::customers) {
        auto *cross = new platform::ui::IconButton(u"close"_s, order_intake::tr(u"Αφαίρεση"_s));
        cross->setObjectName(u"file-remove-"_s + name);
        connect(cross, &QAbstractButton::clicked, this, [this, kind] { form().removeErpFile(kind); });
        buttons->addWidget(cross);
        remove = cross;
    }
    QPushButton *choose = action(button(order_intake::tr(u"Επιλογή…"_s)), [this, kind] { return pick(kind); });
    choose->setObjectName(u"file-pick-"_s + name);
    buttons->addWidget(choose);
    // The single blank is a placeholder that gives the row a caption. The callback below writes to
    // that caption without a null test, so the row must have one.
    QWidget *line = row(label, path, trailing, u" "_s);
    QLabel *caption = hintOf(line);
    onSync([this, name, path, caption, remove, hintText, countOne, countMany] {
        const Settings &settings = form().state().settings;
        // Prefers the full path, falls back to the bare file name when no path is stored, and
        // shows nothing when neither is.
        path->setFullText(settings.filePaths.value(name, settings.fileNames.value(name)));
        const auto counted = settings.fileCounts.constFind(name);
        // The count text brings its own separator: 1 gives "  ·  1 είδος" and 250 gives "  ·  250
        // είδη" after the hint. A file without a stored count adds nothing, so no separator is
        // left hanging.
        const QString count = counted == settings.fileCounts.cend()
                                  ? QString()
                                  : order_intake::trn(*counted, countOne, countMany, {QString::number(*counted)});
        caption->setText(order_intake::trf(hintText, {count}));
        if (remove)
            remove->setVisible(settings.fileNames.contains(name));
    });
    return line;
}

// Returns its task to action instead of dropping it. An empty path means that the dialog was
// closed, and the present file stays.
QCoro::Task<> FilesSection::pick(ErpFile kind)
{
    const QString path = systemDialogs().openFile(this, erpLabel(kind), u"Excel (*.xlsx)"_s);
    if (!path.isEmpty())
        co_await form().importErpFile(kind, path);
}

// Fetches the marked lines from the state and keeps only how many there are. The page can close
// during the wait, hence the test before the member is written.
QCoro::Task<> FilesSection::countNotItems()
{
    const QPointer<FilesSection> self(this);
    const QSet<QString> texts = co_await form().state().notItems();
    if (!self)
        co_return;
    m_notItems = int(texts.size());
    sync();
}

// Counts again after the dialog closes, because lines may have been removed in it.
QCoro::Task<> FilesSection::viewNotItems()
{
    const QPointer<FilesSection> self(this);
    co_await showNotItems(this, form().state());
    if (self)
        co_await countNotItems();
}

ExportSection::ExportSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"export"_s, order_intake::tr(u"Εξαγωγή"_s), parent)
{
    // The accessor returns a reference into the draft, so the one function serves for reading the
    // field and for writing it.
    QLineEdit *folder = text([](SettingsDraft &draft) -> QString & { return draft.exportFolder; });
    folder->setObjectName(u"export-folder"_s);
    QPushButton *choose = button(order_intake::tr(u"Επιλογή…"_s));
    choose->setObjectName(u"export-folder-pick"_s);
    // Inside the constructor the parameter form hides the method of the same name, so the lambdas
    // write this->form(). They run long after the constructor and capture only this.
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString chosen =
            systemDialogs().folder(this, order_intake::tr(u"Φάκελος εξαγωγής Excel"_s), this->form().draft().exportFolder);
        // chosen is captured by reference, which relies on edit calling the function before it
        // returns.
        if (!chosen.isEmpty())
            this->form().edit([&chosen](SettingsDraft &draft) { draft.exportFolder = chosen; });
    });
    add(row(order_intake::tr(u"Φάκελος εξαγωγής Excel"_s), folder, choose));

    const SettingsDraft &draft = form.draft();
    // The picker starts from the draft's choice and reports each new one through the callback.
    // Format and columns are written in a single edit, so the draft is not left with a new format
    // beside old columns.
    auto *picker = new ExcelFormatPicker({draft.excelFormat, draft.excelColumns},
                                         [this](const excel_layout::Choice &choice) {
                                             this->form().edit([&choice](SettingsDraft &edited) {
                                                 edited.excelFormat = choice.format;
                                                 edited.excelColumns = choice.columns;
                                             });
                                         });
    picker->setObjectName(u"excel-format"_s);
    // Brings the picker back in line when the draft changes by another way than the picker itself.
    onSync([this, picker] { picker->setChoice({this->form().draft().excelFormat, this->form().draft().excelColumns}); });
    add(row(order_intake::tr(u"Μορφή Excel"_s), picker));
    sync();
}

// All three controls work on the draft through accessors, so the section needs no callbacks of its
// own. The first hint tells the user what the address switches on.
OfficeSection::OfficeSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"office"_s, order_intake::tr(u"Αποστολή στο γραφείο (προαιρετικό)"_s), parent)
{
    QLineEdit *office = text([](SettingsDraft &draft) -> QString & { return draft.officeEmail; },
                             u"π.χ. "_s + u"grafeio@etaireia.gr"_s);
    office->setObjectName(u"office-email"_s);
    add(row(order_intake::tr(u"Email γραφείου"_s), office, nullptr,
            order_intake::tr(u"Με αυτό εμφανίζεται το κουμπί «Στο γραφείο» στην παραγγελία."_s)));
    QLineEdit *seller = text([](SettingsDraft &draft) -> QString & { return draft.salesName; });
    seller->setObjectName(u"sales-name"_s);
    add(row(order_intake::tr(u"Όνομα πωλητή"_s), seller, nullptr, order_intake::tr(u"Γράφεται στο Excel και στο email."_s)));
    auto *autoSend =
        flag(order_intake::tr(u"Αυτόματη αποστολή από τον λογαριασμό email, χωρίς να ανοίξει εφαρμογή email"_s),
             [](SettingsDraft &draft) -> bool & { return draft.autoSend; });
    autoSend->setObjectName(u"auto-send"_s);
    add(indented(autoSend));
    sync();
}

// The buttons get the state and not the draft, and they follow the BackupRunner themselves. That
// is why this section registers no callback and does not call sync.
BackupSection::BackupSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"backup"_s, order_intake::tr(u"Αντίγραφο ασφαλείας"_s), parent)
{
    add(row(order_intake::tr(u"Όλα τα δεδομένα"_s), new BackupButtons(form.state()), nullptr,
            order_intake::tr(u"Ό,τι έχει μάθει η εφαρμογή, διορθώσεις, ρυθμίσεις, κωδικοί, στατιστικά και αρχεία ERP σε ένα αρχείο με κωδικό (π.χ. σε USB). Σε νέο υπολογιστή: «Επαναφορά» και συνεχίζει από εκεί."_s)));
}

AppearanceSection::AppearanceSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"appearance"_s, order_intake::tr(u"Εμφάνιση"_s), parent)
{
    QLineEdit *company = text([](SettingsDraft &draft) -> QString & { return draft.companyName; }, {}, false, 340);
    company->setObjectName(u"company-name"_s);
    add(row(order_intake::tr(u"Όνομα εταιρείας"_s), company));

    auto *logo = new QLabel;
    logo->setObjectName(u"logo"_s);
    auto *trailing = new QWidget;
    auto *buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The logo is not held back by a busy action.
    QPushButton *choose = button(order_intake::tr(u"Επιλογή…"_s));
    connect(choose, &QPushButton::clicked, this, [this] { pickLogo(); });
    choose->setObjectName(u"logo-pick"_s);
    buttons->addWidget(choose);
    QPushButton *remove = button(order_intake::tr(u"Αφαίρεση"_s));
    // No value stands for "no logo"; pickLogo passes a path to the same method.
    connect(remove, &QPushButton::clicked, this, [this] { this->form().setLogo(std::nullopt); });
    remove->setObjectName(u"logo-remove"_s);
    buttons->addWidget(remove);
    add(row(order_intake::tr(u"Λογότυπο"_s), logo, trailing));
    onSync([this, logo, remove] {
        const std::optional<QByteArray> &bytes = this->form().state().logo;
        QPixmap picture;
        // Bytes that are no readable picture are treated like a missing logo and show the text.
        if (bytes && picture.loadFromData(*bytes)) {
            // Fits the picture into 120 by 40 and keeps its proportions: 600 by 100 becomes 120 by
            // 20, and 200 by 200 becomes 40 by 40. Smaller pictures are enlarged in the same way.
            logo->setPixmap(picture.scaled(QSize(120, 40), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            logo->setPixmap({});
            logo->setText(order_intake::tr(u"(χωρίς λογότυπο)"_s));
        }
        // Depends on the stored bytes, not on whether they could be drawn, so a logo that does not
        // load can still be removed.
        remove->setVisible(bytes.has_value());
    });
    auto *faint = flag(order_intake::tr(u"Αχνό λογότυπο στο φόντο, όταν δεν είναι ανοιχτή παραγγελία"_s),
                       [](SettingsDraft &draft) -> bool & { return draft.logoWatermark; });
    faint->setObjectName(u"logo-watermark"_s);
    add(indented(faint));
    add(hint(order_intake::tr(u"Το λογότυπο (PNG ή JPG, καλύτερα με διάφανο φόντο) φαίνεται στην οθόνη εκκίνησης, πάνω αριστερά και αχνό στο φόντο. Το όνομα γράφεται δίπλα στο λογότυπο."_s)));
    sync();
}

// Only a chosen path reaches the form; closing the dialog leaves the present logo.
QCoro::Task<> AppearanceSection::pickLogo()
{
    const QString path = systemDialogs().openFile(this, order_intake::tr(u"Λογότυπο"_s), order_intake::tr(u"Εικόνες (*.png *.jpg *.jpeg)"_s));
    if (!path.isEmpty())
        co_await form().setLogo(path);
}

AboutSection::AboutSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"about"_s, order_intake::tr(u"Σχετικά"_s), parent)
{
    QPushButton *exportButton = action(button(order_intake::tr(u"Εξαγωγή ρυθμίσεων πελάτη…"_s), QString(), u"upload"_s),
                                       [this] { return exportCustomerConfig(); });
    exportButton->setObjectName(u"customer-config-export"_s);
    add(row(order_intake::tr(u"Ρυθμίσεις πελάτη"_s), indented(exportButton, 0), nullptr,
            order_intake::tr(u"Ένα αρχείο με τις ρυθμίσεις, τα αρχεία ERP και το λογότυπο αυτής της εγκατάστασης, χωρίς κωδικούς, για να το περάσει ο κατασκευαστής στις ρυθμίσεις της εταιρείας με το εργαλείο διαχείρισης."_s)));

    // Phone and mailbox are set when the program is built. They go through parameters, so
    // versionLine itself does not depend on the build.
    auto *version = new QLabel(
        versionLine(QString::fromUtf8(TALLIBO_SUPPORT_PHONE), QString::fromUtf8(TALLIBO_SUPPORT_MAILBOX)));
    version->setObjectName(u"version"_s);
    // Lets the user mark and copy the version and the contact details.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays null in a build without an update feed, and the row then has only the version line.
    QPushButton *check = nullptr;
    if (hasUpdateFeed()) {
        check = action(button(order_intake::tr(u"Έλεγχος για ενημέρωση"_s)), [this] {
            AppState &state = this->form().state();
            QWidget *context = this;
            // The lambda hands its task back to action, and runShown gets a function, not a
            // started task, so the form decides when the check begins.
            return this->form().runShown([context, &state]() { return checkAndShowUpdate(context, state); });
        });
        check->setObjectName(u"update-check"_s);
    }
    add(row(QString(), version, check));
    sync();
}

// Leaves out each empty part together with its separator; with neither phone nor mailbox only the
// name and version remain.
QString AboutSection::versionLine(const QString &phone, const QString &mailbox)
{
    QString line = u"Tallibo "_s + QString(appVersion);
    if (!phone.isEmpty())
        line += order_intake::trf(u"  ·  Υποστήριξη: {0}"_s, {phone});
    if (!mailbox.isEmpty())
        line += u"  ·  "_s + mailbox;
    return line;
}

// Needs both a valid server address and a key. With only one of them the button for checking is
// not offered.
bool AboutSection::hasUpdateFeed()
{
    const UpdateChannel channel = UpdateChannel::standard();
    return channel.server.isValid() && !channel.publicKey.isEmpty();
}

// Takes the suggested name by value, because a coroutine's reference parameter could dangle after
// its first wait.
QCoro::Task<std::optional<QString>> AboutSection::askCustomerName(QString initial)
{
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Εξαγωγή ρυθμίσεων πελάτη"_s));
    dialog->setObjectName(u"customerConfigDialog"_s);
    dialog->setPreferredWidth(468);
    QLineEdit *name = settings_kit::field(order_intake::tr(u"Όνομα πελάτη"_s), false, 420);
    name->setObjectName(u"customer-name"_s);
    name->setAccessibleName(order_intake::tr(u"Όνομα πελάτη"_s));
    name->setText(initial);
    dialog->setBody(name);
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"customer-config-cancel"_s);
    dialog->addAction(order_intake::tr(u"Εξαγωγή"_s), QDialog::Accepted, true)->setObjectName(u"customer-config-go"_s);
    name->setFocus();
    const QPointer<platform::ui::Dialog> guard(dialog);
    const int result = co_await dialog->run();
    std::optional<QString> answer;
    if (guard) {
        // A name of blanks alone counts as no answer, just like cancelling. Trimming is only for
        // this test: " Alfa " is returned with its blanks. The field belongs to the dialog, so it
        // may be read only while the guard holds.
        if (result == QDialog::Accepted && !name->text().trimmed().isEmpty())
            answer = name->text();
        guard->deleteLater();
    }
    co_return answer;
}

// Collects the suggested name, the user's name for the customer and the folder, in that order.
// Closing either dialog ends the export before the form is asked to write anything. The section
// may be deleted during each of these steps, so self is tested before this is used again.
QCoro::Task<> AboutSection::exportCustomerConfig()
{
    const QPointer<AboutSection> self(this);
    const QString initial = co_await companyConfigFrom(form().state());
    if (!self)
        co_return;
    const std::optional<QString> name = co_await askCustomerName(initial);
    if (!self || !name)
        co_return;
    const QString folder = systemDialogs().folder(this, order_intake::tr(u"Πού να αποθηκευτεί το αρχείο ρυθμίσεων"_s), QString());
    if (!self || folder.isEmpty())
        co_return;
    co_await form().exportCustomerConfig(*name, folder);
}

} // namespace order_intake
