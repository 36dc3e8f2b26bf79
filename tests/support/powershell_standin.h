#pragma once

#include "platform/process/process_runner.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace test_support {

// Runs the stand-in program in place of "powershell", with the answer the
// test set; other programs run for real. Detached starts are only recorded.
class StandInRunner : public platform::ProcessRunner
{
public:
    explicit StandInRunner(QString logPath)
        : m_logPath(std::move(logPath))
    {
    }

    // The stand-in's answer: STANDIN_* variables without the prefix.
    void answer(QHash<QString, QString> answer) { m_answer = std::move(answer); }

    QCoro::Task<platform::ProcessResult> run(platform::ProcessCommand command) override
    {
        if (command.program == QLatin1String("powershell")) {
            command.program = QStringLiteral(TESSARO_POWERSHELL_STANDIN);
            command.environment.insert(QStringLiteral("STANDIN_LOG"), m_logPath);
            for (auto it = m_answer.cbegin(); it != m_answer.cend(); ++it)
                command.environment.insert(QStringLiteral("STANDIN_") + it.key(), it.value());
        }
        return ProcessRunner::run(std::move(command));
    }

    void startDetached(const platform::ProcessCommand &command) override { detached.append(command); }

    // What the stand-in was given, one object per run: "arguments", "script".
    QList<QJsonObject> runs() const
    {
        QList<QJsonObject> result;
        QFile file(m_logPath);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    result.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    QList<platform::ProcessCommand> detached;

private:
    QString m_logPath;
    QHash<QString, QString> m_answer;
};

} // namespace test_support
