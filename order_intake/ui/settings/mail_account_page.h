#pragma once

#include "order_intake/ui/settings/settings_form.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QBoxLayout;

namespace order_intake {

class AppState;

// Connecting the main or the second mailbox on a phone or tablet: the kind,
// a connection that lists the folders, the folder chosen among them, and a
// save that writes into the live settings and connects the mail again.
class MailAccount : public QObject
{
    Q_OBJECT

public:
    // How long the Microsoft sign-in may take.
    static constexpr std::chrono::seconds signInLimit{420};

    MailAccount(AppState &state, bool second, QObject *parent = nullptr);

    bool second() const { return m_second; }
    // "outlook", "microsoft" or "imap"; the second mailbox is always "imap".
    const QString &kind() const { return m_kind; }
    // The IMAP account as typed; its folders, folder and status stay unused.
    const ImapDraft &account() const { return m_account; }
    // Listed by the last connection since the kind or the account changed.
    const MailFolders &folders() const { return m_folders; }
    const std::optional<QString> &chosen() const { return m_chosen; }
    const QString &status() const { return m_status; }
    bool busy() const { return m_busy; }
    AppState &state() const { return m_state; }

    // Each drops the folders listed so far: what is saved is what connected.
    void setKind(const QString &kind);
    void chooseProvider(const QString &name);
    void editAccount(const std::function<void(ImapDraft &)> &change);
    // A listed folder.
    void choose(const QString &id);

    // Connects as the kind says and lists the folders.
    QCoro::Task<> connectMailbox();
    // Writes the mailbox with the chosen folder and its password, then
    // connects the mail again; false when nothing is chosen or saving failed.
    QCoro::Task<bool> save();
    // Turns the second mailbox off and deletes its password.
    QCoro::Task<bool> removeSecond();

Q_SIGNALS:
    void changed();
    // A text for the transient message bar.
    void message(const QString &text);

private:
    // What a connection listed: the folders, the one chosen and the line shown.
    struct Listed
    {
        MailFolders folders;
        std::optional<QString> chosen;
        QString line;
    };
    using Step = std::function<QCoro::Task<std::optional<Listed>>()>;

    // Runs the connection as the busy action; its answer counts only while the
    // kind and the account are those it started with. Nothing listed (a
    // cancelled pick) clears the status line.
    QCoro::Task<> run(Step step);
    QCoro::Task<std::optional<Listed>> connectImap();
    QCoro::Task<std::optional<Listed>> connectMicrosoft();
    QCoro::Task<std::optional<Listed>> pickOutlook();
    // Drops the listed folders and the status line.
    void forget();
    // Writes the form's draft after the change, reconnecting.
    QCoro::Task<bool> write(std::function<void(SettingsDraft &)> change);

    AppState &m_state;
    const bool m_second;
    SettingsForm *m_form;
    QString m_kind;
    ImapDraft m_account;
    MailFolders m_folders;
    std::optional<QString> m_chosen;
    QString m_status;
    bool m_busy = false;
    quint64 m_generation = 0; // counts the changes of kind and account
};

// The page of one mailbox over its MailAccount; closes once saved.
class MailAccountPage : public platform::ui::Page
{
    Q_OBJECT

public:
    MailAccountPage(AppState &state, bool second, QWidget *parent = nullptr);

    MailAccount &account() const { return *m_account; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> save();
    QCoro::Task<> remove();

    MailAccount *m_account;
    QBoxLayout *m_segments = nullptr; // the kinds of the main mailbox
    std::function<void()> m_sync; // shows the account's state
};

} // namespace order_intake
