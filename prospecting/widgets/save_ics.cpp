#include "prospecting/widgets/save_ics.h"

#include "prospecting/core/i18n.h"
#include "prospecting/widgets/save_file.h"

using namespace Qt::StringLiterals;

namespace prospecting {

std::optional<QString> saveAndOpenIcs(QWidget *parent, const QString &baseName, const QString &ics)
{
    return saveOrShareFile(parent, ics.toUtf8(), u"ics"_s, baseName, prospecting::tr(u"Ημερολόγιο"_s));
}

} // namespace prospecting
