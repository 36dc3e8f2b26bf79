#include "prospecting/core/category_icon.h"

#include <QList>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

// The rules in the order they are tried. Each fragment must begin a word of
// the lower-cased name (accents as written); a fragment ending in "*" is a
// word's beginning, any other is a whole word. So "κινητ*" finds "κινητά" but
// not "αυτοκινητα", and "ταξί" does not stand for "ταξίδια".
struct Rule
{
    const char16_t *fragments; // separated by "|"
    const char16_t *icon;
};

constexpr Rule rules[] = {
    {u"φούρνος*|αρτοπ*", u"bakery_dining"},
    {u"ζαχαροπλ*|παγωτ*", u"icecream"},
    {u"καφετέρ*|καφέ", u"local_cafe"},
    {u"μπαρ|κλαμπ*|νυχτερ*", u"local_bar"},
    {u"πιτσ*", u"local_pizza"},
    {u"fast food|burger*|σουβλ*|ψητοπ*", u"lunch_dining"},
    {u"εστιατ*|ταβέρν*|ψαροτ*|catering", u"restaurant"},
    {u"οινοπ*|ζυθοπ*|κάβα", u"wine_bar"},
    {u"ξενοδοχ*|ενοικιαζ*|κάμπινγκ", u"hotel"},
    {u"σούπερ*|μάρκετ", u"local_grocery_store"},
    {u"κρεοπ*|ιχθυοπ*|οπωροπ*|delicatessen|τρόφιμ*", u"storefront"},
    {u"καπνοπ*|περίπτερ*", u"smoking_rooms"},
    {u"ρούχα|υποδήμ*", u"checkroom"},
    {u"κοσμηματ*", u"diamond"},
    {u"οπτικ*|οφθαλμ*", u"visibility"},
    {u"ηλεκτρον*|κινητ*", u"devices"},
    {u"έπιπλα", u"chair"},
    {u"σιδηρ*|οικοδομ*|κατασκευ*", u"construction"},
    {u"ανθοπ*|φυτώρ*", u"local_florist"},
    {u"δώρα|σουβενίρ|παιχνίδ*", u"card_giftcard"},
    {u"βιβλιο*|χαρτικ*", u"menu_book"},
    {u"αθλητ*|γυμναστ*|pilates|χορού|πολεμικ*", u"fitness_center"},
    {u"pet|κτηνίατ*", u"pets"},
    {u"κομμωτ*|κουρεί*|αισθητικ*|νύχια|καλλυντ*|tattoo*|spa", u"content_cut"},
    {u"φαρμακ*", u"local_pharmacy"},
    {u"οδοντ*|ιατρ*|κλινικ*|φυσικοθ*|ψυχολ*|λογοθ*|διαγνωστ*|γηροκ*|εναλλακτ*", u"medical_services"},
    {u"συνεργ*|ελαστικ*|ανταλλακτ*|αντιπροσ*|μοτοσ*", u"car_repair"},
    {u"πλυντήρ*", u"local_car_wash"},
    {u"καυσίμ*", u"local_gas_station"},
    {u"σκάφη", u"sailing"},
    {u"ενοικιάσεις οχημ*|μεταφορ*|ταξί|courier*", u"local_shipping"},
    {u"ταξιδ*", u"flight"},
    {u"λογιστ*|ασφαλιστ*|χρηματοοικ*", u"calculate"},
    {u"δικηγ*", u"gavel"},
    {u"μεσιτ*", u"home_work"},
    {u"μηχανικ*|αρχιτέκ*|τεχνικ*|εσωτερικ*", u"architecture"},
    {u"καθαρ*", u"cleaning_services"},
    {u"διαφήμ*|marketing|εκτυπ*", u"campaign"},
    {u"ιστοσελ*|it", u"computer"},
    {u"φωτογρ*|εκδηλ*", u"photo_camera"},
    {u"φροντιστ*|ξένων γλωσσ*|σχολ*|ωδεί*|παιδικός", u"school"},
    {u"σινεμά|θέατρ*|γκαλερί|escape", u"theaters"},
    {u"σύλλογος|μκο", u"groups"},
    {u"αγροτ*", u"agriculture"},
    {u"βιομηχ*|χονδρ*", u"factory"},
};

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// Whether the fragment stands in the name at the beginning of a word (and,
// unless it ends in "*", at its end too).
bool holds(const QString &name, QStringView fragment)
{
    const bool stem = fragment.endsWith(u'*');
    if (stem)
        fragment.chop(1);
    for (qsizetype at = name.indexOf(fragment); at >= 0; at = name.indexOf(fragment, at + 1)) {
        const qsizetype end = at + fragment.size();
        const bool startsWord = at == 0 || !isWordCharacter(name.at(at - 1));
        const bool endsWord = end == name.size() || !isWordCharacter(name.at(end));
        if (startsWord && (stem || endsWord))
            return true;
    }
    return false;
}

} // namespace

QString categoryIcon(const QString &category, const QString &section)
{
    const QString name = category.toLower();
    for (const Rule &rule : rules) {
        for (const QStringView fragment : QStringView(rule.fragments).tokenize(u'|')) {
            if (holds(name, fragment))
                return QString::fromUtf16(rule.icon);
        }
    }
    if (section == u"Εστίαση")
        return u"restaurant"_s;
    if (section == u"Λιανική")
        return u"storefront"_s;
    if (section == u"Υγεία")
        return u"medical_services"_s;
    return u"business"_s;
}

} // namespace prospecting
