/*
 * Shows the application's texts in Greek or English and lets the language change while it runs.
 * The Greek text in the code is also the key of its translation: a constant table pairs Greek with
 * English, and a hash built from it on the first English lookup answers exact matches. One atomic
 * flag holds the current language; use() sets it and announces a change, and translate() reads it
 * at each call. trf() translates a template through tr() before it fills the numbered
 * placeholders, so keys stay free of run-time values. originalLabel() goes from English back to
 * the Greek key.
 */
#include "order_intake/app/i18n.h"

#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>


using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// One row of the table below. When a Greek text in the code is reworded, its row has to change
// with it: the lookup then misses and the Greek text appears in the English interface, without any
// error. The order of rows matters in two ways. If a Greek text stood in two rows, the later one
// would win in the hash, while for an English text shared by several rows originalLabel() returns
// the Greek of the earliest.
struct Translation
{
    // The lookup key, compared character by character: a differing accent, blank, line break or
    // kind of quotation mark is a different key. The view points into a string literal, which
    // lives as long as the program, so neither the table nor the hash built from it owns or copies
    // any characters.
    QStringView greek;
    // May be empty, and that is a real translation: the Greek verb endings "ει" and "ουν" at the
    // end of the table have no English counterpart and must vanish from the composed word.
    // Placeholder numbers have to match those of the Greek text, because trf() fills both
    // languages from the same argument list; their order in the sentence is free.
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
    // The desktop main window.
    {u"Παραγγελίες", u"Orders"},
    {u"Παραγγελίες από email", u"Orders from email"},
    {u"Να ανοίγει μόνο με το ποντίκι", u"Open only on hover"},
    {u"Να μένει μόνιμα ανοιχτό", u"Keep open"},
    {u"Τα email και οι σαρώσεις με παραγγελίες.", u"The emails and scans with orders."},
    {u"Παραγγελία χωρίς email: σαρωτής, φωτογραφία, PDF ή κείμενο από Viber.",
     u"An order without email: scanner, photo, PDF or text from Viber."},
    {u"Βοήθεια", u"Help"},
    {u"Βοηθός εφαρμογής, απομακρυσμένη βοήθεια, αναφορά προβλήματος, ενημερώσεις.",
     u"App assistant, remote help, problem report, updates."},
    {u"Νέα έκδοση {0}", u"New version {0}"},
    {u"Σκούρο θέμα", u"Dark theme"},
    {u"Ανοιχτό θέμα", u"Light theme"},
    {u"Αλλάζει ανάμεσα σε ανοιχτό και σκούρο θέμα.", u"Switches between the light and the dark theme."},
    {u"Από Prospira…", u"From Prospira…"},
    {u"Ξανά την προηγούμενη…", u"Repeat the last one…"},
    {u"Από σαρωτή…", u"From scanner…"},
    {u"Από αρχείο (φωτογραφία ή PDF)…", u"From file (photo or PDF)…"},
    {u"Επικόλληση παραγγελίας (Viber, WhatsApp…)", u"Paste order (Viber, WhatsApp…)"},
    {u"Διαγραφή επιλεγμένης σάρωσης", u"Delete selected scan"},
    {u"Βοηθός εφαρμογής (ερωτήσεις)…", u"App assistant (questions)…"},
    {u"Ζητήστε βοήθεια (απομακρυσμένα)…", u"Ask for help (remote)…"},
    {u"Αναφορά προβλήματος…", u"Report a problem…"},
    {u"Έλεγχος για ενημερώσεις…", u"Check for updates…"},
    {u"Σχετικά με το Tallibo", u"About Tallibo"},
    {u"Σαρώνει χειρόγραφη ή τυπωμένη παραγγελία από τον σαρωτή και τη διαβάζει με AI.",
     u"Scans a handwritten or printed order from the scanner and reads it with AI."},
    {u"Διαλέξτε φωτογραφία ή σαρωμένο PDF παραγγελίας από τον υπολογιστή.",
     u"Choose a photo or scanned PDF of an order from the computer."},
    {u"Επικολλά κείμενο παραγγελίας που αντιγράψατε από Viber, WhatsApp ή SMS.",
     u"Pastes order text you copied from Viber, WhatsApp or SMS."},
    {u"Σβήνει τη σάρωση ή το μήνυμα που είναι επιλεγμένο στη λίστα.",
     u"Deletes the scan or message selected in the list."},
    {u"Ο τεχνικός βλέπει την οθόνη σας από μακριά, με τη «Γρήγορη βοήθεια» των Windows.",
     u"The technician sees your screen remotely, with Windows “Quick Assist”."},
    {u"Στέλνει στον προμηθευτή περιγραφή του προβλήματος, χωρίς κωδικούς πρόσβασης.",
     u"Sends the supplier a description of the problem, without passwords."},
    {u"Ελέγχει αν υπάρχει νέα έκδοση του Tallibo.", u"Checks whether there is a new version of Tallibo."},
    {u"Ό,τι έφυγε προς AI στο internet, όπως ακριβώς έφυγε: χωρίς email, τηλέφωνα, ΑΦΜ και με ψευδώνυμα.",
     u"Whatever went to AI on the internet, exactly as it left: without emails, phones, VAT numbers and with "
     u"aliases."},
    {u"Κατεβάζει και εγκαθιστά τη νέα έκδοση. Ρυθμίσεις και δεδομένα μένουν.",
     u"Downloads and installs the new version. Settings and data stay."},
    {u"Ανοίγει τη «Γρήγορη βοήθεια» των Windows, για να δει ο τεχνικός την οθόνη σας.",
     u"Opens Windows “Quick Assist” so that the technician can see your screen."},
    {u"Ετοιμάζει email με την αναφορά του προβλήματος (χωρίς κωδικούς πρόσβασης).",
     u"Prepares an email with the problem report (without passwords)."},
    {u"Ο Βοηθός AI δεν είναι ενεργός (⚙ Ρυθμίσεις → AI). Μέχρι τότε απαντώ σε ερωτήσεις για τη χρήση της εφαρμογής.",
     u"The AI assistant is not on (⚙ Settings → AI). Until then I answer questions about using the app."},
    {u"Αναζήτηση πελάτη, email ή θέματος", u"Search customer, email or subject"},
    {u"Από πόσες ημέρες πίσω διαβάζονται τα email.", u"How many days back emails are read."},
    {u"ημέρα", u"day"},
    {u"ημέρες", u"days"},
    {u"Μόνο παραγγελίες", u"Only orders"},
    {u"Κρύβει τα email που δεν είναι παραγγελίες (π.χ. newsletter).",
     u"Hides emails that are not orders (e.g. newsletters)."},
    {u"ανανέωση {0}", u"refreshed {0}"},
    {u"νέο", u"new"},
    {u"{0} · τελευταίες {1} {2}", u"{0} · last {1} {2}"},
    {u"Κανένα email", u"No emails"},
    {u"Ανανέωση email", u"Refresh emails"},
    {u"προς αποστολή", u"to send"},
    {u"Παραγγελίες στη λίστα που δεν έχουν σταλεί ακόμα.", u"Orders in the list not sent yet."},
    {u"στάλθηκαν σήμερα", u"sent today"},
    {u"Παραγγελίες που έφυγαν σήμερα (Excel, email, Pylon).", u"Orders that left today (Excel, email, Pylon)."},
    {u"γραμμές θέλουν έλεγχο", u"lines need checking"},
    {u"Κίτρινες γραμμές στην ανοιχτή παραγγελία.", u"Yellow lines in the open order."},
    {u"αυτόματη αναγνώριση (30 ημέρες)", u"automatic recognition (30 days)"},
    {u"Πόσες γραμμές αναγνωρίστηκαν χωρίς διόρθωση τις τελευταίες 30 ημέρες.",
     u"How many lines were recognised without correction in the last 30 days."},
    {u"Ανάγνωση email…", u"Reading emails…"},
    {u"{0} είδη βρέθηκαν{1}{2}", u"{0} items found{1}{2}"},
    {u" — {0} {1} έλεγχο (κίτρινα)", u" — {0} {1} checking (yellow)"},
    {u"θέλει", u"needs"},
    {u"θέλουν", u"need"},
    {u" — {0} {1} του email δεν πέρασαν (κόκκινες)", u" — {0} email {1} did not go through (red)"},
    {u"γραμμή", u"line"},
    {u"γραμμές", u"lines"},
    {u"είδη στον κατάλογο", u"items in catalogue"},
    {u"Ξεκινήστε: ορίστε τον κατάλογο ειδών του ERP και τον λογαριασμό email σας",
     u"Get started: set your ERP item catalogue and your email account"},
    {u"Διαλέξτε ένα email από τα αριστερά\nή «Νέα παραγγελία» για φωτογραφία ή μήνυμα Viber",
     u"Choose an email on the left\nor “New order” for a photo or Viber message"},
    {u"Φωτογραφία ή PDF", u"Photo or PDF"},
    {u"Δεν διαβάστηκε το αρχείο {0}.", u"The file {0} could not be read."},
    {u"Το αρχείο είναι πολύ μεγάλο (πάνω από 100 MB).", u"The file is too large (over 100 MB)."},
    {u"Η ανάγνωση φωτογραφιών και σαρώσεων γίνεται με AI.\n\nΕνεργοποιήστε την στις ⚙ Ρυθμίσεις → AI («Ανάγνωση "
     u"χειρόγραφων»).",
     u"Photos and scans are read with AI.\n\nTurn it on in ⚙ Settings → AI (“Read handwriting”)."},
    {u"Σάρωση", u"Scan"},
    {u"Επικόλληση παραγγελίας", u"Paste order"},
    {u"Το πρόχειρο είναι άδειο.\n\nΣτο Viber (ή WhatsApp κ.λπ.) επιλέξτε το μήνυμα, πατήστε Ctrl+C και ξαναδοκιμάστε.",
     u"The clipboard is empty.\n\nIn Viber (or WhatsApp etc.) select the message, press Ctrl+C and try again."},
    {u"Διαλέξτε πρώτα μια σάρωση ή ένα μήνυμα (📷 / 💬) από τη λίστα.",
     u"First choose a scan or a message (📷 / 💬) from the list."},
    {u"Να σβηστεί «{0}»;\n\nΟι διορθώσεις που έχει μάθει η εφαρμογή δεν χάνονται.",
     u"Delete “{0}”?\n\nThe corrections the app has learned are not lost."},
    {u"Σβήστηκε η σάρωση «{0}».", u"The scan “{0}” was deleted."},
    {u"Αναφορά προβλήματος", u"Problem report"},
    {u"Περιγράψτε σύντομα τι συνέβη (προαιρετικό)", u"Briefly describe what happened (optional)"},
    {u"Δημιουργία αναφοράς", u"Create report"},
    {u"Ετοιμάστηκε email προς τον προμηθευτή με την αναφορά συνημμένη. Ελέγξτε το και πατήστε «Αποστολή».",
     u"An email to the supplier with the report attached is ready. Check it and press “Send”."},
    {u"Η αναφορά αποθηκεύτηκε στην Επιφάνεια εργασίας ({0}).\nΣτείλτε τη στον προμηθευτή σας.",
     u"The report was saved on the Desktop ({0}).\nSend it to your supplier."},
    {u"{0}\n\nΔεν περιέχει κωδικούς πρόσβασης ή κλειδιά.", u"{0}\n\nIt contains no passwords or keys."},
    {u"Δεν δημιουργήθηκε η αναφορά:\n{0}", u"The report was not created:\n{0}"},
    {u"Ζητήστε βοήθεια", u"Ask for help"},
    {u"Απομακρυσμένη βοήθεια", u"Remote help"},
    {u"1.  Τηλεφωνήστε στον προμηθευτή και πατήστε «Άνοιγμα Γρήγορης Βοήθειας».\n2.  Ο τεχνικός θα σας πει έναν "
     u"κωδικό 6 χαρακτήρων: γράψτε τον στο «Κωδικός από τον βοηθό».\n3.  Πατήστε «Να επιτρέπεται» για να δει την "
     u"οθόνη σας. Μπορείτε να διακόψετε όποτε θέλετε.",
     u"1.  Call the supplier and press “Open Quick Assist”.\n2.  The technician will tell you a 6-character code: "
     u"enter it in “Code from assistant”.\n3.  Press “Allow” so they can see your screen. You can stop at any "
     u"time."},
    {u"Tallibo {0}  ·  Λογαριασμός Corvana {1}", u"Tallibo {0}  ·  Corvana account {1}"},
    {u"Άνοιγμα Γρήγορης Βοήθειας", u"Open Quick Assist"},
    {u"Tallibo {0} (έκδοση Windows)", u"Tallibo {0} (Windows edition)"},
    {u"Λογαριασμός Corvana: {0}", u"Corvana account: {0}"},
    {u"Αυτή η λειτουργία δεν είναι διαθέσιμη σε αυτό το σύστημα.", u"This feature is not available on this system."},
    // The help and the order assistant.
    {u"διαβάζω την παραγγελία", u"reading the order"},
    {u"ψάχνω στον κατάλογο", u"searching the catalogue"},
    {u"αλλάζω είδος", u"changing an item"},
    {u"αλλάζω ποσότητα", u"changing a quantity"},
    {u"προσθέτω είδος", u"adding an item"},
    {u"διαγράφω γραμμή", u"deleting a line"},
    {u"κοιτάζω τα email", u"looking at the emails"},
    {u"διαβάζω email", u"reading an email"},
    {u"ανοίγω email", u"opening an email"},
    {u"Καμία αλλαγή στην παραγγελία.", u"No change to the order."},
    {u"Αλλαγές που έγιναν:", u"Changes made:"},
    {u"Ο βοηθός δεν μπορεί να απαντήσει σε αυτό.", u"The assistant cannot answer that."},
    {u"(χωρίς απάντηση)", u"(no answer)"},
    {u"Η ερώτηση χρειάστηκε πάρα πολλά βήματα. Δοκιμάστε να τη χωρίσετε σε μικρότερες.",
     u"The question took too many steps. Try splitting it into smaller ones."},
    {u"Η εταιρεία επιτρέπει μόνο τοπικό AI (χωρίς internet): Ρυθμίσεις → AI → Τοπικό AI.",
     u"The company allows local AI only (no internet): Settings → AI → Local AI."},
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
    // The settings.
    {u"AI (προαιρετικό)", u"AI (optional)"},
    {u"AI στο internet: καλύτερη ακρίβεια, με κλειδί API του παρόχου που θα διαλέξετε", u"Online AI: better accuracy, with an API key of the provider you choose"},
    {u"Alias Βάσης", u"Database alias"},
    {u"Domains που στέλνουν για πολλούς πελάτες (πωλητές, αποθήκη), χωρισμένα με κόμμα, π.χ. etaireia.gr, apothiki-etaireias.gr. Από αυτά δεν «μαθαίνει» πελάτη ανά email.", u"Domains that send for many customers (sales people, warehouse), separated by commas, e.g. etaireia.gr, apothiki-etaireias.gr. No customer is “learned” per address from these."},
    {u"IMAP (Gmail, Yahoo, iCloud, εταιρικό email…)", u"IMAP (Gmail, Yahoo, iCloud, company e-mail…)"},
    {u"Microsoft 365 / Outlook.com (νέο Outlook, Hotmail)", u"Microsoft 365 / Outlook.com (new Outlook, Hotmail)"},
    {u"Outlook (κλασικός, εγκατεστημένος στον υπολογιστή)", u"Outlook (classic, installed on this computer)"},
    {u"Script ειδών", u"Items script"},
    {u"Script πελατών", u"Customers script"},
    {u"Viber / WhatsApp (προαιρετικό)", u"Viber / WhatsApp (optional)"},
    {u"Έλεγχος κλειδιού", u"Check key"},
    {u"Έλεγχος σύνδεσης", u"Check connection"},
    {u"Έλεγχος τοπικού AI", u"Check local AI"},
    {u"Έλεγχος…", u"Checking…"},
    {u"Όνομα Χρήστη", u"User name"},
    {u"Ανάγνωση χειρόγραφων: φωτογραφίες, σαρώσεις και σαρωμένα PDF", u"Read handwriting: photos, scans and scanned PDFs"},
    {u"Ανανέωση email τώρα", u"Refresh e-mail now"},
    {u"Ανοίγει η σελίδα σύνδεσης της Microsoft στον browser: η εφαρμογή δεν βλέπει τον κωδικό σας.", u"Microsoft's sign-in page opens in the browser: the application never sees your password."},
    {u"Ανοίγει η σελίδα της Microsoft στον browser…", u"Opening Microsoft's page in the browser…"},
    {u"Αντιγράφηκε", u"Copied"},
    {u"Αντιγράψτε τον τώρα: δεν θα ξαναφανεί.", u"Copy it now: it will not be shown again."},
    {u"Αποθήκευση IP", u"Save IP"},
    {u"Από τον προμηθευτή της εφαρμογής.", u"From the application's supplier."},
    {u"Βοηθός AI: συνομιλία για την παραγγελία, τα είδη και τα email", u"AI assistant: chat about the order, the items and the e-mails"},
    {u"Γίνεται και αυτόματα κάθε λεπτό.", u"Also happens automatically every minute."},
    {u"Γράψτε τον κωδικό για τον έλεγχο.", u"Type the password for the check."},
    {u"Δεν έχει γίνει σύνδεση", u"Not signed in"},
    {u"Δημόσια IP του server του Pylon", u"Public IP of the Pylon server"},
    {u"Διακομιστής IMAP", u"IMAP server"},
    {u"Διεύθυνση Server", u"Server address"},
    {u"Διεύθυνση υπηρεσίας", u"Service address"},
    {u"Διεύθυνση API", u"API address"},
    {u"Εφαρμογή", u"Application"},
    {u"Βάση (alias)", u"Database (alias)"},
    {u"Κωδικός σεναρίου API", u"API scenario code"},
    {u"Χρήστης API", u"API user"},
    {u"Ενεργοποίηση για το Pylon μου", u"Activate for my Pylon"},
    {u"Επιλογή από Outlook…", u"Choose from Outlook…"},
    {u"Εσωτερικά email", u"Internal e-mail"},
    {u"Η 1η μονάδα μέτρησης στο Pylon είναι το κιβώτιο (αλλιώς τεμάχια)", u"The first unit of measure in Pylon is the box (else pieces)"},
    {u"Η IP αποθηκεύτηκε: η σύνδεση επιτρέπεται μόνο από αυτήν.", u"IP saved: connections are allowed only from it."},
    {u"Η θύρα «{0}» δεν είναι σωστή: γράψτε έναν αριθμό από 1 έως 65535 (συνήθως 993).", u"The port “{0}” is not valid: type a number from 1 to 65535 (usually 993)."},
    {u"Η παραγγελία πηγαίνει στη βάση της Corvana για την εταιρεία σας και το Pylon τη διαβάζει μόνο του (σενάριο συνδεσιμότητας και Χρονοπρογραμματιστής). Ο πελάτης βρίσκεται από τον κωδικό του.", u"The order goes to Corvana's database for your company and Pylon reads it by itself (connectivity scenario and Scheduler). The customer is found by their code."},
    {u"Η σύνδεση έχει ρυθμιστεί από την Corvana. Για αλλαγές επικοινωνήστε μαζί μας.", u"The connection was set up by Corvana. Contact us for changes."},
    {u"Η σύνδεση επιτρέπεται μόνο από αυτή την IP.", u"Connections are allowed only from this IP."},
    {u"Η σύνδεση με το Pylon πέτυχε.", u"Connected to Pylon."},
    {u"Η σύνδεση πέτυχε: {0} φάκελοι.", u"Connected: {0} folders."},
    {u"Η υπηρεσία απαντά. Πατήστε «Αποθήκευση».", u"The service answers. Press “Save”."},
    {u"Ημέρες", u"Days"},
    {u"Θύρα", u"Port"},
    {u"Κίτρινα στη λίστα. Outlook: γίνονται διαβασμένα με κίτρινη σημαία. IMAP (Gmail κ.λπ.): γίνονται διαβασμένα. Κλειστό: η εφαρμογή δεν αλλάζει τίποτα στο email.", u"Yellow in the list. Outlook: marked read with a yellow flag. IMAP (Gmail etc.): marked read. Off: the application changes nothing in the mailbox."},
    {u"Και δεύτερο email ταυτόχρονα (Gmail, Yahoo, iCloud ή άλλο IMAP)", u"And a second mailbox at the same time (Gmail, Yahoo, iCloud or other IMAP)"},
    {u"Κατάλογος", u"Catalogue"},
    {u"Κλειδί", u"Key"},
    {u"Κλειδί API", u"API key"},
    {u"Κλειδί από {0}. Με το AI στο internet στέλνονται στον πάροχο μόνο όσα χρειάζεται κάθε λειτουργία, με χρέωση στον λογαριασμό σας. Με το τοπικό AI ή με τις επιλογές κλειστές, δεν στέλνεται τίποτα.", u"Key from {0}. With online AI only what each feature needs is sent to the provider, charged to your account. With local AI or with the options off, nothing is sent."},
    {u"Κωδικός API", u"API password"},
    {u"Λήψη από το Pylon…", u"Downloading from Pylon…"},
    {u"Λήψη ειδών και πελατών", u"Download items and customers"},
    {u"Λείπουν μοντέλα: {0} ({1})", u"Models missing: {0} ({1})"},
    {u"Λογαριασμός", u"Account"},
    {u"Νέος κωδικός", u"New password"},
    {u"Ο παλιός κωδικός σταματά να δουλεύει. Θα χρειαστεί να βάλετε τον νέο στη «Σύνδεση» του σεναρίου στο Pylon.", u"The old password stops working. You will need to enter the new one in the scenario's “Connection” in Pylon."},
    {u"Ο φάκελος (σε οποιονδήποτε λογαριασμό του Outlook) όπου έρχονται οι παραγγελίες. Χρειάζεται ο κλασικός Outlook ανοιχτός.", u"The folder (in any Outlook account) where the orders arrive. Classic Outlook must be open."},
    {u"Οι παραγγελίες που στέλνουν οι πελάτες στο WhatsApp Business ή στο Viber της εταιρείας φαίνονται μόνες τους στη λίστα, σαν email. Διεύθυνση και κλειδί δίνει ο προμηθευτής. Χωρίς αυτά: αντιγραφή του μηνύματος και «Νέα παραγγελία» → «Επικόλληση κειμένου».", u"Orders that customers send to the company's WhatsApp Business or Viber appear in the list by themselves, like e-mails. The supplier gives the address and key. Without them: copy the message and “New order” → “Paste text”."},
    {u"Πάροχος", u"Provider"},
    {u"Πάροχος AI", u"AI provider"},
    {u"Παραστατικό", u"Document"},
    {u"Πατήστε για να ενεργοποιηθεί η βάση της εταιρείας σας και να πάρετε τα στοιχεία για το σενάριο συνδεσιμότητας του Pylon.", u"Press to activate your company's database and get the values for Pylon's connectivity scenario."},
    {u"Πατήστε πρώτα «Σύνδεση με Microsoft».", u"Press “Sign in with Microsoft” first."},
    {u"Πεδίο σχολίων", u"Comments field"},
    {u"Πρώτα τοπικά: οι φωτογραφίες διαβάζονται πρώτα με το τοπικό AI και στο internet μόνο αν δεν τα καταφέρει", u"Local first: photos are read with local AI first and online only when it fails"},
    {u"Σειρά", u"Series"},
    {u"Σενάρια βάσης (μέσω Corvana)", u"Database scenarios (through Corvana)"},
    {u"Στο Pylon: Συνδεσιμότητα → Βάση Δεδομένων → Σενάρια → «Σύνδεση» (MySql):", u"In Pylon: Connectivity → Database → Scenarios → “Connection” (MySql):"},
    {u"Στο τέλος της Σύνδεσης", u"At the end of the Connection"},
    {u"Συνδεδεμένος: {0}", u"Signed in: {0}"},
    {u"Σωστό κλειδί. Μοντέλο: {0}.", u"Valid key. Model: {0}."},
    {u"Σύνδεση και φάκελοι", u"Connect and list folders"},
    {u"Σύνδεση με Microsoft", u"Sign in with Microsoft"},
    {u"Σύνδεση με Pylon (προαιρετικό)", u"Pylon connection (optional)"},
    {u"Σύνδεση του Pylon σας", u"Your Pylon's connection"},
    {u"Σύνδεση…", u"Connecting…"},
    {u"Τα email που ανοίγω να σημειώνονται με κίτρινο, και στο email μου", u"Mark the e-mails I open in yellow, in my mailbox too"},
    {u"Τα email των τελευταίων ημερών στη λίστα.", u"The e-mails of the last days in the list."},
    {u"Τα στοιχεία βγαίνουν από το Pylon: Οργάνωση → Για Προχωρημένους → Συνδεσιμότητα → API → Παράμετροι. Ο πελάτης βρίσκεται στο Pylon από το ΑΦΜ του (στήλη ΑΦΜ στο Excel πελατών).", u"The values come from Pylon: Organisation → Advanced → Connectivity → API → Parameters. The customer is found in Pylon by their VAT number (VAT column in the customers Excel)."},
    {u"Το κλειδί δεν έχει πρόσβαση σε κατάλληλο μοντέλο.", u"The key has no access to a suitable model."},
    {u"Το τοπικό AI είναι έτοιμο: {0} για φωτογραφίες, {1} για τον βοηθό.", u"Local AI is ready: {0} for photos, {1} for the assistant."},
    {u"Τοπικά στον υπολογιστή (Ollama): δωρεάν, τίποτα δεν βγαίνει στο internet", u"On this computer (Ollama): free, nothing leaves for the internet"},
    {u"Τοπικός βοηθός με «σκέψη» (πειραματικό: πιο αργός, όχι πάντα καλύτερος)", u"Local assistant with “thinking” (experimental: slower, not always better)"},
    {u"Τρόπος", u"Mode"},
    {u"Τρόπος πληρωμής", u"Payment method"},
    {u"Υποκ/μα", u"Branch"},
    {u"Φάκελος", u"Folder"},
    {u"Φάκελος παραγγελιών", u"Orders folder"},
    {u"Χωρίς λογαριασμό email", u"No e-mail account"},
    {u"κενό = ο αποθηκευμένος", u"empty = the stored one"},
    {u"κενό = το αποθηκευμένο", u"empty = the stored one"},
    {u"🔒 Η εταιρεία επιτρέπει μόνο τοπικό AI: τίποτα δεν στέλνεται στο internet.", u"🔒 Your company allows local AI only: nothing is sent to the internet."},
    {u"Χρειάζεται «κωδικός εφαρμογής»: Λογαριασμός Google → Ασφάλεια → Επαλήθευση σε 2 βήματα → Κωδικοί εφαρμογών.", u"An “app password” is needed: Google Account → Security → 2-Step Verification → App passwords."},
    {u"Χρειάζεται «κωδικός εφαρμογής» από τις ρυθμίσεις ασφαλείας του Yahoo.", u"An “app password” from Yahoo's security settings is needed."},
    {u"Χρειάζεται «κωδικός για εφαρμογή» από το account.apple.com.", u"An “app-specific password” from account.apple.com is needed."},
    {u"Ενεργοποιήστε το IMAP στις ρυθμίσεις του Zoho Mail.", u"Turn IMAP on in Zoho Mail's settings."},
    {u"Ενεργοποιήστε το IMAP στις ρυθμίσεις του GMX.", u"Turn IMAP on in GMX's settings."},
    {u"Τα στοιχεία IMAP τα δίνει ο πάροχος ή ο τεχνικός σας (συνήθως mail.<domain> και θύρα 993).", u"Your provider or technician gives the IMAP details (usually mail.<domain> and port 993)."},
    {u"Άλλος (εταιρικό email)", u"Other (company e-mail)"},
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
    // The files, export, office, backup, appearance and about settings, the
    // layout chooser, the backup buttons, the update dialog and the transfer import.
    {u"Αρχεία", u"Files"},
    {u"Είδη (Excel από το ERP) *", u"Items (Excel from the ERP) *"},
    {u"Πελάτες (Excel)", u"Customers (Excel)"},
    {u"Ένα Excel με όλα τα στοιχεία: Κωδικός, Όνομα/Περιγραφή και Τεμ/Κιβώτιο.{0}", u"One Excel file with everything: Code, Name/Description and Pcs/Box.{0}"},
    {u"  ·  {0} είδη", u"  ·  {0} items"},
    {u"Στήλες: Κωδικός, Επωνυμία, Email, ΑΦΜ. Για αυτόματη αναγνώριση πελάτη.{0}", u"Columns: Code, Name, Email, Tax ID. For recognising the customer automatically.{0}"},
    {u"  ·  {0} πελάτες", u"  ·  {0} customers"},
    {u"Επιλογή…", u"Choose…"},
    {u"Δεν είναι είδη", u"Not items"},
    {u"{0} γραμμές email που σημαδέψατε «Δεν είναι είδος»", u"{0} e-mail lines you marked “Not an item”"},
    {u"Προβολή…", u"View…"},
    {u"Το αρχείο δεν διαβάστηκε: {0}", u"The file could not be read: {0}"},
    {u"Το αρχείο δεν βρέθηκε: {0}", u"The file was not found: {0}"},
    {u"Φάκελος εξαγωγής Excel", u"Excel export folder"},
    {u"Μορφή Excel", u"Excel layout"},
    {u"Αποστολή στο γραφείο (προαιρετικό)", u"Send to the office (optional)"},
    {u"Email γραφείου", u"Office e-mail"},
    {u"Με αυτό εμφανίζεται το κουμπί «Στο γραφείο» στην παραγγελία.", u"With it the order shows the “To the office” button."},
    {u"Όνομα πωλητή", u"Sales person's name"},
    {u"Γράφεται στο Excel και στο email.", u"Written in the Excel file and the e-mail."},
    {u"Αυτόματη αποστολή από τον λογαριασμό email, χωρίς να ανοίξει εφαρμογή email", u"Send automatically from the e-mail account, without opening a mail app"},
    {u"Αντίγραφο ασφαλείας", u"Backup"},
    {u"Όλα τα δεδομένα", u"All data"},
    {u"Ό,τι έχει μάθει η εφαρμογή, διορθώσεις, ρυθμίσεις, κωδικοί, στατιστικά και αρχεία ERP σε ένα αρχείο με κωδικό (π.χ. σε USB). Σε νέο υπολογιστή: «Επαναφορά» και συνεχίζει από εκεί.", u"Everything the app has learned, corrections, settings, passwords, statistics and ERP files in one password-protected file (on a USB stick, say). On a new computer: “Restore” and it carries on from there."},
    {u"Εμφάνιση", u"Appearance"},
    {u"Όνομα εταιρείας", u"Company name"},
    {u"Λογότυπο", u"Logo"},
    {u"(χωρίς λογότυπο)", u"(no logo)"},
    {u"Αχνό λογότυπο στο φόντο, όταν δεν είναι ανοιχτή παραγγελία", u"Faint logo in the background when no order is open"},
    {u"Το λογότυπο (PNG ή JPG, καλύτερα με διάφανο φόντο) φαίνεται στην οθόνη εκκίνησης, πάνω αριστερά και αχνό στο φόντο. Το όνομα γράφεται δίπλα στο λογότυπο.", u"The logo (PNG or JPG, best with a transparent background) shows on the start screen, at the top left and faintly in the background. The name is written beside the logo."},
    {u"Εικόνες (*.png *.jpg *.jpeg)", u"Images (*.png *.jpg *.jpeg)"},
    {u"Σχετικά", u"About"},
    {u"Ρυθμίσεις πελάτη", u"Customer settings"},
    {u"Εξαγωγή ρυθμίσεων πελάτη…", u"Export customer settings…"},
    {u"Ένα αρχείο με τις ρυθμίσεις, τα αρχεία ERP και το λογότυπο αυτής της εγκατάστασης, χωρίς κωδικούς, για να το περάσει ο κατασκευαστής στις ρυθμίσεις της εταιρείας με το εργαλείο διαχείρισης.", u"A file with this installation's settings, ERP files and logo, without passwords, for the maker to load into the company's configuration with the administration tool."},
    {u"  ·  Υποστήριξη: {0}", u"  ·  Support: {0}"},
    {u"Έλεγχος για ενημέρωση", u"Check for updates"},
    {u"Εξαγωγή ρυθμίσεων πελάτη", u"Export customer settings"},
    {u"Όνομα πελάτη", u"Customer name"},
    {u"Πού να αποθηκευτεί το αρχείο ρυθμίσεων", u"Where to save the settings file"},
    {u"Γενικό (όπως σήμερα)", u"General (as today)"},
    {u"Δική μου μορφή", u"My own layout"},
    {u"Το Excel με τα στοιχεία της παραγγελίας επάνω και τα είδη από κάτω, όπως πάντα.", u"The Excel file with the order's details at the top and the items below, as always."},
    {u"Πατήστε τις στήλες με τη σειρά που τις θέλετε. Ξαναπάτημα = αφαίρεση.", u"Press the columns in the order you want them. Press again = remove."},
    {u"Μία γραμμή για κάθε είδος, με την ποσότητα σε τεμάχια, για εισαγωγή στο ERP. Δοκιμάστε το πρώτα με μια παραγγελία: αν το πρότυπο εισαγωγής της εγκατάστασης θέλει άλλες στήλες, «Δική μου μορφή».", u"One line per item, with the quantity in pieces, for importing into the ERP. Try it with one order first: if the installation's import template wants other columns, “My own layout”."},
    {u"Παράδειγμα γραμμής", u"Sample line"},
    {u"Κάβα Παράδειγμα", u"Sample Liquor Store"},
    {u"Νίκος", u"Nick"},
    {u"Παραγγελία εβδομάδας", u"Weekly order"},
    {u"Δημιουργία αντιγράφου…", u"Create backup…"},
    {u"Επαναφορά από αρχείο…", u"Restore from file…"},
    {u"Κωδικός για το αντίγραφο", u"Password for the backup"},
    {u"Κωδικός του αντιγράφου", u"The backup's password"},
    {u"Χωρίς αυτόν τον κωδικό το αντίγραφο ΔΕΝ ανοίγει. Γράψτε τον κάπου ασφαλές.", u"Without this password the backup does NOT open. Write it down somewhere safe."},
    {u"Ξανά ο κωδικός", u"Password again"},
    {u"Τουλάχιστον 6 χαρακτήρες.", u"At least 6 characters."},
    {u"Ο κωδικός δεν μπορεί να είναι μόνο κενά.", u"The password cannot be only blanks."},
    {u"Οι δύο κωδικοί δεν είναι ίδιοι.", u"The two passwords are not the same."},
    {u"Ένα αντίγραφο ασφαλείας είναι ήδη σε εξέλιξη.", u"A backup is already in progress."},
    {u"Πού να αποθηκευτεί το αντίγραφο (π.χ. USB)", u"Where to save the backup (a USB stick, say)"},
    {u"Επαναφορά αντιγράφου", u"Restore backup"},
    {u"Τα σημερινά δεδομένα της εφαρμογής (ρυθμίσεις, «μάθηση», στατιστικά, αρχεία ERP) αντικαθίστανται από αυτά του αντιγράφου. Συνέχεια;", u"The app's current data (settings, “learning”, statistics, ERP files) are replaced by the backup's. Continue?"},
    {u"Αντίγραφο ασφαλείας (.{0})", u"Backup (.{0})"},
    {u"Έγινε επαναφορά του αντιγράφου{0}.", u"The backup{0} was restored."},
    {u" της {0}", u" of {0}"},
    {u"Έχετε την {0}.", u"You have {0}."},
    {u"Οι ρυθμίσεις και τα δεδομένα σας μένουν όπως είναι.", u"Your settings and data stay as they are."},
    {u"Έχετε την τελευταία έκδοση ({0}).", u"You have the latest version ({0})."},
    {u"Μεταφορά παραγγελίας…", u"Transferring the order…"},
    {u"{0}\n{1}\n\nΕπιλέξτε τον αντίστοιχο υπάρχοντα πελάτη του Tallibo. Δεν δημιουργείται αυτόματα νέα εγγραφή.", u"{0}\n{1}\n\nChoose the matching existing Tallibo customer. No new record is created automatically."},
    {u"Αντιστοίχιση πελάτη", u"Match customer"},
    {u"Φορτώστε πρώτα το αρχείο πελατών της επιχείρησής σας.", u"Load your company's customers file first."},
    {u"Επικολλήστε τον κωδικό μεταφοράς από την κάρτα επιχείρησης του Prospira.", u"Paste the transfer code from the Prospira business card."},
    {u"Κωδικός μεταφοράς", u"Transfer code"},
    // The settings page of phones and tablets and its entries.
    {u"Δεν έχει οριστεί", u"Not set"},
    {u"Δεύτερο email ταυτόχρονα", u"A second mailbox at the same time"},
    {u"Π.χ. και το Gmail μαζί με το email της εταιρείας", u"E.g. Gmail together with the company's mailbox"},
    {u"Λογαριασμός email", u"Mail account"},
    {u"Παραγγελίες από Viber / WhatsApp", u"Orders from Viber / WhatsApp"},
    {u"Από το Viber και το WhatsApp της εταιρείας, μαζί με τα email. Ή: στο Viber παρατεταμένα στο μήνυμα → Κοινοποίηση → Tallibo.", u"From the company's Viber and WhatsApp, together with the mails. Or: in Viber, press and hold the message → Share → Tallibo."},
    {u"Συνδεδεμένο", u"Connected"},
    {u"Συνδεδεμένο: {0}", u"Connected: {0}"},
    {u"Η παραγγελία μπαίνει κατευθείαν στο ERP, χωρίς Excel (Connectivity API).", u"The order goes straight into the ERP, without Excel (Connectivity API)."},
    {u"AI στο internet", u"AI on the internet"},
    {u"Ανάγνωση φωτογραφιών παραγγελιών και βοηθός, με κλειδί API", u"Reading order photos and the assistant, with an API key"},
    {u"φωτογραφίες", u"photos"},
    {u"βοηθός", u"assistant"},
    // Greek verb endings appended to a translated stem.
    {u"ει", u""},
    {u"ουν", u""},
};

// The table in the form translate() needs, with a lookup whose cost does not grow with the number
// of texts. It is built at the first call and is only read afterwards, so a reference can be
// handed out and several threads can search it without a lock.
const QHash<QStringView, QStringView> &englishOf()
{
    // A local static is initialised once, and the language makes other threads wait until that is
    // finished, so nobody sees a half-filled hash. Filling it inside a function that runs at once
    // lets the finished table be const, which rules out a later insertion that could invalidate
    // iterators held by a reader.
    static const QHash<QStringView, QStringView> table = [] {
        QHash<QStringView, QStringView> hash;
        // Inserting views copies two pointers and two lengths for a row, not its text. An
        // insertion under an existing key replaces the earlier value, so a repeated Greek text
        // would silently take the English of its last row.
        for (const Translation &row : translations)
            hash.insert(row.greek, row.english);
        return hash;
    }();
    return table;
}

} // namespace

// The single object that holds the language flag and sends changed(). The static methods go
// through it, so callers need no object of their own, and whoever wants to follow the language
// connects to this one sender.
OrderI18n &OrderI18n::instance()
{
    // Created at the first use rather than at program start, so code that runs during the start-up
    // of other static objects can already ask for a text. Its initialisation is safe against
    // simultaneous first calls from several threads.
    static OrderI18n i18n;
    return i18n;
}

// Gives the code of the language in force at this moment, in the same two spellings that
// normalise() gives. The flag is read without a lock, so the answer can be out of date as soon as
// another thread calls use(). Code that has just switched the language should keep the result of
// use() instead of asking again here.
QString OrderI18n::language()
{
    return instance().m_english ? u"en"_s : u"el"_s;
}

// Switches the language and returns the code that was really taken, which can differ from the
// argument. For example, with Greek in force use("en") stores true, sends changed() and returns
// "en". A second use("en") finds true already stored, sends nothing and returns "en" again. A
// following use("fr") is taken as Greek: it stores false, sends changed() and returns "el". Texts
// already handed out are plain strings and stay in the old language until their owner asks for
// them again.
QString OrderI18n::use(QStringView language)
{
    // Exactly "en" selects English. Other values, among them "EN", "en_US" and an empty text,
    // select Greek, so an unknown or missing setting leads to the language in which the texts are
    // written and for which no translation can be missing.
    const bool english = language == u"en";
    // The exchange stores the new value and returns the old one in a single step. A separate read
    // and write would let two threads that switch to the same language both believe that they made
    // the change, and both would send the signal. The value is stored before the signal goes out,
    // so a receiver that calls tr() from its slot already gets texts in the new language. Sending
    // nothing for an unchanged language spares receivers a needless rebuild of their texts.
    if (instance().m_english.exchange(english) != english)
        Q_EMIT instance().changed();
    // Worked out from the argument and not from the flag. A slot called by the signal above, or
    // another thread, may have switched the language again in the meantime, and the caller would
    // then receive the code of a language it did not ask for.
    return normalise(language);
}

// Reduces a language value to one of the two supported codes without touching the current language
// or sending a signal, so it suits checking or storing a setting before it takes effect. Its
// result can be passed to itself or to use() again without changing further: "fr" gives "el", and
// "el" gives "el".
QString OrderI18n::normalise(QStringView language)
{
    // This is the same exact comparison with "en" that use() makes for the flag. The two must
    // change together: if one of them accepted another spelling, use() could return "el" while the
    // texts appeared in English.
    return language == u"en" ? u"en"_s : u"el"_s;
}

// Looks up the whole text as it stands. In English "Ρυθμίσεις" gives "Settings", but "Ρυθμίσεις:"
// gives itself back, because a part of a text is not searched for. A text that already holds a
// run-time value misses in the same way: "Σφάλμα: 5" is no key, while "Σφάλμα: {0}" is one. Texts
// with values therefore belong in trf(). The result is an independent string and does not follow a
// later change of language.
QString OrderI18n::translate(const QString &text)
{
    // Greek needs no lookup, since the argument is already the text to show. This early return
    // also means that the hash is not built as long as nobody has asked for a text in English.
    if (!instance().m_english)
        return text;
    // The key is compared by its content, so it makes no difference whether the caller's text is a
    // literal or was put together at run time. The view made of the text for the search is needed
    // only during this call; the iterator points into the permanent table.
    const auto it = englishOf().constFind(text);
    // Tests whether a row was found and not whether its English is empty. With a test for
    // emptiness the ending "ει", translated as an empty text, would appear in Greek after an
    // English word. A text without a row is returned unchanged, so a forgotten translation shows
    // as readable Greek and not as a blank label. Both calls of englishOf() give the same table,
    // which makes the comparison of the two iterators valid.
    return it == englishOf().cend() ? text : it->toString();
}

// Finds the Greek key behind a label on the screen, for code that has just the displayed text at
// hand. In English "Settings" gives "Ρυθμίσεις". The way back is not unique: "Άκυρο" and "Ακύρωση"
// are both shown as "Cancel", and "Cancel" gives "Άκυρο", the earlier row. Comparing the result
// with "Ακύρωση" would therefore fail in English although it holds in Greek. A label meant for
// such a comparison needs an English text of its own, or the Greek text of the first row that has
// it.
QString OrderI18n::originalLabel(const QString &label)
{
    // The label must come from the language now in force. In Greek the label is its own key and is
    // returned at once. A label that was made in English and is passed here after a switch to
    // Greek also comes back as it is, in English, so labels should be renewed after changed()
    // before they are looked up.
    if (!instance().m_english)
        return label;
    // The hash is keyed by the Greek text and cannot answer this question, so the rows are
    // compared one after the other. That takes time in proportion to the size of the table, which
    // suits a single label on a click more than a long list that is redrawn often. Walking the
    // array also gives a fixed winner among rows with the same English: "νέα" stands before "νέο",
    // so "new" gives "νέα". The iteration order of a QHash promises nothing of the kind. Moving a
    // row can thus change the result of this method.
    for (const Translation &row : translations) {
        // The comparison takes in the complete text, with its capitals and punctuation: "Choose…"
        // and "Choose" are different labels. Placeholders are not interpreted, so the filled label
        // "Saved: a.xlsx" does not match the row "Saved: {0}" and its Greek template cannot be
        // recovered this way.
        if (row.english == label)
            return row.greek.toString();
    }
    // A label without a row, such as the name of a customer or a file, comes back unchanged. The
    // caller cannot tell this case from a label that was translated back, and has to be able to
    // work with either.
    return label;
}

// The short form for texts without run-time values. It is a function of the namespace, so inside a
// class derived from QObject an unqualified tr() finds QObject::tr instead, which knows nothing of
// this table; the call has to be qualified there. The argument should be the Greek source text: a
// text that is already English has no row as a key and passes through unchanged.
QString tr(const QString &text)
{
    return OrderI18n::translate(text);
}

// Translates the template and puts the arguments in place of {0}, {1} and so on, counted from
// zero. With the template "{0}τελευταία {1}/{2} · {3} είδη" and the arguments empty, "12", "3" and
// "5", the English result is "last 12/3 · 5 items". The arguments go in as they are, without
// translation. A word that depends on the language must be translated by the caller first: " — {0}
// {1} έλεγχο (κίτρινα)" with "3" and tr("θέλουν") gives " — 3 need checking (yellow)" in English.
QString trf(const QString &text, const QList<std::optional<QString>> &args)
{
    // Matches one or more digits between braces and captures the digits without the braces. Other
    // text in braces, such as "{name}" or "{}", is no placeholder and stays in the result. The
    // expression is static because compiling it costs far more than using it, and this function
    // runs for many small labels.
    static const QRegularExpression placeholder = platform::ecmaRegex(uR"(\{(\d+)\})");
    // The template is translated before the values go in, because the table knows the text with
    // its placeholders and would not find the filled one. Placeholders are then searched for in
    // the translated text, which lets an English sentence put its values in another order than the
    // Greek one or use the same value twice. The arguments are captured by reference, which is
    // enough because the replacement is complete when this statement ends.
    return platform::replaceMatches(tr(text), placeholder, [&args](const QRegularExpressionMatch &match) {
        bool ok = false;
        // The digits are converted to the position in the list: "{0}" is the first argument, and
        // "{01}" names the same one as "{1}". The pattern guarantees that there are digits and no
        // sign, so the number cannot be negative. What can still fail is its size: a run of digits
        // beyond the range of a 64-bit number clears ok.
        const qsizetype index = match.capturedView(1).toLongLong(&ok);
        // A placeholder without an argument stays visible as written: trf("Σφάλμα: {0}", {}) gives
        // "Error: {0}" in English. Without this test args.at() would be called with a position
        // outside the list, which is an error in the program. With two arguments the positions 0
        // and 1 pass, while 2 equals the size and is left alone. Arguments that no placeholder
        // names are ignored.
        if (!ok || index >= args.size())
            return match.captured(0);
        // An argument that is present but holds no value makes its placeholder disappear, unlike a
        // missing argument, which leaves it standing. Callers can thus pass an optional part
        // straight on: "{0} είδη{1}" with "5" and no value gives "5 items". Blanks around the
        // placeholder remain, so an optional part should bring its own leading blank, as " (και
        // ανενεργά)" does.
        return args.at(index).value_or(QString());
    });
}

} // namespace order_intake
