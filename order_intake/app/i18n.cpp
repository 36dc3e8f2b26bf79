#include "order_intake/app/i18n.h"

#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>


using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

struct Translation
{
    QStringView greek;
    QStringView english;
};

// Greek source text -> English text, with the same placeholders. Keys are the
// exact texts the code passes (punctuation and line breaks included).
constexpr Translation translations[] = {
    {u"Εισερχόμενα", u"Inbox"},
    {u"Ρυθμίσεις", u"Settings"},
    {u"Είδη", u"Items"},
    {u"Πελάτες", u"Customers"},
    {u"Τεμάχια ανά κιβώτιο", u"Pieces per box"},
    {u"Αποστολή Excel στο γραφείο", u"Send Excel to office"},
    {u"Εξαγωγή Excel", u"Export Excel"},
    {u"Γράψτε το όνομα του πελάτη.", u"Enter the customer name."},
    {u"Σφάλμα: {0}", u"Error: {0}"},
    {u"Αποθηκεύτηκε: {0}", u"Saved: {0}"},
    {u"πριν {0} ημέρες", u"{0} days ago"},
    {u"σήμερα", u"today"},
    {u"χθες", u"yesterday"},
    {u"Δε", u"Mon"},
    {u"Τρ", u"Tue"},
    {u"Τε", u"Wed"},
    {u"Πε", u"Thu"},
    {u"Πα", u"Fri"},
    {u"Σα", u"Sat"},
    {u"Κυ", u"Sun"},
    {u"ΚΙΒ", u"BOX"},
    {u"ΤΕΜ", u"PCS"},
    {u"ΑΦΜ", u"Tax ID"},
    // Shared screen elements, pickers and their help texts.
    {u"τώρα", u"now"},
    {u"στάλθηκε", u"sent"},
    {u"όχι παραγγελία", u"not an order"},
    {u"{0} έλεγχος", u"{0} to check"},
    {u"νέα", u"new"},
    {u"Γλώσσα εφαρμογής", u"App language"},
    {u"Η γλώσσα δεν αποθηκεύτηκε. Δοκιμάστε ξανά.", u"The language was not saved. Please try again."},
    {u"Όνομα ή κωδικός είδους", u"Item name or code"},
    {u"Καθαρισμός αναζήτησης", u"Clear search"},
    {u"Πίσω", u"Back"},
    {u"{0} τεμ/κιβ", u"{0} pcs/box"},
    {u"Γραμμές που δεν είναι είδη ({0})", u"Lines that are not items ({0})"},
    {u"Καμία. Πατήστε μια κόκκινη γραμμή του email → «Δεν είναι είδος».",
     u"None. Tap a red line of the email → “Not an item”."},
    {u"Κλείσιμο", u"Close"},
    {u"Ποιου πελάτη την προηγούμενη παραγγελία;", u"Whose previous order?"},
    {u"{0}τελευταία {1}/{2} · {3} είδη", u"{0}last {1}/{2} · {3} items"},
    {u"Δεν υπάρχει ακόμα παραγγελία που να στάλθηκε από αυτή τη συσκευή. Μόλις στείλετε την πρώτη παραγγελία "
     u"ενός πελάτη, θα μπορείτε να την επαναλάβετε από εδώ.",
     u"No order has been sent from this device yet. Once you send a customer's first order, you can repeat it "
     u"from here."},
    {u"Στο Pylon", u"To Pylon"},
    {u"Προσθήκη είδους", u"Add item"},
    {u"Αλλαγή είδους", u"Change item"},
    {u"Διαγραφή", u"Delete"},
    {u"Διαγραφή σάρωσης", u"Delete scan"},
    {u"Συνέχεια", u"Continue"},
    {u"Επιλογή", u"Select"},
    {u"Περισσότερα", u"More"},
    {u"Έλεγχος", u"Check"},
    {u"Νέα παραγγελία", u"New order"},
    {u"Στατιστικά", u"Statistics"},
    {u"Βοηθός", u"Assistant"},
    {u"Ανανέωση", u"Refresh"},
    {u"Τέλος", u"Done"},
    {u"Ενημέρωση", u"Update"},
    {u"Αργότερα", u"Later"},
    {u"Αποθήκευση", u"Save"},
    {u"Αντιγραφή", u"Copy"},
    {u"Αφαίρεση", u"Remove"},
    {u"Άκυρο", u"Cancel"},
    {u"Ιστορικό πελάτη", u"Customer history"},
    {u"Διάλεξε είδος…", u"Pick item…"},
    {u"Δεν είναι είδος", u"Not an item"},
    {u"Ξανά την προηγούμενη", u"Repeat the last one"},
    {u"Λίστα συλλογής", u"Picking list"},
    {u"Εκτύπωση", u"Print"},
    {u"Κοινοποίηση", u"Share"},
    {u"Φτιάχνει το Excel της παραγγελίας και το στέλνει στο email του γραφείου.",
     u"Builds the order's Excel file and sends it to the office email."},
    {u"Αποθηκεύει το Excel της παραγγελίας στον φάκελο των Excel (Ρυθμίσεις).",
     u"Saves the order's Excel file in the Excel folder (Settings)."},
    {u"Περνά την παραγγελία κατευθείαν στο Pylon, χωρίς Excel.", u"Enters the order straight into Pylon, without Excel."},
    {u"Προσθέτει ένα είδος που λείπει, με αναζήτηση στον κατάλογο.",
     u"Adds a missing item by searching the catalogue."},
    {u"Αλλάζει το είδος της επιλεγμένης γραμμής. Η εφαρμογή το θυμάται για την επόμενη φορά.",
     u"Changes the item of the selected line. The app remembers it for next time."},
    {u"Σβήνει το επιλεγμένο.", u"Deletes the selection."},
    {u"Σβήνει τη φωτογραφία, το PDF ή το μήνυμα από τη λίστα.", u"Removes the photo, PDF or message from the list."},
    {u"Συνεχίζει με αυτή την επιλογή.", u"Continues with this choice."},
    {u"Ελέγχει ότι η σύνδεση ή η ρύθμιση δουλεύει.", u"Checks that the connection or setting works."},
    {u"Παραγγελία χωρίς email: φωτογραφία, PDF, κείμενο από Viber ή φωνή.",
     u"An order without email: photo, PDF, text from Viber or voice."},
    {u"Ξαναδιαβάζει τα email τώρα.", u"Reads the emails again now."},
    {u"Αποθηκεύει τις ρυθμίσεις.", u"Saves the settings."},
    {u"Αντιγράφει στο πρόχειρο.", u"Copies to the clipboard."},
    {u"Αφαιρεί το αρχείο από την εφαρμογή.", u"Removes the file from the app."},
    {u"Κλείνει χωρίς να κάνει τίποτα.", u"Closes without doing anything."},
    {u"Οι παραγγελίες του πελάτη, τι παίρνει συνήθως και κάθε πότε παραγγέλνει.",
     u"The customer's orders, what they usually take and how often they order."},
    {u"Ψάχνετε το είδος στον κατάλογο· μπαίνει στην παραγγελία και η εφαρμογή το θυμάται.",
     u"Search the catalogue for the item; it goes into the order and the app remembers it."},
    {u"Η γραμμή (π.χ. διεύθυνση) δεν θα ξαναβγεί κόκκινη, σε κανένα email.",
     u"The line (e.g. an address) will not show red again, in any email."},
    {u"Νέα παραγγελία με τα ίδια είδη και ποσότητες με την τελευταία του πελάτη. Αλλάζετε ό,τι θέλετε.",
     u"A new order with the same items and quantities as the customer's last one. Change whatever you like."},
    // The help and the order assistant.
    {u"Άνοιγμα ρυθμίσεων", u"Open settings"},
    {u"Άνοιγμα στατιστικών", u"Open statistics"},
    {u"Άνοιγμα λίστας συλλογής", u"Open picking list"},
    {u"Ο Βοηθός AI δεν είναι ενεργός (Ρυθμίσεις → AI). Μέχρι τότε απαντώ σε ερωτήσεις για τη χρήση της εφαρμογής.",
     u"The AI assistant is not on (Settings → AI). Until then I answer questions about using the app."},
    {u"Βοηθός AI", u"AI assistant"},
    {u"Νέα συνομιλία", u"New conversation"},
    {u"Νέα συνομιλία.", u"New conversation."},
    {u"Σκέφτεται… {0}″", u"Thinking… {0}″"},
    {u"Ρωτήστε για την παραγγελία, τα είδη ή τα email", u"Ask about the order, the items or the emails"},
    {u"Αποστολή στον βοηθό", u"Send to the assistant"},
    {u"Επιβεβαίωση αλλαγών", u"Confirm changes"},
    {u"Γεια σας! Μπορώ να βρω είδη, να διορθώσω την ανοιχτή παραγγελία ή να απαντήσω για τα email.\n"
     u"Π.χ. «το passion είναι σιρόπι Giffard», «κάνε τη γραμμή 2 τρία κιβώτια», «ποιες παραγγελίες δεν έχω στείλει;»",
     u"Hello! I can find items, correct the open order or answer about the emails.\n"
     u"E.g. \"passion is Giffard syrup\", \"make line 2 three cases\", \"which orders have I not sent?\""},
    {u"Λείπει το κλειδί API: Ρυθμίσεις → AI.", u"The API key is missing: Settings → AI."},
    {u"Τι στάλθηκε στο AI", u"What was sent to AI"},
    {u"Απόρρητο", u"Privacy"},
    {u"Η εταιρεία επιτρέπει μόνο τοπικό AI: τίποτα δεν στέλνεται στο internet.",
     u"The company allows local AI only: nothing is sent to the internet."},
    {u"Πριν φύγει κείμενο του βοηθού προς AI στο internet, κρύβονται email, τηλέφωνα, ΑΦΜ, IBAN, ταχυδρομικοί "
     u"κώδικες και διευθύνσεις, και τα ονόματα πελατών και αποστολέων γίνονται ψευδώνυμα («Πελάτης 1»). Ο βοηθός "
     u"βλέπει τις γραμμές της ανοιχτής παραγγελίας και, όταν τα ζητήσει, τη λίστα και το κείμενο των email, με τα "
     u"ίδια στοιχεία κρυμμένα. Οι φωτογραφίες φεύγουν χωρίς στοιχεία τοποθεσίας και συσκευής· ό,τι είναι γραμμένο "
     u"πάνω τους, όπως και τα PDF, φεύγει όπως είναι.",
     u"Before any text of the assistant goes to AI on the internet, emails, phone numbers, VAT numbers, IBANs, "
     u"postal codes and addresses are hidden, and the names of customers and senders become aliases "
     u"(\"Customer 1\"). The assistant sees the lines of the open order and, when it asks for them, the list and "
     u"the text of the emails, with the same details hidden. Photos leave without location and device details; "
     u"what is written on them, like PDF files, is sent as it is."},
    {u"Κείμενο", u"Text"},
    {u"Δεν έχει σταλεί τίποτα σε AI στο internet.", u"Nothing has been sent to AI on the internet."},
    {u"{0} · {1} · {2} χαρακτήρες", u"{0} · {1} · {2} characters"},
    // The order review page, its row editor and the desk item picker.
    {u"Διαλέξτε πρώτα μια γραμμή του πίνακα.", u"Select a line of the table first."},
    {u"Κιβώτια", u"Boxes"},
    {u"Τεμάχια", u"Pieces"},
    {u"Πόσα τεμάχια έχει ένα κιβώτιο;", u"How many pieces are in a box?"},
    {u"1 γραμμή του email (κόκκινη) μοιάζει με είδος αλλά δεν πέρασε",
     u"1 email line (red) looks like an item but was not added"},
    {u"{0} γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν",
     u"{0} email lines (red) look like items but were not added"},
    {u"Μπαίνει στην παραγγελία και η εφαρμογή το μαθαίνει", u"It goes into the order and the app learns it"},
    {u"Π.χ. διεύθυνση ή υπογραφή: δεν θα ξαναβγεί κόκκινη, σε κανένα email",
     u"E.g. an address or a signature: it will not show red again, in any email"},
    {u"Η γραμμή δεν θα ξαναβγεί κόκκινη.", u"The line will not show red again."},
    {u"Αναίρεση", u"Undo"},
    {u"ανενεργό", u"inactive"},
    {u"Το είδος είναι ανενεργό στον κατάλογο του ERP: μάλλον δεν υπάρχει πια.",
     u"The item is inactive in the ERP catalogue: it probably no longer exists."},
    {u"Αλλαγή σε {0} {1} (ενεργό)", u"Change to {0} {1} (active)"},
    {u"Γράψε τα προϊόντα", u"Write the products"},
    {u"Ένα προϊόν ανά γραμμή, με ποσότητα.\nπ.χ. 2 κιβώτια νερό 500ml",
     u"One product per line, with its quantity.\ne.g. 2 boxes water 500ml"},
    {u"Ακύρωση", u"Cancel"},
    {u"Αντιστοίχιση με κατάλογο", u"Match with catalogue"},
    {u"Προϊόντα", u"Products"},
    {u"Η αναγνώριση των προϊόντων δεν ολοκληρώθηκε. Ελέγξτε ότι ο κατάλογος ειδών είναι φορτωμένος "
     u"(Ρυθμίσεις → Κατάλογος).",
     u"The products could not be recognised. Check that the item catalogue is loaded (Settings → Catalogue)."},
    {u"Να σβηστεί αυτή η φωτογραφία/μήνυμα από την εφαρμογή;\n\nΟι διορθώσεις που έχει μάθει η εφαρμογή δεν "
     u"χάνονται.",
     u"Delete this photo/message from the app?\n\nThe corrections the app has learned are kept."},
    {u"Ανάγνωση email και συνημμένων…", u"Reading the email and its attachments…"},
    {u"Το email δεν διαβάστηκε:\n\n{0}", u"The email could not be read:\n\n{0}"},
    {u"Ο πελάτης έγραψε: «{0}»", u"The customer wrote: “{0}”"},
    {u"Ποσότητα", u"Quantity"},
    {u"Σωστό", u"Correct"},
    {u"Επιλογή είδους", u"Choose an item"},
    {u"Αναζήτηση (όνομα ή κωδικός)", u"Search (name or code)"},
    {u"και ανενεργά", u"also inactive"},
    {u"Κωδικός", u"Code"},
    {u"Όνομα", u"Name"},
    {u"Βοηθ. κωδικός", u"Aux. code"},
    {u"Προμηθευτής", u"Supplier"},
    {u"{0} είδη{1}", u"{0} items{1}"},
    {u" (και ανενεργά)", u" (inactive included)"},
    // The order page's pre-send checks and sending, and its header.
    {u"{0} {1} ελεγχθεί (κίτρινες).", u"{0} {1} checked (yellow)."},
    {u"γραμμή δεν έχει", u"line has not been"},
    {u"γραμμές δεν έχουν", u"lines have not been"},
    {u"{0} {1} ανενεργά στον κατάλογο (μάλλον δεν υπάρχουν πια).",
     u"{0} {1} inactive in the catalogue (probably no longer available)."},
    {u"είδος είναι", u"item is"},
    {u"είδη είναι", u"items are"},
    {u"{0} στην παραγγελία:\n{1}{2}", u"{0} in the order:\n{1}{2}"},
    {u"Να συνεχίσω έτσι κι αλλιώς;", u"Continue anyway?"},
    {u"Επιστρέφει στην παραγγελία για έλεγχο.", u"Goes back to the order to check it."},
    {u"Μοιάζει με παραγγελία που έχει σταλεί", u"This looks like an order already sent"},
    {u"Για τον πελάτη «{0}» στάλθηκε {1} {2} ({3}) παραγγελία με τα ίδια είδη (ταιριάζουν {4} από {5}):\n\n{6}{7}"
     u"\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές (π.χ. και με email και με Viber);",
     u"An order with the same items was sent for the customer “{0}” {1} {2} ({3}) ({4} of {5} match):\n\n{6}{7}"
     u"\n\nDid the same order arrive twice (e.g. by email and by Viber)?"},
    {u"Αποστολή κι έτσι", u"Send anyway"},
    {u"Αποστολή", u"Send"},
    {u"Εξαγωγή", u"Export"},
    {u"Φωνή", u"Voice"},
    {u"Viber / μήνυμα", u"Viber / message"},
    {u"Σαρωμένο PDF", u"Scanned PDF"},
    {u"Φωτογραφία", u"Photo"},
    {u"Ορίστε πρώτα το email του γραφείου: Ρυθμίσεις → Αποστολή στο γραφείο.",
     u"Set the office email first: Settings → Send to office."},
    {u"Αυτόματη αποστολή", u"Automatic sending"},
    {u"Στάλθηκε στο γραφείο ({0}).", u"Sent to the office ({0})."},
    {u"Δεν στάλθηκε απευθείας ({0}). Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα email: στείλτε το από εκεί.",
     u"It was not sent directly ({0}). The order opened in a new message in the email program: send it from there."},
    {u"Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα email: στείλτε το από εκεί.",
     u"The order opened in a new message in the email program: send it from there."},
    {u"Δεν στάλθηκε απευθείας ({0}) ούτε άνοιξε πρόγραμμα email: το Excel της παραγγελίας δόθηκε για κοινοποίηση. "
     u"Στείλτε το από εκεί.",
     u"It was not sent directly ({0}) and no email program opened: the order's Excel file was handed on for "
     u"sharing. Send it from there."},
    {u"Το Excel της παραγγελίας δόθηκε για κοινοποίηση.", u"The order's Excel file was handed on for sharing."},
    {u"Δεν άνοιξε πρόγραμμα email: το Excel της παραγγελίας δόθηκε για κοινοποίηση. Στείλτε το από εκεί.",
     u"No email program opened: the order's Excel file was handed on for sharing. Send it from there."},
    {u"Η παραγγελία καταχωρήθηκε στο Pylon.\n\n{0}", u"The order was entered in Pylon.\n\n{0}"},
    {u"ΑΦΜ πελάτη", u"Customer tax ID"},
    {u"Το Pylon βρίσκει τον πελάτη «{0}» από το ΑΦΜ", u"Pylon finds the customer “{0}” by the tax ID"},
    {u"Πελάτης", u"Customer"},
    {u"Γράψτε για αναζήτηση", u"Type to search"},
    {u"Όνομα ή κωδικός πελάτη", u"Customer name or code"},
    {u"✔ αποθηκεύτηκε για αυτό το email", u"✔ saved for this email"},
    {u"✔ ορίστηκε", u"✔ set"},
    {u"Αλλαγή πελάτη", u"Change customer"},
    {u"Με τον πελάτη «{0}» οι γραμμές αντιστοιχίζονται ξανά από το email και χάνονται οι αλλαγές που κάνατε σε "
     u"αυτές.\n\nΝα γίνει νέα αντιστοίχιση ή να μείνουν οι γραμμές όπως είναι;",
     u"With the customer “{0}” the lines are matched again from the email and the changes you made to them are "
     u"lost.\n\nMatch them again, or keep the lines as they are?"},
    {u"Κράτα τις γραμμές", u"Keep the lines"},
    {u"Νέα αντιστοίχιση", u"Match again"},
    {u"Οι γραμμές δεν αντιστοιχίστηκαν ξανά για τον νέο πελάτη: {0}",
     u"The lines were not matched again for the new customer: {0}"},
    {u"Παράδοση: —", u"Delivery: —"},
    {u"Παράδοση: {0}", u"Delivery: {0}"},
    {u"Δεν γράφει ημερομηνία παράδοσης. Πατήστε για να την ορίσετε.",
     u"No delivery date is given. Tap to set one."},
    {u"Από το email: «{0}». Πατήστε για αλλαγή.", u"From the email: “{0}”. Tap to change."},
    {u"Ορίστηκε από εσάς. Πατήστε για αλλαγή.", u"Set by you. Tap to change."},
    {u"Ημερομηνία παράδοσης", u"Delivery date"},
    {u"Χωρίς ημερομηνία", u"No date"},
    // Greek verb endings appended to a translated stem.
    {u"ει", u""},
    {u"ουν", u""},
};

const QHash<QStringView, QStringView> &englishOf()
{
    static const QHash<QStringView, QStringView> table = [] {
        QHash<QStringView, QStringView> hash;
        for (const Translation &row : translations)
            hash.insert(row.greek, row.english);
        return hash;
    }();
    return table;
}

} // namespace

OrderI18n &OrderI18n::instance()
{
    static OrderI18n i18n;
    return i18n;
}

QString OrderI18n::language()
{
    return instance().m_english ? u"en"_s : u"el"_s;
}

QString OrderI18n::use(QStringView language)
{
    const bool english = language == u"en";
    if (instance().m_english.exchange(english) != english)
        Q_EMIT instance().changed();
    return normalise(language);
}

QString OrderI18n::normalise(QStringView language)
{
    return language == u"en" ? u"en"_s : u"el"_s;
}

QString OrderI18n::translate(const QString &text)
{
    if (!instance().m_english)
        return text;
    const auto it = englishOf().constFind(text);
    return it == englishOf().cend() ? text : it->toString();
}

QString OrderI18n::originalLabel(const QString &label)
{
    if (!instance().m_english)
        return label;
    for (const Translation &row : translations) {
        if (row.english == label)
            return row.greek.toString();
    }
    return label;
}

QString tr(const QString &text)
{
    return OrderI18n::translate(text);
}

QString trf(const QString &text, const QList<std::optional<QString>> &args)
{
    static const QRegularExpression placeholder = platform::ecmaRegex(uR"(\{(\d+)\})");
    return platform::replaceMatches(tr(text), placeholder, [&args](const QRegularExpressionMatch &match) {
        bool ok = false;
        const qsizetype index = match.capturedView(1).toLongLong(&ok);
        if (!ok || index >= args.size())
            return match.captured(0);
        return args.at(index).value_or(QString());
    });
}

} // namespace order_intake
