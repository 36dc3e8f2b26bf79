#include "prospecting/core/i18n.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

using Row = platform::Translation;

constexpr bool byGreek(const Row &a, const Row &b)
{
    return a.greek < b.greek;
}

template<std::size_t N>
constexpr std::array<Row, N> sortedByGreek(std::array<Row, N> rows)
{
    std::sort(rows.begin(), rows.end(), byGreek);
    return rows;
}

// The user-interface texts, one row per Greek text exactly as the code writes it.
constexpr auto interfaceTexts = sortedByGreek(std::to_array<Row>({
    {u"{0}, νέα επιχείρηση", u"{0}, new business"},
    {u"Ραντάρ ({0})", u"Radars ({0})"},
    {u"Η λίστα «Μην καλείτε» είναι άδεια.", u"The “Do not call” list is empty."},
    {u"Φόρτωση…", u"Loading…"},
    {u"Νέες: {0} · Ενημερώθηκαν: {1} · Υπήρχαν ήδη (χωρίς αλλαγή): {2} · Παραλείφθηκαν: {3}", u"New: {0} · Updated: {1} · Already there (unchanged): {2} · Skipped: {3}"},
    {u"{0}% · {1} / {2} προσεγγίστηκαν · {3} πελάτες · {4} απορρίψεις{5}", u"{0}% · {1} / {2} reached · {3} clients · {4} rejected{5}"},
    {u"Δεν υπάρχει συνδεδεμένος χρήστης", u"No user is signed in"},
    {u"Δεν βρέθηκε στο Google. Απομένουν σήμερα: {0}", u"Not found on Google. Remaining today: {0}"},
    {u"Indigo", u"Indigo"},
    // Labels of the records.
    {u"Ανοιχτό", u"Open"},
    {u"Πελάτης", u"Client"},
    {u"Απόρριψη", u"Rejected"},
    {u"Λειτουργεί", u"Working"},
    {u"Νεκρή ιστοσελίδα", u"Dead website"},
    {u"Μόνο πλατφόρμα", u"Platform only"},
    {u"Χωρίς ιστοσελίδα", u"No website"},
    // Connection messages and the question before an external site.
    {u"Δεν ήταν δυνατή η επικοινωνία με τον διακομιστή. Έλεγξε τη σύνδεση και τη διεύθυνση διακομιστή. Μπορεί να μην είναι διαθέσιμος προσωρινά.", u"Could not reach the server. Check your connection and server address. The server may be temporarily unavailable."},
    {u"Ο διακομιστής άργησε να απαντήσει. Έλεγξε τη σύνδεση και δοκίμασε ξανά.", u"The server took too long to respond. Check your connection and try again."},
    {u"Η σύνδεση λογαριασμού δεν ολοκληρώθηκε ή έληξε. Έλεγξε τα στοιχεία σου και συνδέσου ξανά.", u"Sign-in did not complete or your session expired. Check your details and sign in again."},
    {u"Δεν έχεις δικαίωμα για αυτή την ενέργεια. Επικοινώνησε με τον υπεύθυνο της ομάδας.", u"You do not have permission for this action. Contact your team owner."},
    {u"Ο διακομιστής δεν μπορεί να ολοκληρώσει το αίτημα τώρα. Δοκίμασε ξανά αργότερα.", u"The server cannot complete the request now. Try again later."},
    {u"Η ενέργεια δεν ολοκληρώθηκε. Δοκίμασε ξανά ή επικοινώνησε με τον υπεύθυνο.", u"The action did not complete. Try again or contact your administrator."},
    {u"Άνοιγμα εξωτερικού site;", u"Open external website?"},
    {u"Το site το έχει δηλώσει η επιχείρηση και δεν ελέγχεται από το Prospira. Θα ανοίξει στον browser σου, όπου σε προστατεύει το antivirus.", u"This website was listed by the business and is not checked by Prospira. It will open in your browser, where your antivirus protects you."},
    {u"Άκυρο", u"Cancel"},
    {u"Άνοιγμα", u"Open"},
    // The business export.
    {u"Επιχειρήσεις", u"Businesses"},
    {u"Φίλτρα", u"Filters"},
    {u"Εξαγωγή Prospira", u"Prospira export"},
    {u"Γραμμές", u"Rows"},
    {u"Ναι", u"Yes"},
    {u"Επωνυμία", u"Name"},
    {u"Τομέας", u"Sector"},
    {u"Κατηγορία", u"Category"},
    {u"Περιοχή", u"Area"},
    {u"Περιφέρεια", u"Region"},
    {u"Διεύθυνση", u"Address"},
    {u"Τηλέφωνο", u"Phone"},
    {u"Σωστό τηλέφωνο", u"Corrected phone"},
    {u"Ιστοσελίδα", u"Website"},
    {u"Παρουσία στο ίντερνετ", u"Web presence"},
    {u"Αλυσίδα", u"Chain"},
    {u"Κατάσταση", u"Status"},
    {u"Επανάκληση", u"Callback"},
    {u"Σημείωση ραντεβού", u"Appointment note"},
    {u"Υπεύθυνος", u"Contact"},
    {u"Ρόλος υπευθύνου", u"Contact role"},
    {u"Τηλέφωνο υπευθύνου", u"Contact phone"},
    {u"Ευκαιρία", u"Opportunity"},
    {u"Αξία €", u"Value €"},
    {u"Ετικέτες", u"Tags"},
    {u"Σημειώσεις", u"Notes"},
    {u"Τελευταία κλήση από", u"Last called by"},
    {u"Τελευταία κλήση", u"Last call"},
    {u"Γεωγρ. πλάτος", u"Latitude"},
    {u"Γεωγρ. μήκος", u"Longitude"},
    {u"Η ώρα του ραντεβού δεν είναι έγκυρη.", u"The appointment time is not valid."},
    // Bounds of a CSV import file.
    {u"Το αρχείο CSV είναι πολύ μεγάλο (έως {0} MB).", u"The CSV file is too large (up to {0} MB)."},
    {u"Το αρχείο CSV έχει πάρα πολλές γραμμές (έως {0}).", u"The CSV file has too many rows (up to {0})."},
    {u"Μια γραμμή του αρχείου CSV έχει πάρα πολλές στήλες (έως {0}).",
     u"A row of the CSV file has too many columns (up to {0})."},
    {u"Το αρχείο CSV έχει πάρα πολλά κελιά (έως {0}).", u"The CSV file has too many cells (up to {0})."},
    {u"Ένα πεδίο του αρχείου CSV είναι πολύ μεγάλο (έως {0} χαρακτήρες). Μήπως λείπει ένα εισαγωγικό;",
     u"A field of the CSV file is too long (up to {0} characters). Is a quote missing?"},
    // Words of working a business.
    {u"Ενδιαφέρον", u"Interest"},
    {u"Προσφορά", u"Offer"},
    {u"Διαπραγμάτευση", u"Negotiation"},
    {u"Κλείσιμο (κερδήθηκε)", u"Closed (won)"},
    {u"Χάθηκε", u"Lost"},
    {u"Δεν απάντησε", u"No answer"},
    {u"Να ξαναπάρω", u"Call back"},
    {u"Ενδιαφέρεται", u"Interested"},
    {u"Ραντεβού", u"Appointment"},
    {u"Δεν ενδιαφέρεται", u"Not interested"},
    {u"Κλήση", u"Call"},
    {u"Έκλεισε", u"Closed"},
    {u"Λάθος τηλέφωνο", u"Wrong phone"},
    {u"Διπλή εγγραφή", u"Duplicate"},
    {u"Λάθος θέση στον χάρτη", u"Wrong map location"},
    {u"Άλλο", u"Other"},
    // The browse filter and its description.
    {u"Σήμερα", u"Today"},
    {u"Ληγμένες", u"Overdue"},
    {u"Κατηγορίες: {0}", u"Categories: {0}"},
    {u"Περιοχές: {0}", u"Areas: {0}"},
    {u"Μόνο οι περιοχές μου", u"Only my areas"},
    {u"Κατάσταση: {0}", u"Status: {0}"},
    {u"Επανακλήσεις/ραντεβού: {0}", u"Callbacks/appointments: {0}"},
    {u"Ίντερνετ: {0}", u"Internet: {0}"},
    {u"Με αλυσίδες", u"With chains"},
    {u"Χωρίς αλυσίδες", u"Without chains"},
    {u"Κατηγορίες ομάδας: {0}", u"Team categories: {0}"},
    {u"Η επιχείρηση δεν είναι φορτωμένη", u"The business is not loaded"},
    // Registry data, company checks and public money.
    {u"Πηγή: ΓΕΜΗ – ΚΕΕΕ, ανοιχτά δεδομένα (ODC-BY-1.0)", u"Source: GEMI – KEEE, open data (ODC-BY-1.0)"},
    {u"Νέα", u"New"},
    {u"Σε επαφή", u"Contacted"},
    {u"παρόμοιο όνομα", u"similar name"},
    {u"ίδια οδός", u"same street"},
    {u"ίδια πόλη", u"same town"},
    {u"ίδιο site", u"same website"},
    {u"ίδιο email", u"same email"},
    {u"ΚΑΔ {0}", u"Activity code {0}"},
    {u"Νομός {0}", u"Prefecture {0}"},
    {u"Μορφή {0}", u"Legal form {0}"},
    {u"Όριο ελέγχων για σήμερα.", u"Daily check limit reached."},
    {u"Ο έλεγχος VIES δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο.", u"The VIES check is not available now; try again shortly."},
    {u"Ο έλεγχος δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο.", u"The check is not available now; try again shortly."},
    {u"Πηγές: λίστες κυρώσεων ΕΕ, ΟΗΕ και OFAC (ΗΠΑ)· λίστα μεγαλοοφειλετών ΑΑΔΕ (άρθρο 9 ν.3943/2011)· VIES (Ευρωπαϊκή Επιτροπή)", u"Sources: EU, UN and OFAC (USA) sanctions lists; AADE list of large debtors (article 9, law 3943/2011); VIES (European Commission)"},
    {u"Πηγή: οικονομικές καταστάσεις στο ΓΕΜΗ (ODC-BY 1.0)· τα ποσά διαβάζονται αυτόματα από τα έγγραφα και ενδέχεται να έχουν λάθη.", u"Source: financial statements filed with GEMI (ODC-BY 1.0); amounts are read automatically from the documents and may contain errors."},
    {u"Πηγές: ΚΗΜΔΗΣ (CC BY 4.0), Διαύγεια, anaptyxi.gov.gr (ΕΣΠΑ) — ανοιχτά δεδομένα του Δημοσίου", u"Sources: KIMDIS (CC BY 4.0), Diavgeia, anaptyxi.gov.gr (NSRF) — public open data"},
    // Google maps.
    {u"Χάρτης Google", u"Google map"},
    {u"Δορυφόρος (Google)", u"Satellite (Google)"},
    {u"Ο δορυφορικός χάρτης Google δεν είναι διαθέσιμος για αυτόν τον λογαριασμό ή την περιοχή.", u"The Google satellite map is not available for this account or region."},
    {u"Δεν ήταν δυνατή η σύνδεση στον χάρτη Google ({0}).", u"Could not connect to the Google map ({0})."},
    {u"Ημερολόγιο", u"Calendar"},
}));

// The category sections first, then the categories of each section, by the
// Greek names the backend stores.
constexpr auto categoryNames = sortedByGreek(std::to_array<Row>({
    {u"Διαμονή", u"Accommodation"},
    {u"Εκπαίδευση", u"Education"},
    {u"Επαγγελματικές υπηρεσίες", u"Professional services"},
    {u"Εστίαση", u"Food & drink"},
    {u"Λιανική", u"Retail"},
    {u"Ομορφιά & ευεξία", u"Beauty & wellness"},
    {u"Οχήματα & μεταφορές", u"Vehicles & transport"},
    {u"Σύλλογοι & οργανισμοί", u"Associations & organizations"},
    {u"Υγεία", u"Health"},
    {u"Ψυχαγωγία & αθλητισμός", u"Leisure & sports"},
    {u"Ενοικιαζόμενα δωμάτια / Διαμερίσματα", u"Rooms / Apartments to let"},
    {u"Κάμπινγκ", u"Camping"},
    {u"Ξενοδοχείο", u"Hotel"},
    {u"Ιδιωτικό σχολείο", u"Private school"},
    {u"Κέντρο ξένων γλωσσών", u"Language school"},
    {u"Λοιπές σχολές", u"Other schools"},
    {u"Παιδικός σταθμός", u"Nursery / Kindergarten"},
    {u"Σχολή οδηγών", u"Driving school"},
    {u"Φροντιστήριο", u"Tutoring center"},
    {u"Ωδείο / Καλλιτεχνική σχολή", u"Conservatory / Art school"},
    {u"Αγροτικές επιχειρήσεις", u"Agricultural businesses"},
    {u"Ασφαλιστικό γραφείο", u"Insurance agency"},
    {u"Βιομηχανία / Χονδρική / Εταιρείες", u"Industry / Wholesale / Companies"},
    {u"Γραφείο τελετών", u"Funeral home"},
    {u"Διαφήμιση / Marketing / Εκτυπώσεις", u"Advertising / Marketing / Printing"},
    {u"Δικηγορικό γραφείο", u"Law firm"},
    {u"Εσωτερική διακόσμηση", u"Interior design"},
    {u"Ιστοσελίδες / IT", u"Websites / IT"},
    {u"Καθαρισμοί / Απολυμάνσεις / Καθαριστήριο", u"Cleaning / Pest control / Dry cleaning"},
    {u"Κατασκευαστική εταιρεία", u"Construction company"},
    {u"Λογιστικό γραφείο", u"Accounting firm"},
    {u"Λοιπές επαγγελματικές υπηρεσίες", u"Other professional services"},
    {u"Μεσιτικό γραφείο", u"Real estate agency"},
    {u"Μηχανικός / Αρχιτέκτονας", u"Engineer / Architect"},
    {u"Τεχνικός (ηλεκτρολόγος, υδραυλικός κ.ά.)", u"Technician (electrician, plumber etc.)"},
    {u"Φωτογράφος / Εκδηλώσεις", u"Photographer / Events"},
    {u"Χρηματοοικονομικές υπηρεσίες / Τράπεζα", u"Financial services / Bank"},
    {u"Catering / Delivery", u"Catering / Delivery"},
    {u"Fast food / Burger", u"Fast food / Burger"},
    {u"Εστιατόριο", u"Restaurant"},
    {u"Ζαχαροπλαστείο / Παγωτά", u"Pastry shop / Ice cream"},
    {u"Καφετέρια", u"Café"},
    {u"Κλαμπ / Νυχτερινό κέντρο", u"Club / Nightclub"},
    {u"Μπαρ", u"Bar"},
    {u"Οινοποιείο / Ζυθοποιείο", u"Winery / Brewery"},
    {u"Πιτσαρία", u"Pizzeria"},
    {u"Ταβέρνα / Ελληνική κουζίνα", u"Taverna / Greek cuisine"},
    {u"Φούρνος", u"Bakery"},
    {u"Ψαροταβέρνα", u"Fish taverna"},
    {u"Ψητοπωλείο / Σουβλατζίδικο", u"Grill / Souvlaki"},
    {u"Delicatessen / Τρόφιμα", u"Delicatessen / Groceries"},
    {u"Pet shop", u"Pet shop"},
    {u"Αθλητικά είδη", u"Sporting goods"},
    {u"Ανθοπωλείο / Φυτώριο", u"Florist / Garden center"},
    {u"Βιβλιοπωλείο / Χαρτικά", u"Bookstore / Stationery"},
    {u"Δώρα / Σουβενίρ / Παιχνίδια", u"Gifts / Souvenirs / Toys"},
    {u"Έπιπλα / Είδη σπιτιού", u"Furniture / Homeware"},
    {u"Ηλεκτρονικά / Κινητά", u"Electronics / Mobile phones"},
    {u"Ιχθυοπωλείο", u"Fishmonger"},
    {u"Κάβα / Ποτά", u"Liquor store"},
    {u"Καλλυντικά", u"Cosmetics"},
    {u"Καπνοπωλείο / Περίπτερο", u"Tobacconist / Kiosk"},
    {u"Κοσμηματοπωλείο", u"Jewelry store"},
    {u"Κρεοπωλείο", u"Butcher"},
    {u"Λοιπά καταστήματα", u"Other shops"},
    {u"Οπτικά", u"Optician"},
    {u"Οπωροπωλείο / Λαϊκή", u"Greengrocer / Market"},
    {u"Ρούχα", u"Clothing"},
    {u"Σιδηρικά / Οικοδομικά υλικά", u"Hardware / Building materials"},
    {u"Σούπερ μάρκετ / Μίνι μάρκετ", u"Supermarket / Mini market"},
    {u"Υποδήματα / Αξεσουάρ", u"Shoes / Accessories"},
    {u"Χόμπι / Υφάσματα / Μουσικά όργανα", u"Hobbies / Fabrics / Musical instruments"},
    {u"Pilates / Yoga", u"Pilates / Yoga"},
    {u"Spa / Μασάζ", u"Spa / Massage"},
    {u"Tattoo / Piercing", u"Tattoo / Piercing"},
    {u"Γυμναστήριο", u"Gym"},
    {u"Διατροφολόγος", u"Nutritionist"},
    {u"Ινστιτούτο αισθητικής", u"Beauty salon"},
    {u"Κομμωτήριο", u"Hair salon"},
    {u"Κουρείο", u"Barber"},
    {u"Νύχια", u"Nails"},
    {u"Πολεμικές τέχνες", u"Martial arts"},
    {u"Σχολή χορού", u"Dance school"},
    {u"Ανταλλακτικά", u"Spare parts"},
    {u"Αντιπροσωπεία αυτοκινήτων", u"Car dealership"},
    {u"Ελαστικά / Βουλκανιζατέρ", u"Tires / Tire repair"},
    {u"Ενοικιάσεις οχημάτων", u"Vehicle rental"},
    {u"Μεταφορές / Courier / Ταξί", u"Transport / Courier / Taxi"},
    {u"Μοτοσυκλέτες", u"Motorcycles"},
    {u"Πλυντήριο αυτοκινήτων", u"Car wash"},
    {u"Πρατήριο καυσίμων", u"Gas station"},
    {u"Σκάφη", u"Boats"},
    {u"Συνεργείο αυτοκινήτων", u"Car repair shop"},
    {u"Ταξιδιωτικό γραφείο", u"Travel agency"},
    {u"Σύλλογος / ΜΚΟ", u"Association / NGO"},
    {u"Γηροκομείο", u"Nursing home"},
    {u"Διαγνωστικό κέντρο / Εργαστήριο", u"Diagnostic center / Lab"},
    {u"Εναλλακτικές θεραπείες", u"Alternative therapies"},
    {u"Ιατρείο", u"Doctor's office"},
    {u"Ιατρικά είδη", u"Medical supplies"},
    {u"Κλινική", u"Clinic"},
    {u"Κτηνίατρος / Pet grooming", u"Veterinarian / Pet grooming"},
    {u"Λογοθεραπεία", u"Speech therapy"},
    {u"Οδοντιατρείο", u"Dentist"},
    {u"Οφθαλμίατρος", u"Ophthalmologist"},
    {u"Φαρμακείο", u"Pharmacy"},
    {u"Φυσικοθεραπευτήριο", u"Physiotherapy"},
    {u"Ψυχολόγος", u"Psychologist"},
    {u"Escape room / Παιχνίδια / Στοίχημα", u"Escape room / Games / Betting"},
    {u"Αθλητικός σύλλογος / Ακαδημία", u"Sports club / Academy"},
    {u"Γκαλερί", u"Gallery"},
    {u"Σινεμά / Θέατρο", u"Cinema / Theater"},
}));

// The numbers of the placeholders ("{0}" to "{9}") of a text, in order.
constexpr std::u16string_view::size_type nextPlaceholder(std::u16string_view text, std::u16string_view::size_type from)
{
    for (auto i = from; i + 2 < text.size(); ++i) {
        if (text[i] == u'{' && text[i + 1] >= u'0' && text[i + 1] <= u'9' && text[i + 2] == u'}')
            return i;
    }
    return std::u16string_view::npos;
}

constexpr bool samePlaceholders(const Row &row)
{
    auto a = nextPlaceholder(row.greek, 0);
    auto b = nextPlaceholder(row.english, 0);
    while (a != std::u16string_view::npos && b != std::u16string_view::npos) {
        if (row.greek[a + 1] != row.english[b + 1])
            return false;
        a = nextPlaceholder(row.greek, a + 3);
        b = nextPlaceholder(row.english, b + 3);
    }
    return a == b;
}

template<std::size_t N>
constexpr bool wellFormed(const std::array<Row, N> &rows)
{
    const auto sameKey = [](const Row &a, const Row &b) { return a.greek == b.greek; };
    return std::adjacent_find(rows.begin(), rows.end(), sameKey) == rows.end()
        && std::all_of(rows.begin(), rows.end(), samePlaceholders);
}

constexpr bool disjoint()
{
    return std::none_of(categoryNames.begin(), categoryNames.end(), [](const Row &category) {
        return std::binary_search(interfaceTexts.begin(), interfaceTexts.end(), category, byGreek);
    });
}

static_assert(interfaceTexts.size() == 112);
static_assert(categoryNames.size() == 112);
static_assert(wellFormed(interfaceTexts) && wellFormed(categoryNames),
              "every Greek text has one row, and its English text the same placeholders in the same order");
static_assert(disjoint(), "no category name is a user-interface text");

platform::Translator &translator()
{
    static platform::Translator translator({interfaceTexts, categoryNames});
    return translator;
}

} // namespace

QString appLangCode(AppLang lang)
{
    return lang == AppLang::en ? u"en"_s : u"el"_s;
}

QString appLangLabel(AppLang lang)
{
    return lang == AppLang::en ? u"English"_s : u"Ελληνικά"_s;
}

AppLang parseAppLang(const QString &code)
{
    return code == u"en" ? AppLang::en : AppLang::el;
}

AppLang I18n::lang()
{
    return isEnglish() ? AppLang::en : AppLang::el;
}

void I18n::setLang(AppLang lang)
{
    translator().setEnglish(lang == AppLang::en);
}

bool I18n::isEnglish()
{
    return translator().isEnglish();
}

QString I18n::intlLocale()
{
    return appLangCode(lang());
}

platform::Translator &I18n::language()
{
    return translator();
}

QString tr(const QString &text)
{
    return translator().lookup(text);
}

QString trf(const QString &text, const QStringList &args)
{
    return translator().lookupFilled(text, {args.cbegin(), args.cend()});
}

QString trn(qint64 count, const QString &one, const QString &many, const QStringList &args)
{
    return translator().lookupCounted(count, one, many, {args.cbegin(), args.cend()});
}

} // namespace prospecting
