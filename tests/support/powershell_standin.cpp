// Plays "powershell" for the tests. It checks the shape of its command line
// and of the script file it was given, appends what it got to the log, and
// answers as the test told it through its environment:
//   STANDIN_LOG     file that receives one JSON line per run (arguments, script)
//   STANDIN_STDOUT  standard output; "{Out}" stands for the -Out argument
//   STANDIN_STDERR  standard error
//   STANDIN_EXIT    exit code (0 when absent)
//   STANDIN_FILES   "name=text|name=text": files made in the -Out folder
//   STANDIN_LAST    text written to the file named by the last argument
//   STANDIN_MAKE    a file made at this path (as a script would leave it)
//   STANDIN_UNPACK  a file of this name made in the -DestinationPath folder
//                   of an Expand-Archive command
//   STANDIN_ECHO_IN set: standard output is the content of the file named by
//                   the -In argument, without its byte-order mark
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>

namespace {

int refuse(const QString &why)
{
    std::fprintf(stderr, "stand-in: %s\n", why.toUtf8().constData());
    return 97;
}

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Paths come as Windows writes them; here they name the same local files.
QString localPath(QString path)
{
#ifdef Q_OS_WIN
    return path;
#else
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(localPath(path));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QJsonObject record{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};

    if (arguments.value(0) != QLatin1String("-NoProfile"))
        return refuse(QStringLiteral("-NoProfile is not the first argument"));
    const qsizetype fileAt = arguments.indexOf(QLatin1String("-File"));
    if (fileAt >= 0) {
        const qsizetype policyAt = arguments.indexOf(QLatin1String("-ExecutionPolicy"));
        if (policyAt < 0 || policyAt > fileAt || arguments.value(policyAt + 1) != QLatin1String("Bypass"))
            return refuse(QStringLiteral("-ExecutionPolicy Bypass is missing before -File"));
        QFile script(localPath(arguments.value(fileAt + 1)));
        if (!script.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("no script file at ") + script.fileName());
        const QByteArray bytes = script.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return refuse(QStringLiteral("the script has no byte-order mark"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes.mid(3));
        if (utf8.hasError())
            return refuse(QStringLiteral("the script is not UTF-8"));
        record.insert(QStringLiteral("script"), text);
    }

    const QString log = env("STANDIN_LOG");
    if (!log.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::Append))
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    }

    const qsizetype outAt = arguments.indexOf(QLatin1String("-Out"));
    const QString out = outAt >= 0 ? arguments.value(outAt + 1) : QString();
    const QString files = env("STANDIN_FILES");
    if (!files.isEmpty()) {
        for (const QString &entry : files.split(QLatin1Char('|'))) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            writeFile(out + QLatin1Char('/') + entry.left(eq), entry.mid(eq + 1));
        }
    }
    const QRegularExpression destination(QStringLiteral("-DestinationPath '((?:[^']|'')*)'"));
    const QRegularExpressionMatch expand = destination.match(arguments.value(arguments.indexOf(QLatin1String("-Command")) + 1));
    if (qEnvironmentVariableIsSet("STANDIN_UNPACK") && expand.hasMatch())
        writeFile(expand.captured(1).replace(QLatin1String("''"), QLatin1String("'")) + QLatin1Char('\\')
                      + env("STANDIN_UNPACK"),
                  QString());
    if (qEnvironmentVariableIsSet("STANDIN_MAKE"))
        writeFile(env("STANDIN_MAKE"), QString());
    if (qEnvironmentVariableIsSet("STANDIN_LAST"))
        writeFile(arguments.last(), env("STANDIN_LAST"));

    QString output = env("STANDIN_STDOUT");
    output.replace(QStringLiteral("{Out}"), out);
    const qsizetype inAt = arguments.indexOf(QLatin1String("-In"));
    if (qEnvironmentVariableIsSet("STANDIN_ECHO_IN") && inAt >= 0) {
        QFile input(localPath(arguments.value(inAt + 1)));
        if (!input.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("no -In file at ") + input.fileName());
        output = QString::fromUtf8(input.readAll()).remove(QChar(0xFEFF));
    }
    std::fputs(output.toUtf8().constData(), stdout);
    std::fputs(env("STANDIN_STDERR").toUtf8().constData(), stderr);
    return env("STANDIN_EXIT").toInt();
}
