#include "prospecting/core/links.h"

#include <build_settings.h>

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

const QStringList &trustedDomains()
{
    static const QStringList domains{
        u"google.com"_s,          // Google, international
        u"google.gr"_s,           // Google, Greek
        u"openstreetmap.org"_s,   // OpenStreetMap
        u"overturemaps.org"_s,    // Overture Maps
        u"businessportal.gr"_s,   // the general commercial registry's business portal
        u"eprocurement.gov.gr"_s, // the public-procurement portal
        u"diavgeia.gov.gr"_s,     // the public-administration decisions (transparency)
        u"stateaid.gr"_s,         // the state-aid information portal
        u"europa.eu"_s,           // the European Commission
        QUrl(QStringLiteral(TALLIBO_SERVER_URL)).host().toLower(), // the maker's own server
    };
    return domains;
}

} // namespace

bool isOpenableLink(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == u"mailto" || scheme == u"tel")
        return true;
    return (scheme == u"https" || scheme == u"http") && !address.host().isEmpty();
}

bool isTrustedLink(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == u"mailto" || scheme == u"tel")
        return true;
    const QString host = address.host().toLower();
    if (scheme != u"https" || host.isEmpty())
        return false;
    return std::any_of(trustedDomains().cbegin(), trustedDomains().cend(), [&host](const QString &domain) {
        return host == domain || host.endsWith(u'.' + domain);
    });
}

} // namespace prospecting
