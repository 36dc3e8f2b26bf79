#include "order_intake/app/state.h"

#include "order_intake/app/desktop_services.h"
#include "order_intake/app/problem_report.h"

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<ProblemReport> AppState::reportProblem(QString description)
{
    ProblemFacts facts;
    facts.time = QDateTime::currentDateTime();
    facts.deviceId = deviceId;
    facts.mailLabel = source->label();
    facts.catalogItems = catalog ? catalog->items().size() : 0;
    facts.error = error;
    facts.readError = readError;
    const QString summary = problemSummary(facts, description);
    const QString settingsJson = reportSettingsJson(settings.toJson());
    const QString code = deviceId;
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    const auto [zipPath, how] =
        co_await desktopServices->makeReport(summary, settingsJson, std::move(description), code);
    co_return ProblemReport{zipPath, how == u"outlook"_s ? ReportHandoff::outlook : ReportHandoff::shownInFolder};
}

void AppState::openQuickAssist()
{
    m_desktop->openQuickAssist();
}

} // namespace order_intake
