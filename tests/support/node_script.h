#pragma once

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Node.js as a reference ECMAScript engine for cross-checks.
namespace test_support {

struct NodeRun
{
    bool installed = false; // node was found
    bool succeeded = false; // it ran the script to its end
    QJsonDocument output;
};

// Evaluates the JavaScript expression with `input` bound to the JSON input;
// the output is the expression's value as JSON.
inline NodeRun evaluateInNode(const QString &expression, const QJsonDocument &input)
{
    NodeRun run;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    run.installed = !node.isEmpty();
    if (!run.installed)
        return run;
    const QString script = QStringLiteral("let data = ''; process.stdin.on('data', d => data += d).on('end', () => {"
                                          "  const input = JSON.parse(data);"
                                          "  process.stdout.write(JSON.stringify(%1));"
                                          "});")
                               .arg(expression);
    QProcess process;
    process.start(node, {QStringLiteral("-e"), script});
    if (!process.waitForStarted())
        return run;
    process.write(input.toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    run.succeeded = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                 && process.exitCode() == 0;
    run.output = QJsonDocument::fromJson(process.readAllStandardOutput());
    return run;
}

} // namespace test_support
