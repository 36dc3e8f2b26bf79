#pragma once

#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"

#include <functional>
#include <optional>

namespace order_intake {

class AppState;

// The sections of the settings over one form; each keeps its elements in
// step with the form.

// "email": where the orders are read, with the IMAP test, the Microsoft
// sign-in and the Outlook folder pick.
class MailSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit MailSection(SettingsForm &form, QWidget *parent = nullptr);

private:
    // The rows of one IMAP account.
    QWidget *imapFields(bool second);
    // The folder row: the unlisted text until folders are listed, then a
    // drop-down of them bound to the chosen id.
    QWidget *folderRow(const QString &name, std::function<QString &(SettingsDraft &)> chosen,
                       std::function<std::optional<MailFolders>(const SettingsDraft &)> listed,
                       std::function<QString()> unlisted);
};

// "relay": the messaging relay's address and key, with its check.
class RelaySection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit RelaySection(SettingsForm &form, QWidget *parent = nullptr);
};

// "ai": local or cloud AI, the provider's key and the AI features.
class AiSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit AiSection(SettingsForm &form, QWidget *parent = nullptr);
};

// "pylon": the Pylon connection or the maker's bridge, the document fields and
// the catalogue download.
class PylonSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit PylonSection(SettingsForm &form, QWidget *parent = nullptr);
};

} // namespace order_intake
