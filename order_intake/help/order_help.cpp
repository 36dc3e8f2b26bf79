#include "order_intake/help/order_help.h"

namespace order_intake {

using namespace Qt::StringLiterals;

namespace {

QList<HelpEntry> topics()
{
    return {
        {u"hello"_s,
         {u"Γεια σας!"_s,
          u"Γεια σας! Γράψτε με δικά σας λόγια τι θέλετε να κάνετε, π.χ. «πώς αλλάζω είδος» ή «εξαγωγή excel», "
          u"ή διαλέξτε ένα από τα θέματα παρακάτω."_s},
         {u"Hello!"_s,
          u"Hello! Write in your own words what you want to do, for example \"how do I change an item\" or "
          u"\"excel export\", or pick one of the topics below."_s},
         {u"γεια"_s, u"καλημερα"_s, u"καλησπερα"_s, u"ευχαριστ"_s, u"hello"_s, u"hi"_s, u"thanks"_s, u"thank you"_s},
         {},
         1},
        {u"what"_s,
         {u"Τι κάνει το Tallibo"_s,
          u"Το Tallibo διαβάζει τα email παραγγελιών των πελατών σας, τα συνημμένα Excel, PDF και φωτογραφίες, "
          u"και αντιστοιχίζει κάθε γραμμή σε είδος του καταλόγου σας. Εσείς ελέγχετε τις κίτρινες και κόκκινες "
          u"γραμμές και στέλνετε την παραγγελία σε Excel για το ERP σας ή κατευθείαν στο Pylon."_s},
         {u"What Tallibo does"_s,
          u"Tallibo reads your customers' order e-mails and their Excel, PDF and photo attachments, and matches "
          u"every line to an item of your catalogue. You check the yellow and red lines and send the order on as "
          u"an Excel file for your ERP or straight into Pylon."_s},
         {u"τι κανει"_s, u"πως δουλευει"_s, u"τι ειναι το tallibo"_s, u"what does"_s, u"how does it work"_s},
         {},
         1},
        {u"first_setup"_s,
         {u"Πρώτη ρύθμιση"_s,
          u"Ανοίξτε τις Ρυθμίσεις και δώστε πρώτα τον κατάλογο ειδών (Ρυθμίσεις → Αρχεία) και μετά το email σας "
          u"(Ρυθμίσεις → Email). Αν η λίστα είναι άδεια, ελέγξτε ότι ο φάκελος και οι ημέρες του email είναι "
          u"σωστές. Με το Pylon, τα είδη και οι πελάτες κατεβαίνουν από Ρυθμίσεις → Pylon."_s},
         {u"First setup"_s,
          u"Open the settings and give the item catalogue first (Settings → Files), then your e-mail "
          u"(Settings → E-mail). If the list stays empty, check the mail folder and the number of days. With "
          u"Pylon, items and customers are downloaded from Settings → Pylon."_s},
         {u"πρωτη ρυθμισ"_s, u"ξεκινω"_s, u"αδεια λιστα"_s, u"ξεκιναω"_s, u"αρχη"_s, u"first setup"_s,
          u"getting started"_s, u"empty list"_s, u"start"_s},
         u"settings"_s,
         1},
        {u"catalogue"_s,
         {u"Κατάλογος ειδών από το ERP"_s,
          u"Εξάγετε από το ERP σας τα είδη σε Excel (κωδικός, περιγραφή, τεμάχια ανά κιβώτιο) και δώστε το αρχείο "
          u"στο Ρυθμίσεις → Αρχεία. Με τον ίδιο τρόπο δίνετε και το Excel των πελατών. Όταν μπουν νέα είδη στο "
          u"ERP, δώστε ξανά το αρχείο: ό,τι έχει μάθει η εφαρμογή μένει."_s},
         {u"Item catalogue from the ERP"_s,
          u"Export the items from your ERP to Excel (code, description, pieces per case) and give the file in "
          u"Settings → Files. The customers' Excel file is given the same way. When the ERP gets new items, give "
          u"the file again: what the application has learned stays."_s},
         {u"καταλογ"_s, u"ειδη"_s, u"excel ειδων"_s, u"νεα ειδη"_s, u"νεο ειδος"_s, u"τεμ κιβ"_s,
          u"πελατες excel"_s, u"catalogue"_s, u"catalog"_s, u"items"_s, u"products"_s, u"new items"_s},
         u"settings:files"_s,
         1},
        {u"email_setup"_s,
         {u"Σύνδεση email"_s,
          u"Στο Ρυθμίσεις → Email διαλέξτε τον πάροχο (Gmail, Outlook.com, Yahoo, iCloud, Microsoft 365 ή άλλο "
          u"IMAP), γράψτε διεύθυνση και κωδικό και πατήστε «Δοκιμή». Μετά διαλέξτε τον φάκελο με τις παραγγελίες "
          u"και πόσες ημέρες πίσω να διαβάζει. Το κλασικό Outlook δεν είναι διαθέσιμο σε αυτό το σύστημα: "
          u"συνδέστε τον λογαριασμό με IMAP ή Microsoft 365."_s},
         {u"Connecting email"_s,
          u"In Settings → E-mail choose the provider (Gmail, Outlook.com, Yahoo, iCloud, Microsoft 365 or another "
          u"IMAP server), enter the address and password and press \"Test\". Then choose the folder that holds "
          u"the orders and how many days back to read. Classic Outlook is not available on this system: connect "
          u"the account through IMAP or Microsoft 365."_s},
         {u"email"_s, u"outlook"_s, u"gmail"_s, u"imap"_s, u"yahoo"_s, u"icloud"_s, u"microsoft 365"_s,
          u"hotmail"_s, u"φακελ"_s, u"λογαριασμος email"_s, u"mail"_s, u"folder"_s, u"inbox"_s},
         u"settings:email"_s,
         1},
        {u"app_password"_s,
         {u"Gmail: κωδικός εφαρμογής"_s,
          u"Όταν ο λογαριασμός έχει επαλήθευση σε 2 βήματα, το Gmail (όπως και τα Yahoo και iCloud) δεν δέχεται τον "
          u"κανονικό κωδικό. Φτιάξτε «κωδικό εφαρμογής» στις ρυθμίσεις ασφαλείας του λογαριασμού σας και γράψτε "
          u"αυτόν στο Ρυθμίσεις → Email, χωρίς κενά."_s},
         {u"Gmail: app password"_s,
          u"When the account has 2-step verification, Gmail (and Yahoo and iCloud too) rejects the normal "
          u"password. Create an \"app password\" in your account's security settings and enter it in "
          u"Settings → E-mail, without spaces."_s},
         {u"κωδικος εφαρμογ"_s, u"δεν δεχεται τον κωδικο"_s, u"δεν δεχτηκε"_s, u"επαληθευση σε 2"_s,
          u"app password"_s, u"wrong password"_s, u"rejected password"_s},
         u"settings:email"_s,
         1},
        {u"second_email"_s,
         {u"Δεύτερο email ταυτόχρονα"_s,
          u"Στο Ρυθμίσεις → Email ενεργοποιήστε το «Δεύτερο email» και συνδέστε τον δεύτερο λογαριασμό όπως τον "
          u"πρώτο. Τα email και των δύο εμφανίζονται στην ίδια λίστα."_s},
         {u"A second email at the same time"_s,
          u"In Settings → E-mail switch on \"Second e-mail\" and connect the second account like the first. The "
          u"mails of both appear in the same list."_s},
         {u"δευτερο email"_s, u"δυο λογαριασμ"_s, u"δυο email"_s, u"second email"_s, u"two accounts"_s},
         u"settings:email"_s,
         1},
        {u"list"_s,
         {u"Η λίστα των email"_s,
          u"Η λίστα δείχνει τα email των τελευταίων ημερών από τον φάκελο που διαλέξατε, τα νεότερα πάνω. Αν δεν "
          u"βλέπετε ένα email, πατήστε ανανέωση ή αυξήστε τις ημέρες στο Ρυθμίσεις → Email. Το φίλτρο «Μόνο "
          u"παραγγελίες» κρύβει τα email που δεν μοιάζουν με παραγγελία."_s},
         {u"The email list"_s,
          u"The list shows the mails of the last days from the folder you chose, newest on top. If a mail is "
          u"missing, press refresh or raise the number of days in Settings → E-mail. The \"Only orders\" filter "
          u"hides the mails that do not look like an order."_s},
         {u"λιστα email"_s, u"δεν βλεπω"_s, u"καινουργια email"_s, u"νεα email"_s, u"ημερες"_s,
          u"μονο παραγγελιες"_s, u"ανανεωση λιστας"_s, u"missing email"_s, u"new emails"_s, u"only orders"_s,
          u"refresh"_s},
         {},
         1},
        {u"labels"_s,
         {u"Τι σημαίνουν τα χρώματα"_s,
          u"Στη λίστα, η ετικέτα δείχνει πού βρίσκεται κάθε παραγγελία: «Νέα» δεν έχει ανοιχτεί, «Έλεγχος» έχει "
          u"γραμμές για έλεγχο, «Στάλθηκε» έχει ήδη εξαχθεί. Μέσα στην παραγγελία, πράσινη γραμμή είναι σίγουρη, "
          u"κίτρινη θέλει επιβεβαίωση και κόκκινη δεν βρέθηκε στον κατάλογο."_s},
         {u"What the colours mean"_s,
          u"In the list, the label shows where each order stands: \"New\" has not been opened, \"Check\" has "
          u"lines to check, \"Sent\" has already been exported. Inside the order, a green line is certain, a "
          u"yellow one needs confirming and a red one was not found in the catalogue."_s},
         {u"κιτριν"_s, u"πρασιν"_s, u"γκρι"_s, u"ετικετα"_s, u"νεα"_s, u"σταλθηκε"_s, u"ελεγχος"_s, u"χρωμα"_s,
          u"τι σημαινει"_s, u"yellow"_s, u"green"_s, u"grey"_s, u"sent"_s, u"label"_s, u"colour"_s, u"color"_s,
          u"meaning"_s},
         {},
         1},
        {u"open_order"_s,
         {u"Άνοιγμα παραγγελίας"_s,
          u"Πατήστε ένα email στη λίστα: η παραγγελία ανοίγει με τον πελάτη πάνω και τον πίνακα των ειδών από "
          u"κάτω. Κάθε γραμμή δείχνει τι έγραψε ο πελάτης και το είδος που βρέθηκε. Ελέγξτε τις κίτρινες και "
          u"κόκκινες γραμμές πριν την εξαγωγή."_s},
         {u"Opening an order"_s,
          u"Click a mail in the list: the order opens with the customer on top and the table of items below. "
          u"Each line shows what the customer wrote and the item that was found. Check the yellow and red lines "
          u"before exporting."_s},
         {u"ανοιγμα παραγγελ"_s, u"ανοιγω"_s, u"παραγγελια"_s, u"πινακας"_s, u"order"_s, u"open an order"_s},
         {},
         1},
        {u"yellow"_s,
         {u"Διόρθωση ειδών"_s,
          u"Αλλαγή είδους: διπλό κλικ στο όνομα (ή «Αλλαγή είδους»), γράφετε όνομα ή κωδικό και διαλέγετε. "
          u"Επιβεβαίωση κίτρινου: επιλογή και «Σωστό», πηγαίνει στο επόμενο κίτρινο. Η εφαρμογή μαθαίνει: την "
          u"επόμενη φορά που κάποιος γράψει το ίδιο, το βρίσκει μόνη της με πράσινο. Στο κινητό πατάτε την κάρτα "
          u"του είδους."_s},
         {u"Correcting items"_s,
          u"Changing an item: double-click its name (or \"Change item\"), type a name or code and choose. "
          u"Confirming a yellow line: select it and press \"Correct\"; it moves on to the next yellow line. The "
          u"application learns: the next time someone writes the same, it finds it on its own, in green. On a "
          u"phone, tap the item's card."_s},
         {u"διορθωσ"_s, u"αλλαγη ειδους"_s, u"λαθος ειδος"_s, u"σωστο"_s, u"επιβεβαιωσ"_s, u"αλλαξω το ειδος"_s,
          u"αλλαζω ειδος"_s, u"αλλαξω ειδος"_s, u"αλλαζω το ειδος"_s, u"κιτρινη γραμμη"_s, u"correct"_s,
          u"change item"_s, u"wrong item"_s, u"confirm"_s},
         {},
         1},
        {u"quantity"_s,
         {u"Ποσότητες, τεμάχια και κιβώτια"_s,
          u"Διπλό κλικ στη στήλη Τεμάχια ή Κιβώτια για αλλαγή· η άλλη στήλη υπολογίζεται. Με έντονα είναι αυτό "
          u"που έγραψε ο πελάτης. Αν φαίνεται «?», διπλό κλικ στο «Τεμ/κιβ» και δηλώστε πόσα τεμάχια έχει το "
          u"κιβώτιο: η εφαρμογή το θυμάται. Στο κινητό: γράφετε ποσότητα και διαλέγετε ΤΕΜ ή ΚΙΒ."_s},
         {u"Quantities, pieces and cases"_s,
          u"Double-click the Pieces or Cases column to change it; the other column is worked out. What the "
          u"customer wrote is in bold. If you see \"?\", double-click \"Pcs/case\" and say how many pieces the "
          u"case holds: the application remembers it. On a phone: type the quantity and choose PCS or CASE."_s},
         {u"ποσοτητ"_s, u"τεμαχι"_s, u"κιβωτι"_s, u"τεμ κιβ"_s, u"ερωτηματικ"_s, u"quantity"_s, u"pieces"_s,
          u"cases"_s, u"question mark"_s},
         {},
         1},
        {u"add_remove"_s,
         {u"Προσθήκη ή αφαίρεση είδους"_s,
          u"Για νέο είδος πατήστε «Προσθήκη είδους», γράψτε όνομα ή κωδικό και διαλέξτε. Για να βγάλετε μια "
          u"γραμμή, επιλέξτε την και πατήστε «Διαγραφή» (ή το πλήκτρο Delete). Η γραμμή φεύγει μόνο από αυτή την "
          u"παραγγελία."_s},
         {u"Adding or removing an item"_s,
          u"For a new item press \"Add item\", type a name or code and choose. To take a line out, select it and "
          u"press \"Delete\" (or the Delete key). The line leaves this order only."_s},
         {u"προσθηκη ειδους"_s, u"προσθεσω"_s, u"διαγραφη γραμμ"_s, u"βγαλω"_s, u"σβησω ειδος"_s, u"add item"_s,
          u"remove item"_s, u"delete line"_s},
         {},
         1},
        {u"red_lines"_s,
         {u"Κόκκινες γραμμές που δεν πέρασαν"_s,
          u"Κόκκινη γραμμή σημαίνει ότι το κείμενο δεν βρέθηκε στον κατάλογο. Διπλό κλικ και διαλέξτε το σωστό "
          u"είδος, ή πατήστε «Δεν είναι είδος» αν είναι χαιρετισμός ή σημείωση. Οι κόκκινες γραμμές δεν "
          u"περνούν στο Excel."_s},
         {u"Red lines that did not match"_s,
          u"A red line means the text was not found in the catalogue. Double-click it and choose the right item, "
          u"or press \"Not an item\" when it is a greeting or a note. Red lines do not go into the Excel file."_s},
         {u"κοκκιν"_s, u"δεν περασ"_s, u"δεν βρεθηκε"_s, u"δεν ειναι ειδος"_s, u"red"_s, u"not found"_s,
          u"not an item"_s},
         {},
         1},
        {u"customer"_s,
         {u"Ο πελάτης της παραγγελίας"_s,
          u"Ο πελάτης βρίσκεται από τη διεύθυνση email, το ΑΦΜ ή το όνομα στο κείμενο. Αν λείπει ή είναι λάθος, "
          u"πατήστε το όνομα του πελάτη πάνω στην παραγγελία και διαλέξτε τον σωστό από τη λίστα πελατών. Την "
          u"επόμενη φορά ο ίδιος αποστολέας πηγαίνει στον ίδιο πελάτη."_s},
         {u"The order's customer"_s,
          u"The customer is found from the e-mail address, the VAT number or the name in the text. If it is "
          u"missing or wrong, click the customer's name at the top of the order and choose the right one from "
          u"the customer list. Next time the same sender goes to the same customer."_s},
         {u"πελατη"_s, u"λαθος πελατ"_s, u"λειπει ο πελατ"_s, u"αφμ"_s, u"customer"_s, u"wrong customer"_s},
         {},
         1},
        {u"export"_s,
         {u"Εξαγωγή σε Excel"_s,
          u"Ελέγξτε ότι δεν έμειναν κίτρινες ή κόκκινες γραμμές και πατήστε «Εξαγωγή Excel». Το αρχείο ανοίγει "
          u"μόνο του και αποθηκεύεται στα Έγγραφα\\Παραγγελίες Excel, π.χ. «Πελάτης - 08-10-2026.xlsx». Άλλος "
          u"φάκελος ή μορφή για SoftOne, Entersoft, Epsilon ή «Δική μου μορφή»: Ρυθμίσεις → Εξαγωγή."_s},
         {u"Exporting to Excel"_s,
          u"Check that no yellow or red lines are left and press \"Export Excel\". The file opens on its own and "
          u"is saved in Documents\\Παραγγελίες Excel, for example \"Customer - 08-10-2026.xlsx\". Another folder "
          u"or a layout for SoftOne, Entersoft, Epsilon or \"My own layout\": Settings → Export."_s},
         {u"εξαγωγ"_s, u"excel"_s, u"αποθηκευεται"_s, u"φακελος excel"_s, u"export"_s, u"spreadsheet"_s},
         u"settings:export"_s,
         2},
        {u"pylon"_s,
         {u"Κατευθείαν στο Pylon"_s,
          u"Με το Pylon η παραγγελία περνά κατευθείαν στο ERP αντί για Excel. Στο Ρυθμίσεις → Pylon δώστε τα "
          u"στοιχεία σύνδεσης και πατήστε «Δοκιμή»· από εκεί κατεβαίνουν και τα είδη και οι πελάτες. Αν το "
          u"Pylon σας θέλει τα σενάρια βάσης της συνδεσιμότητας, θα τα βρείτε στην ίδια ενότητα."_s},
         {u"Straight into Pylon"_s,
          u"With Pylon the order goes straight into the ERP instead of an Excel file. In Settings → Pylon enter "
          u"the connection details and press \"Test\"; items and customers are downloaded from there too. If "
          u"your Pylon needs the connectivity database scripts, you will find them in the same section."_s},
         {u"pylon"_s, u"erp"_s, u"connectivity"_s, u"κατευθειαν"_s, u"στο pylon"_s, u"direct"_s, u"ληψη ειδων"_s,
          u"καταλογος pylon"_s, u"download items"_s, u"σεναρια βασης"_s, u"συνδεσιμοτητα"_s, u"mysql"_s},
         u"settings:pylon"_s,
         1},
        {u"viber"_s,
         {u"Παραγγελίες από Viber και WhatsApp"_s,
          u"Μια παραγγελία από Viber, WhatsApp ή SMS την αντιγράφετε και την επικολλάτε στην εφαρμογή: γίνεται "
          u"παραγγελία όπως ένα email. Για να φτάνουν τα μηνύματα μόνα τους, ρυθμίστε την αναμετάδοση στο "
          u"Ρυθμίσεις → Αναμετάδοση."_s},
         {u"Orders from Viber and WhatsApp"_s,
          u"Copy an order from Viber, WhatsApp or SMS and paste it into the application: it becomes an order "
          u"just like an e-mail. For messages to arrive on their own, set up the relay in Settings → Relay."_s},
         {u"viber"_s, u"whatsapp"_s, u"messenger"_s, u"telegram"_s, u"sms"_s, u"επικολλησ"_s, u"κοινοποιησ"_s,
          u"μηνυμα"_s, u"paste"_s, u"share"_s},
         u"settings:relay"_s,
         1},
        {u"scan"_s,
         {u"Φωτογραφίες, χειρόγραφα και σαρώσεις"_s,
          u"Φωτογραφίες και PDF που έρχονται με email διαβάζονται μόνα τους. Για χειρόγραφο ή σκαναρισμένο "
          u"χαρτί χρειάζεται AI (Ρυθμίσεις → AI). Η σάρωση από σαρωτή σε αυτό το σύστημα θέλει το πρόγραμμα "
          u"scanimage (SANE)· χωρίς αυτό δεν βρίσκεται σαρωτής."_s},
         {u"Photos, handwriting and scans"_s,
          u"Photos and PDF files that arrive by e-mail are read on their own. Handwriting or scanned paper needs "
          u"AI (Settings → AI). Scanning from a scanner on this system needs the scanimage program (SANE); "
          u"without it no scanner is found."_s},
         {u"σαρωσ"_s, u"σαρωτ"_s, u"φωτογραφ"_s, u"χειρογραφ"_s, u"pdf"_s, u"καμερα"_s, u"scan"_s, u"scanner"_s,
          u"photo"_s, u"handwritten"_s, u"camera"_s},
         {},
         1},
        {u"voice"_s,
         {u"Φωνητική παραγγελία (κινητό)"_s,
          u"Στο κινητό ή στο tablet πατήστε το μικρόφωνο και υπαγορεύστε την παραγγελία: πρώτα τον πελάτη, μετά "
          u"τα είδη με τις ποσότητες. Το κείμενο γίνεται παραγγελία που ελέγχετε όπως κάθε άλλη."_s},
         {u"Voice order (phone)"_s,
          u"On a phone or tablet, tap the microphone and dictate the order: first the customer, then the items "
          u"with their quantities. The text becomes an order that you check like any other."_s},
         {u"φωνητικ"_s, u"φωνη"_s, u"υπαγορ"_s, u"μικροφων"_s, u"voice"_s, u"dictat"_s, u"microphone"_s},
         {},
         1},
        {u"repeat"_s,
         {u"Ξανά την προηγούμενη"_s,
          u"Όταν ο πελάτης θέλει ό,τι και την προηγούμενη φορά, ανοίξτε το email του και πατήστε «Ξανά την "
          u"προηγούμενη»: μπαίνουν τα είδη και οι ποσότητες της τελευταίας του παραγγελίας. Αλλάξτε ό,τι "
          u"χρειάζεται πριν την εξαγωγή."_s},
         {u"Repeat the previous order"_s,
          u"When the customer wants the same as last time, open their mail and press \"Repeat the previous\": the "
          u"items and quantities of their last order come in. Change what you need before exporting."_s},
         {u"ξανα την προηγουμενη"_s, u"ιδια παραγγελια"_s, u"επαναληψ"_s, u"προηγουμενη"_s, u"repeat"_s,
          u"same order"_s, u"previous order"_s},
         {},
         1},
        {u"duplicate"_s,
         {u"Προειδοποίηση για διπλή παραγγελία"_s,
          u"Αν ο ίδιος πελάτης έχει ήδη σταλμένη παραγγελία με τα ίδια είδη τις τελευταίες ημέρες, η εφαρμογή "
          u"σας προειδοποιεί πριν την εξαγωγή. Ελέγξτε ότι δεν είναι το ίδιο email δύο φορές και συνεχίστε αν "
          u"είναι νέα παραγγελία."_s},
         {u"Duplicate order warning"_s,
          u"If the same customer already has a sent order with the same items in the last days, the application "
          u"warns you before exporting. Check that it is not the same mail twice and go on if it is a new "
          u"order."_s},
         {u"διπλη παραγγελ"_s, u"προειδοποιησ"_s, u"ηδη σταλθηκε"_s, u"duplicate"_s, u"warning"_s,
          u"already sent"_s},
         {},
         1},
        {u"delivery"_s,
         {u"Ημερομηνία παράδοσης"_s,
          u"Αν ο πελάτης γράψει πότε τη θέλει («για αύριο», «Παρασκευή»), η ημερομηνία παράδοσης συμπληρώνεται "
          u"μόνη της πάνω στην παραγγελία. Πατήστε την για να την αλλάξετε· περνά και στο Excel."_s},
         {u"Delivery date"_s,
          u"When the customer writes when they want it (\"for tomorrow\", \"Friday\"), the delivery date is filled "
          u"in at the top of the order. Click it to change it; it goes into the Excel file too."_s},
         {u"παραδοσ"_s, u"ημερομηνια παραδ"_s, u"για αυριο"_s, u"delivery"_s, u"delivery date"_s},
         {},
         1},
        {u"inactive"_s,
         {u"Ανενεργά είδη"_s,
          u"Τα είδη που είναι ανενεργά στο ERP σημειώνονται στην παραγγελία, ώστε να μη σταλεί κάτι που δεν "
          u"υπάρχει πια. Αλλάξτε τα με «Αλλαγή είδους» σε ένα ενεργό είδος."_s},
         {u"Inactive items"_s,
          u"Items that are inactive in the ERP are marked in the order, so that nothing is sent that no longer "
          u"exists. Change them with \"Change item\" to an active item."_s},
         {u"ανενεργ"_s, u"inactive"_s},
         {},
         1},
        {u"picking"_s,
         {u"Λίστα συλλογής για την αποθήκη"_s,
          u"Η λίστα συλλογής μαζεύει τα είδη των παραγγελιών μιας ημέρας, ανά είδος ή ανά πελάτη. Διαλέξτε "
          u"ημέρα και βγάλτε την σε Excel, σε σελίδα για εκτύπωση ή σε αρχείο για να τη στείλετε στην "
          u"αποθήκη."_s},
         {u"Picking list for the warehouse"_s,
          u"The picking list gathers the items of a day's orders, by item or by customer. Choose the day and "
          u"get it as an Excel file, a printable page or a file to send to the warehouse."_s},
         {u"λιστα συλλογ"_s, u"αποθηκη"_s, u"συλλογ"_s, u"φορτωσ"_s, u"εκτυπωσ"_s, u"picking"_s, u"warehouse"_s,
          u"print"_s},
         u"picking"_s,
         1},
        {u"stats"_s,
         {u"Στατιστικά και ιστορικό πελάτη"_s,
          u"Τα στατιστικά δείχνουν πόσες παραγγελίες στάλθηκαν ανά περίοδο, τους πελάτες και τα είδη με τις "
          u"περισσότερες, και τους πελάτες που άργησαν να παραγγείλουν. Πατήστε έναν πελάτη για το ιστορικό "
          u"του: τις παραγγελίες του, πόσο συχνά παραγγέλνει και τα συνηθισμένα του είδη."_s},
         {u"Statistics and customer history"_s,
          u"The statistics show how many orders were sent per period, the customers and items with the most, "
          u"and the customers who are late to order. Click a customer for their history: their orders, how "
          u"often they order and their usual items."_s},
         {u"στατιστ"_s, u"αργησαν"_s, u"ιστορικο πελατ"_s, u"ποσες παραγγελ"_s, u"stats"_s, u"statistics"_s,
          u"late customers"_s, u"customer history"_s},
         u"stats"_s,
         1},
        {u"office"_s,
         {u"Αποστολή στο γραφείο (πωλητές)"_s,
          u"Οι πωλητές μπορούν να στέλνουν το Excel της παραγγελίας στο email του γραφείου. Στο Ρυθμίσεις → "
          u"Γραφείο γράψτε το email του γραφείου και το όνομα του πωλητή, και ενεργοποιήστε την αυτόματη "
          u"αποστολή αν θέλετε να φεύγει με κάθε εξαγωγή."_s},
         {u"Sending to the office (sales reps)"_s,
          u"Sales reps can send the order's Excel file to the office's e-mail. In Settings → Office enter the "
          u"office e-mail and the salesperson's name, and switch on automatic sending if it should go with every "
          u"export."_s},
         {u"αποστολη στο γραφειο"_s, u"email γραφειου"_s, u"ονομα πωλητη"_s, u"αυτοματη αποστολη"_s, u"πωλητ"_s,
          u"office"_s, u"send to office"_s, u"salesperson"_s},
         u"settings:office"_s,
         1},
        {u"backup"_s,
         {u"Αντίγραφο ασφαλείας και νέα συσκευή"_s,
          u"Στο Ρυθμίσεις → Αντίγραφο ασφαλείας πατήστε «Δημιουργία αντιγράφου» και δώστε κωδικό: το αρχείο "
          u"είναι κρυπτογραφημένο και κρατά ρυθμίσεις και ό,τι έμαθε η εφαρμογή. Σε νέο υπολογιστή, εγκαταστήστε "
          u"την εφαρμογή και πατήστε «Επαναφορά» με το ίδιο αρχείο και τον ίδιο κωδικό."_s},
         {u"Backup and a new device"_s,
          u"In Settings → Backup press \"Create backup\" and give a password: the file is encrypted and keeps "
          u"the settings and what the application has learned. On a new computer, install the application and "
          u"press \"Restore\" with the same file and the same password."_s},
         {u"αντιγραφο ασφαλ"_s, u"backup"_s, u"νεος υπολογιστ"_s, u"νεο κινητο"_s, u"μεταφορ"_s, u"επαναφορ"_s,
          u"restore"_s, u"new computer"_s, u"new phone"_s},
         u"settings:backup"_s,
         1},
        {u"ai"_s,
         {u"AI (προαιρετικό)"_s,
          u"Η εφαρμογή δουλεύει και χωρίς AI. Με AI διαβάζει χειρόγραφα και σαρώσεις και ο Βοηθός AI απαντά για "
          u"την ανοιχτή παραγγελία. Στο Ρυθμίσεις → AI διαλέξτε πάροχο και γράψτε το κλειδί API, ή διαλέξτε "
          u"τοπικό AI (Ollama) για να μη φεύγει τίποτα στο internet. Πριν σταλεί κάτι στο internet, κρύβονται "
          u"τα προσωπικά στοιχεία· τι στάλθηκε φαίνεται στο «Τι στάλθηκε στο AI»."_s},
         {u"AI (optional)"_s,
          u"The application works without AI too. With AI it reads handwriting and scans, and the AI assistant "
          u"answers about the open order. In Settings → AI choose a provider and enter the API key, or choose "
          u"local AI (Ollama) so that nothing goes to the internet. Before anything is sent to the internet, "
          u"personal details are hidden; what was sent is shown in \"What was sent to AI\"."_s},
         {u"βοηθος ai"_s, u"ai"_s, u"ollama"_s, u"κλειδι api"_s, u"τεχνητη νοημοσυνη"_s, u"αναγνωση χειρογρ"_s,
          u"api key"_s, u"local ai"_s},
         u"settings:ai"_s,
         1},
        {u"update"_s,
         {u"Νέα έκδοση"_s,
          u"Η εφαρμογή ελέγχει μόνη της για νέα έκδοση και σας το λέει. Σε αυτό το σύστημα η νέα έκδοση "
          u"κατεβαίνει, ελέγχεται και αποσυμπιέζεται, αλλά δεν εγκαθίσταται αυτόματα: την εγκαθιστάτε εσείς ή ο "
          u"τεχνικός σας."_s},
         {u"New version"_s,
          u"The application checks for a new version on its own and tells you. On this system the new version "
          u"is downloaded, verified and unpacked, but not installed automatically: you or your technician "
          u"install it."_s},
         {u"ενημερωσ"_s, u"νεα εκδοσ"_s, u"αναβαθμ"_s, u"εκδοση"_s, u"update"_s, u"new version"_s, u"upgrade"_s,
          u"version"_s},
         {},
         1},
        {u"install"_s,
         {u"Εγκατάσταση"_s,
          u"Εγκαταστήστε την εφαρμογή από το πακέτο που σας έδωσε η εταιρεία σας ή ο τεχνικός σας και ανοίξτε "
          u"την από το μενού εφαρμογών. Στην πρώτη εκκίνηση ακολουθήστε την «Πρώτη ρύθμιση»."_s},
         {u"Installing"_s,
          u"Install the application from the package your company or technician gave you and open it from the "
          u"applications menu. On the first start, follow \"First setup\"."_s},
         {u"εγκατασ"_s, u"κατεβασ"_s, u"ληψη"_s, u"windows προστατευσαν"_s, u"play protect"_s,
          u"αγνωστες πηγες"_s, u"install"_s, u"download"_s, u"smartscreen"_s},
         {},
         1},
        {u"errors"_s,
         {u"Συχνά σφάλματα"_s,
          u"«Ανοιχτό σε άλλο πρόγραμμα»: κλείστε το αρχείο στο Excel και δοκιμάστε ξανά. «Δεν ήταν δυνατή η "
          u"σύνδεση»: ελέγξτε το internet και τον κωδικό στο Ρυθμίσεις → Email. «Δεν βρέθηκε σαρωτής»: ελέγξτε "
          u"ότι ο σαρωτής είναι αναμμένος και ότι υπάρχει το scanimage. Σφάλμα κλειδιού API: γράψτε ξανά το "
          u"κλειδί στο Ρυθμίσεις → AI."_s},
         {u"Common errors"_s,
          u"\"Open in another program\": close the file in Excel and try again. \"Could not connect\": check the "
          u"internet and the password in Settings → E-mail. \"No scanner found\": check that the scanner is on "
          u"and that scanimage is installed. An API key error: enter the key again in Settings → AI."_s},
         {u"σφαλμα"_s, u"δεν ηταν δυνατη"_s, u"ανοιχτο σε αλλο προγραμμα"_s, u"δεν βρεθηκε σαρωτης"_s,
          u"κλειδι api δεν"_s, u"error"_s, u"cannot read"_s, u"file is open"_s},
         {},
         1},
        {u"suite"_s,
         {u"Corvana Tessaro"_s,
          u"Το Tallibo είναι μέρος της σουίτας Corvana Tessaro, μαζί με το Prospira για την αναζήτηση πελατών "
          u"στον χάρτη. Μια επιχείρηση που κλείσατε στο Prospira μπορεί να περάσει στο Tallibo ως παραγγελία "
          u"με κωδικό μεταφοράς."_s},
         {u"Corvana Tessaro"_s,
          u"Tallibo is part of the Corvana Tessaro suite, together with Prospira for finding customers on the "
          u"map. A business you closed in Prospira can be handed over to Tallibo as an order with a transfer "
          u"code."_s},
         {u"suite"_s, u"σουιτα"_s, u"prospira"_s},
         {},
         1},
        {u"support"_s,
         {u"Υποστήριξη"_s,
          u"Για βοήθεια επικοινωνήστε με τον τεχνικό της εταιρείας σας. Η «Αναφορά προβλήματος» φτιάχνει ένα "
          u"αρχείο zip με τις πληροφορίες που χρειάζεται για να το στείλετε. Η απομακρυσμένη βοήθεια δεν είναι "
          u"διαθέσιμη σε αυτό το σύστημα."_s},
         {u"Support"_s,
          u"For help, contact your company's technician. \"Report a problem\" makes a zip file with the details "
          u"they need, for you to send. Remote assistance is not available on this system."_s},
         {u"υποστηριξ"_s, u"βοηθεια"_s, u"τεχνικ"_s, u"απομακρυσμεν"_s, u"αναφορα προβλ"_s, u"επικοινων"_s,
          u"support"_s, u"help"_s, u"remote"_s, u"report a problem"_s, u"contact"_s},
         {},
         1},
    };
}

} // namespace

const HelpEngine &talliboHelp()
{
    static const HelpEngine engine(topics(), {u"open_order"_s, u"yellow"_s, u"export"_s, u"email_setup"_s,
                                              u"catalogue"_s});
    return engine;
}

} // namespace order_intake
