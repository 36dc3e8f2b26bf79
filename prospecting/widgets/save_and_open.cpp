#include "prospecting/widgets/save_and_open.h"

#include "prospecting/core/i18n.h"
#include "prospecting/widgets/save_file.h"

using namespace Qt::StringLiterals;

namespace prospecting {

std::optional<QString> saveAndOpenIcs(QWidget *parent, const QString &baseName, const QString &ics)
{
    return saveOrShareFile(parent, ics.toUtf8(), u"ics"_s, baseName, prospecting::tr(u"Ημερολόγιο"_s));
}

std::optional<QString> saveAndOpenXlsx(QWidget *parent, const QString &name, const QByteArray &bytes)
{
    return saveOrShareFile(parent, bytes, u"xlsx"_s, name, u"Excel"_s);
}

} // namespace prospecting
