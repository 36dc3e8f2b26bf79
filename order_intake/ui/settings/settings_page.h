#pragma once

#include "order_intake/ui/settings/settings_form.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace order_intake {

class AppState;
class SettingsTile;

// The settings of phones and tablets as one scrolling page: the files, the
// entries of the mail, relay, Pylon and AI pages, the office, the Excel
// layout, backup, appearance and the program. Every change is written to the
// live settings when it is made; the page follows the state.
class SettingsPage : public platform::ui::Page
{
    Q_OBJECT

public:
    // The entries that open a page of their own.
    enum class Entry { mail, secondMail, relay, pylon, ai };

    explicit SettingsPage(AppState &state, QWidget *parent = nullptr);
    // Stores what was typed and not yet submitted.
    ~SettingsPage() override;

private:
    // The list in the current language.
    void build();
    // Shows the live settings in the rows built.
    void sync();
    // Adds an update run by sync, and runs it.
    void onSync(std::function<void()> update);

    // The rows of the sections.
    void addFiles(QVBoxLayout *rows);
    void addMail(QVBoxLayout *rows);
    void addOffice(QVBoxLayout *rows);
    void addAppearance(QVBoxLayout *rows);
    void addAbout(QVBoxLayout *rows);
    // The row that opens the entry's page, its texts kept in step.
    SettingsTile *entryRow(Entry entry, const QString &title, std::function<QString()> subtitle);
    // A switch row bound to the flag of the settings.
    QWidget *switchRow(const QString &name, const QString &title, const QString &subtitle,
                       std::function<bool &(Settings &)> flag);
    // A text field with its label above and its line under it, stored by saveBasics.
    QLineEdit *textField(const QString &name, const QString &label, const QString &placeholder,
                         const QString &line, QVBoxLayout *rows);

    // The page the entry opens.
    platform::ui::Page *subPage(Entry entry);
    QCoro::Task<> open(Entry entry);
    // Stores the four texts and saves, when they differ from the settings.
    void saveBasics();
    // The four texts as the settings hold them.
    void fillBasics();
    // Writes the change into the live settings and saves; refresh reads the mail again.
    void store(const std::function<void(Settings &)> &change, bool refresh = false);

    QCoro::Task<> pick(ErpFile kind);
    QCoro::Task<> pickLogo();
    QCoro::Task<> countNotItems();
    QCoro::Task<> viewNotItems();
    // Awaits the work; its failure's text goes to the message bar.
    QCoro::Task<> shown(QCoro::Task<> work);

    AppState &m_state;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::vector<std::function<void()>> m_updates;
    // The texts as typed, filled from the settings when built.
    QLineEdit *m_office = nullptr;
    QLineEdit *m_seller = nullptr;
    QLineEdit *m_domains = nullptr;
    QLineEdit *m_company = nullptr;
    int m_notItems = 0;
};

} // namespace order_intake
