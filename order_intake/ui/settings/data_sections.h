#pragma once

#include "order_intake/app/settings.h"
#include "order_intake/ui/settings/settings_kit.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace order_intake {

class ExcelFormatPicker;

// The sections of the settings besides mail, relay, AI and Pylon, over the
// same form. File imports, the logo and the not-item list take effect at
// once; the other values go into the working copy.

// "files": the ERP workbooks of items and customers and the lines marked as
// not being items.
class FilesSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit FilesSection(SettingsForm &form, QWidget *parent = nullptr);

private:
    // countOne and countMany: the file's count for exactly one and for any other number.
    QWidget *fileRow(ErpFile kind, const QString &label, const QString &hint, const QString &countOne,
                     const QString &countMany);
    QCoro::Task<> pick(ErpFile kind);
    QCoro::Task<> countNotItems();
    QCoro::Task<> viewNotItems();

    int m_notItems = 0;
};

// "export": the export folder and the workbook's layout.
class ExportSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit ExportSection(SettingsForm &form, QWidget *parent = nullptr);
};

// "office": the office address, the sales person's name and automatic sending.
class OfficeSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit OfficeSection(SettingsForm &form, QWidget *parent = nullptr);
};

// "backup": the backup buttons.
class BackupSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit BackupSection(SettingsForm &form, QWidget *parent = nullptr);
};

// "appearance": the company name, the logo and the faint background logo.
class AppearanceSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit AppearanceSection(SettingsForm &form, QWidget *parent = nullptr);

private:
    QCoro::Task<> pickLogo();
};

// "about": the customer configuration export, the version and the update check.
class AboutSection : public settings_kit::FormSection
{
    Q_OBJECT

public:
    explicit AboutSection(SettingsForm &form, QWidget *parent = nullptr);

    // The version with the support contacts that are configured.
    static QString versionLine(const QString &phone, const QString &mailbox);
    // Whether this build has an update feed to check.
    static bool hasUpdateFeed();

private:
    QCoro::Task<> exportCustomerConfig();
    // The customer's name from the dialog; nothing when it was not exported.
    QCoro::Task<std::optional<QString>> askCustomerName(QString initial);
};

} // namespace order_intake
