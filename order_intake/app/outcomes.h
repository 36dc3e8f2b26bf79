#pragma once

#include <QString>

namespace order_intake {

// How AppState::send handed an order on.
enum class SendChannel {
    exported, // saved into the export folder ("export" in the statistics)
    sent,     // mailed to the office through the mail source
    email,    // handed to the mail client
    share,    // handed on for sharing
};

// The form AppState::exportPickList gives the picking list.
enum class PickListExport {
    print, // a printable HTML page, saved and opened
    excel, // a workbook saved into the export folder
    share, // a workbook handed on for sharing
};

// How AppState::reportProblem handed the report on.
enum class ReportHandoff {
    outlook,       // an unsent Outlook message with the report attached
    shownInFolder, // the report's folder was shown instead
};

struct ProblemReport
{
    QString zipPath;
    ReportHandoff handoff = ReportHandoff::shownInFolder;
};

} // namespace order_intake
