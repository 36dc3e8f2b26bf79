#pragma once

// Desktop services that keep what the state hands them and answer as told.

#include "order_intake/app/desktop_services.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class RecordingDesktop final : public order_intake::DesktopServices
{
public:
    struct Handed
    {
        QString folder;
        QString fileName;
        QByteArray bytes;
        QString body;
        bool shareOnly = false;
        QString subject;
        QString recipient;
    };
    struct Report
    {
        QString text;
        QString settingsJson;
        QString message;
        QString code;
    };

    QList<Handed> saved;  // through saveExport
    QList<Handed> shared; // through sendWithAttachment
    QList<Report> reports;
    QList<order_intake::AppUpdate> installs;
    int quickAssists = 0;
    // How makeReport says the report left: "outlook", or "" for its folder shown.
    QString reportHandoff = QStringLiteral("outlook");
    // While set, every service below fails with this message.
    std::optional<QString> failure;

    QString saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes) override
    {
        check();
        saved.append({folder, fileName, bytes, {}, false, {}, {}});
        return folder + u'/' + fileName;
    }
    QCoro::Task<QString> sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                            bool shareOnly, QString subject, QString recipient) override
    {
        check();
        shared.append({folder, fileName, bytes, body, shareOnly, subject, recipient});
        co_return shareOnly ? QStringLiteral("share") : QStringLiteral("email");
    }
    QCoro::Task<std::pair<QString, QString>> makeReport(QString reportText, QString settingsJson, QString message,
                                                        QString code) override
    {
        check();
        reports.append({reportText, settingsJson, message, code});
        co_return std::pair{QStringLiteral("/desk/report.zip"), reportHandoff};
    }
    void openQuickAssist() override
    {
        check();
        ++quickAssists;
    }
    QCoro::Task<> installUpdate(order_intake::AppUpdate update, std::function<void(double)> progress) override
    {
        check();
        installs.append(update);
        if (progress)
            progress(1.0);
        co_return;
    }

private:
    void check() const
    {
        if (failure)
            throw platform::AppError(*failure);
    }
};
